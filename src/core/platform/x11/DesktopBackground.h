#pragma once

// The desktop's own background as the screen shows it, painted beneath the windows where the
// recording shows what lies beneath a kept-out window (for the X11 layer's own sources only).
//
// A wallpaper setter (feh, nitrogen, `display -window root`) leaves its picture in a pixmap named
// by a root property, which is also what a compositing manager tiles as the desktop; a plain
// colour (xsetroot -solid, the server's default) is named nowhere. So the background is the
// wallpaper pixmap when a compositing manager draws the desktop, or when the screen agrees with
// it at a point no window covers (a colour set later leaves the property behind), and otherwise
// the colour the screen shows there.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace vistrel::platform {

class DesktopBackground {
public:
    // `rootFormat`: the RENDER format of the root window's visual. The owner selects the root's
    // PropertyChange events and hands them to `handleEvent`.
    DesktopBackground(xcb_connection_t* connection, const xcb_screen_t* screen,
                      xcb_render_pictformat_t rootFormat);
    ~DesktopBackground();
    DesktopBackground(const DesktopBackground&) = delete;
    DesktopBackground& operator=(const DesktopBackground&) = delete;

    // A wallpaper property of the root changed: the background is looked at again. True then.
    bool handleEvent(const xcb_generic_event_t* event);
    // The background may have changed (the screen was repainted where the desktop shows, or the
    // windows moved so that it shows elsewhere).
    void invalidate() { stale_ = true; }
    // Looks at the background again when something said it may have changed: `bare` is a point
    // (root pixels) where no window covers the desktop, if there is one; `compositor`, whether a
    // compositing manager draws the desktop.
    void refresh(std::optional<std::pair<int, int>> bare, bool compositor);

    // Paints the background into `target` within its clip region, `target`'s (0, 0) being
    // (originX, originY) of the root.
    void paint(xcb_render_picture_t target, int originX, int originY, int width, int height) const;

private:
    std::optional<std::uint32_t> rootPixel(xcb_drawable_t drawable, int x, int y) const;
    xcb_pixmap_t wallpaperPixmap(int& width, int& height) const;
    void usePixmap(xcb_pixmap_t pixmap);

    xcb_connection_t* c_;
    const xcb_screen_t* screen_;
    xcb_render_pictformat_t rootFormat_;
    xcb_atom_t properties_[3] = {};
    bool stale_ = true;
    xcb_render_picture_t tile_ = 0;  // the wallpaper, repeating; 0: the colour
    std::uint32_t colour_ = 0;       // 0xRRGGBB
};

}  // namespace vistrel::platform
