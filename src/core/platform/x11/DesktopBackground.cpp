#include "core/platform/x11/DesktopBackground.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

// The root properties wallpaper setters name their pixmap in, in the order compositing managers
// read them.
constexpr const char* kWallpaperProperties[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"};

}  // namespace

DesktopBackground::DesktopBackground(xcb_connection_t* connection, const xcb_screen_t* screen,
                                     xcb_render_pictformat_t rootFormat, const PixelRect& area)
    : c_(connection), screen_(screen), rootFormat_(rootFormat), area_(area) {
    for (std::size_t i = 0; i < std::size(kWallpaperProperties); ++i)
        properties_[i] = xcb::internAtom(c_, kWallpaperProperties[i]);
    // Off the screen, where no one sees it and no window manager manages it; mapped, so that
    // the server paints it where it is cleared. Mapped without a background, so that the server
    // paints none of it then: only the places used are painted, as they are used (all of it, in
    // memory the server has not written yet, held the first picture up).
    probe_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
    xcb_create_window(c_, screen_->root_depth, probe_, screen_->root,
                      static_cast<std::int16_t>(area_.x - screen_->width_in_pixels),
                      static_cast<std::int16_t>(area_.y), static_cast<std::uint16_t>(area_.width),
                      static_cast<std::uint16_t>(area_.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    // As large as the area and reaching the screen's top left corner from outside, it looks to
    // some compositing managers like a window covering the whole screen: xfwm4 leaves such an
    // opaque override-redirect window to the server and takes its own drawing of the screen away
    // (it unmaps the composite overlay window) until the window goes, and the screen stops
    // changing for as long as a recording runs. Asked here never to be left out of compositing
    // (2 of _NET_WM_BYPASS_COMPOSITOR), before the manager first looks at it.
    const std::uint32_t keepCompositing = 2;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, probe_, xcb::internAtom(c_, "_NET_WM_BYPASS_COMPOSITOR"),
                        XCB_ATOM_CARDINAL, 32, 1, &keepCompositing);
    xcb_map_window(c_, probe_);
    const std::uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_change_window_attributes(c_, probe_, XCB_CW_BACK_PIXMAP, &parentRelative);
    probePicture_ = xcb_generate_id(c_);
    xcb_render_create_picture(c_, probePicture_, probe_, rootFormat_, 0, nullptr);
}

DesktopBackground::~DesktopBackground() {
    if (xcb_connection_has_error(c_)) return;
    if (tile_) xcb_render_free_picture(c_, tile_);
    xcb_render_free_picture(c_, probePicture_);
    xcb_destroy_window(c_, probe_);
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
    if (!stale_ && fromProbe_ == !compositor) return;
    stale_ = false;
    fromProbe_ = !compositor;
    if (fromProbe_) {
        usePixmap(0);
        return;
    }
    // The manager tiles the wallpaper a root property names while that pixmap lives; else it
    // paints a colour, as the screen shows where no window covers the desktop.
    if (const xcb_pixmap_t pixmap = wallpaperPixmap()) {
        usePixmap(pixmap);
        return;
    }
    usePixmap(0);
    if (!bare) return;  // the colour seen last
    if (const auto screenPixel = rootPixel(screen_->root, bare->first, bare->second)) colour_ = *screenPixel;
}

void DesktopBackground::paint(xcb_render_picture_t target, int originX, int originY,
                              const PixelRect& bounds) const {
    const PixelRect part = intersection(bounds, area_);
    if (part.width <= 0 || part.height <= 0) return;
    const auto dx = static_cast<std::int16_t>(part.x - originX),
               dy = static_cast<std::int16_t>(part.y - originY);
    const auto width = static_cast<std::uint16_t>(part.width),
               height = static_cast<std::uint16_t>(part.height);
    if (fromProbe_) {
        // Painted anew each time: a root background changes without any notification.
        const auto px = static_cast<std::int16_t>(part.x - area_.x),
                   py = static_cast<std::int16_t>(part.y - area_.y);
        xcb_clear_area(c_, 0, probe_, px, py, width, height);
        xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, probePicture_, XCB_NONE, target, px, py, 0, 0, dx,
                             dy, width, height);
        return;
    }
    if (tile_) {
        xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, tile_, XCB_NONE, target,
                             static_cast<std::int16_t>(part.x), static_cast<std::int16_t>(part.y), 0, 0, dx,
                             dy, width, height);
        return;
    }
    auto channel = [](std::uint32_t value) { return static_cast<std::uint16_t>((value & 0xff) * 0x101); };
    const xcb_render_color_t colour{channel(colour_ >> 16), channel(colour_ >> 8), channel(colour_), 0xffff};
    const xcb_rectangle_t all{dx, dy, width, height};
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
xcb_pixmap_t DesktopBackground::wallpaperPixmap() const {
    for (xcb_atom_t property : properties_) {
        const auto ids = xcb::propertyCardinals(c_, screen_->root, property);
        if (ids.empty() || ids[0] == 0) continue;
        auto geometry = xcb::take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, ids[0]), nullptr));
        if (!geometry || geometry->depth != screen_->root_depth || geometry->width == 0 ||
            geometry->height == 0)
            continue;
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
