#pragma once

// The desktop's own background as the screen shows it, painted beneath the windows where the
// recording shows what lies beneath a kept-out window (for the X11 layer's own sources only).
//
// Without a compositing manager the server paints the root window's background (a colour or a
// pixmap) where no window is, and the X protocol has no request that reads it back. A window
// whose background is ParentRelative is painted by the server with its parent's background, so
// an invisible child of the root (off-screen: automatically redirected, it keeps its picture in
// a pixmap of its own) repainted just before each use gives the root's background as the server
// paints it, whatever set it and whether or not anything names it. It lies one screen width left
// of the area, so a background pixmap that tiles the screen's width lines up exactly.
//
// A compositing manager paints a desktop of its own making instead: the wallpaper pixmap named by
// a root property by wallpaper setters, tiled, while that pixmap lives; else a colour of its own
// (xcompmgr and picom: grey, or black for a wallpaper freed before they read it). That colour is
// the one the screen shows at a point no window covers; with no such point, the one seen last,
// else the managers' grey.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/platform/x11/ScreenCapture.h"

namespace vistrel::platform {

class DesktopBackground {
public:
    // `rootFormat`: the RENDER format of the root window's visual; `area`: the recorded area (root
    // pixels). The owner selects the root's PropertyChange events and hands them to
    // `handleEvent`, and keeps the root's children redirected (Composite) while this lives.
    DesktopBackground(xcb_connection_t* connection, const xcb_screen_t* screen,
                      xcb_render_pictformat_t rootFormat, const PixelRect& area);
    ~DesktopBackground();
    DesktopBackground(const DesktopBackground&) = delete;
    DesktopBackground& operator=(const DesktopBackground&) = delete;

    // The window that reads the root's background: the owner's own, neither recorded nor kept out.
    xcb_window_t probeWindow() const { return probe_; }

    // A wallpaper property of the root changed: the background is looked at again. True then.
    bool handleEvent(const xcb_generic_event_t* event);
    // The background may have changed (the screen was repainted where the desktop shows, or the
    // windows moved so that it shows elsewhere).
    void invalidate() { stale_ = true; }
    // Looks at the background again when something said it may have changed: `bare` is a point
    // (root pixels) where no window covers the desktop, if there is one; `compositor`, whether a
    // compositing manager draws the desktop.
    void refresh(std::optional<std::pair<int, int>> bare, bool compositor);

    // Paints the background into `target` within its clip region and `bounds` (root pixels),
    // `target`'s (0, 0) being (originX, originY) of the root.
    void paint(xcb_render_picture_t target, int originX, int originY, const PixelRect& bounds) const;

private:
    std::optional<std::uint32_t> rootPixel(xcb_drawable_t drawable, int x, int y) const;
    xcb_pixmap_t wallpaperPixmap() const;
    void usePixmap(xcb_pixmap_t pixmap);

    xcb_connection_t* c_;
    const xcb_screen_t* screen_;
    xcb_render_pictformat_t rootFormat_;
    PixelRect area_;
    xcb_atom_t properties_[3] = {};
    bool stale_ = true;
    xcb_window_t probe_ = 0;  // off-screen, painted with the root's background
    xcb_render_picture_t probePicture_ = 0;
    bool fromProbe_ = true;            // no compositing manager: the server paints the desktop
    xcb_render_picture_t tile_ = 0;    // the wallpaper, repeating; 0: the colour
    std::uint32_t colour_ = 0x808080;  // 0xRRGGBB; the managers' grey until one is seen
};

}  // namespace vistrel::platform
