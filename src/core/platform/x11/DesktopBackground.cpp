#include "core/platform/x11/DesktopBackground.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

// The root properties wallpaper setters name their pixmap in, in the order compositing managers
// read them.
constexpr const char* kWallpaperProperties[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"};

}  // namespace

DesktopBackground::DesktopBackground(xcb_connection_t* connection, const xcb_screen_t* screen,
                                     xcb_render_pictformat_t rootFormat)
    : c_(connection), screen_(screen), rootFormat_(rootFormat) {
    for (std::size_t i = 0; i < std::size(kWallpaperProperties); ++i)
        properties_[i] = xcb::internAtom(c_, kWallpaperProperties[i]);
}

DesktopBackground::~DesktopBackground() {
    if (tile_ && !xcb_connection_has_error(c_)) xcb_render_free_picture(c_, tile_);
}

bool DesktopBackground::handleEvent(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != screen_->root ||
        std::find(std::begin(properties_), std::end(properties_), notify->atom) == std::end(properties_))
        return false;
    stale_ = true;
    return true;
}

void DesktopBackground::refresh(std::optional<std::pair<int, int>> bare, bool compositor) {
    if (!stale_) return;
    stale_ = false;
    int width = 0, height = 0;
    const xcb_pixmap_t pixmap = wallpaperPixmap(width, height);
    if (!bare || (pixmap && compositor)) {
        // The wallpaper if there is one, else the colour seen last.
        usePixmap(pixmap);
        return;
    }
    const auto [x, y] = *bare;
    const auto screenPixel = rootPixel(screen_->root, x, y);
    if (!screenPixel) return;
    if (pixmap && rootPixel(pixmap, x % width, y % height) == screenPixel) {
        usePixmap(pixmap);
        return;
    }
    usePixmap(0);
    colour_ = *screenPixel;
}

void DesktopBackground::paint(xcb_render_picture_t target, int originX, int originY, int width,
                              int height) const {
    if (tile_) {
        xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, tile_, XCB_NONE, target,
                             static_cast<std::int16_t>(originX), static_cast<std::int16_t>(originY), 0, 0, 0,
                             0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        return;
    }
    auto channel = [](std::uint32_t value) { return static_cast<std::uint16_t>((value & 0xff) * 0x101); };
    const xcb_render_color_t colour{channel(colour_ >> 16), channel(colour_ >> 8), channel(colour_), 0xffff};
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    xcb_render_fill_rectangles(c_, XCB_RENDER_PICT_OP_SRC, target, colour, 1, &all);
}

std::optional<std::uint32_t> DesktopBackground::rootPixel(xcb_drawable_t drawable, int x, int y) const {
    auto image = xcb::take(xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
    return pixel & 0xffffff;
}

// The first wallpaper property that names a live pixmap of the root's depth; 0 when none does.
xcb_pixmap_t DesktopBackground::wallpaperPixmap(int& width, int& height) const {
    for (xcb_atom_t property : properties_) {
        const auto ids = xcb::propertyCardinals(c_, screen_->root, property);
        if (ids.empty() || ids[0] == 0) continue;
        auto geometry = xcb::take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, ids[0]), nullptr));
        if (!geometry || geometry->depth != screen_->root_depth || geometry->width == 0 ||
            geometry->height == 0)
            continue;
        width = geometry->width;
        height = geometry->height;
        return ids[0];
    }
    return 0;
}

void DesktopBackground::usePixmap(xcb_pixmap_t pixmap) {
    if (tile_) xcb_render_free_picture(c_, tile_);
    tile_ = 0;
    if (!pixmap) return;
    tile_ = xcb_generate_id(c_);
    const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
    // The picture keeps the pixmap alive for as long as it is used, whatever its owner does.
    xcb_render_create_picture(c_, tile_, pixmap, rootFormat_, XCB_RENDER_CP_REPEAT, &repeat);
}

}  // namespace vistrel::platform
