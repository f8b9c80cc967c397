#include "core/platform/x11/DesktopBackground.h"

#include <xcb/randr.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>

#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

// The root properties wallpaper setters name their pixmap in, in the order compositing managers
// read them.
constexpr const char* kWallpaperProperties[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID"};

// Whether a window manager of that name draws the wallpaper inside its compositor from GNOME's
// background settings: GNOME Shell, and Budgie's window manager (named after Mutter and Budgie).
// Cinnamon's (Muffin) shows the root's pixmap that its settings daemon paints, as metacity and
// marco do; Mutter alone paints colours of its own.
bool drawsGnomeSettings(const std::string& name) {
    return name == "GNOME Shell" || name.find("Budgie") != std::string::npos;
}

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
    if (painting_.valid()) painting_.wait();
    if (xcb_connection_has_error(c_)) return;
    if (tile_) xcb_render_free_picture(c_, tile_);
    if (paintedPicture_) xcb_render_free_picture(c_, paintedPicture_);
    if (paintedPixmap_) xcb_free_pixmap(c_, paintedPixmap_);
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

bool DesktopBackground::changedOutsideServer() {
    bool changed = false;
    if (settings_ && settings_->written()) {
        stale_ = true;
        changed = true;
    }
    return changed ||
           (painting_.valid() && painting_.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
}

void DesktopBackground::refresh(std::optional<std::pair<int, int>> bare, bool compositor) {
    takePainting();
    if (!stale_ && fromProbe_ == !compositor) return;
    stale_ = false;
    fromProbe_ = !compositor;
    fromSettings_ = false;
    if (fromProbe_) {
        usePixmap(0);
        return;
    }
    // The manager tiles the wallpaper a root property names while that pixmap lives; a shell
    // paints it from its settings; else the manager paints a colour, as the screen shows where no
    // window covers the desktop.
    if (const xcb_pixmap_t pixmap = wallpaperPixmap()) {
        usePixmap(pixmap);
        return;
    }
    usePixmap(0);
    if ((fromSettings_ = paintFromSettings())) return;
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
    if (fromSettings_ && paintedPicture_) {
        xcb_render_composite(c_, XCB_RENDER_PICT_OP_SRC, paintedPicture_, XCB_NONE, target,
                             static_cast<std::int16_t>(part.x - area_.x),
                             static_cast<std::int16_t>(part.y - area_.y), 0, 0, dx, dy, width, height);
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

bool DesktopBackground::shellDrawsSettings() const {
    const auto checks =
        xcb::propertyCardinals(c_, screen_->root, xcb::internAtom(c_, "_NET_SUPPORTING_WM_CHECK"));
    if (checks.empty()) return false;
    const auto name = xcb::propertyBytes(c_, checks[0], xcb::internAtom(c_, "_NET_WM_NAME"));
    return name && drawsGnomeSettings(*name);
}

bool DesktopBackground::paintFromSettings() {
    if (!shellDrawsSettings()) return false;
    if (!settings_) settings_ = std::make_unique<GnomeWallpaperSettings>();
    const std::optional<WallpaperSettings> settings = settings_->read();
    if (!settings) return false;
    Painted wanted{*settings, monitors()};
    if (painted_ == wanted) return true;
    painted_ = wanted;
    const PixelRect screen{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    const bool withPicture = !settings->picture.empty() && settings->placement != WallpaperPlacement::none;
    // The colours at once where no picture is drawn over them; a picture replaces what shows once
    // it is ready (the first awaited: awaitsPainting).
    if (!withPicture) upload(paintWallpaper(*settings, nullptr, wanted.monitors, screen, area_));
    if (painting_.valid()) painting_.wait();  // one painting at a time; an older one is dropped
    painting_ = {};
    if (withPicture)
        painting_ = std::async(std::launch::async, [wanted, screen, area = area_] {
            const std::optional<WallpaperPicture> picture =
                loadWallpaperPicture(wanted.settings.picture, wanted.monitors.front());
            return paintWallpaper(wanted.settings, picture ? &*picture : nullptr, wanted.monitors, screen,
                                  area);
        });
    return true;
}

void DesktopBackground::takePainting() {
    if (!painting_.valid() || painting_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    upload(painting_.get());
}

std::vector<PixelRect> DesktopBackground::monitors() const {
    std::vector<PixelRect> result;
    auto reply =
        xcb::take(xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, screen_->root, 1), nullptr));
    if (reply)
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it))
            result.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
    if (result.empty()) result.push_back({0, 0, screen_->width_in_pixels, screen_->height_in_pixels});
    return result;
}

void DesktopBackground::upload(const std::vector<std::uint32_t>& pixels) {
    if (!paintedPixmap_) {
        paintedPixmap_ = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen_->root_depth, paintedPixmap_, screen_->root,
                          static_cast<std::uint16_t>(area_.width), static_cast<std::uint16_t>(area_.height));
        paintedPicture_ = xcb_generate_id(c_);
        xcb_render_create_picture(c_, paintedPicture_, paintedPixmap_, rootFormat_, 0, nullptr);
    }
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, paintedPixmap_, 0, nullptr);
    // In stripes of rows that each fit in one request.
    const std::size_t rowBytes = static_cast<std::size_t>(area_.width) * 4;
    const std::size_t requestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4;
    const int rows = std::max(1, static_cast<int>((requestBytes - 64) / rowBytes));
    for (int y = 0; y < area_.height; y += rows) {
        const int height = std::min(rows, area_.height - y);
        xcb_put_image(
            c_, XCB_IMAGE_FORMAT_Z_PIXMAP, paintedPixmap_, gc, static_cast<std::uint16_t>(area_.width),
            static_cast<std::uint16_t>(height), 0, static_cast<std::int16_t>(y), 0, screen_->root_depth,
            static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(height)),
            reinterpret_cast<const std::uint8_t*>(pixels.data() + static_cast<std::size_t>(y) * area_.width));
    }
    xcb_free_gc(c_, gc);
}

}  // namespace vistrel::platform
