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
// else the managers' grey. A shell that draws the wallpaper inside its compositor from GNOME's
// settings (GNOME Shell, Budgie: the root holds no picture) has it painted from those settings
// (ShellWallpaper.h) on a thread of its own that decodes the picture (the colours alone at once
// where none is drawn over them), what it painted before showing meanwhile; again when the
// settings database is written or the monitors change.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/ShellWallpaper.h"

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
    // Whether the background changed in a way no X event tells (the desktop's settings were
    // written, or the picture painted from them is ready): the screen is to be composed again.
    // Never waits.
    bool changedOutsideServer();
    // Looks at the background again when something said it may have changed: `bare` is a point
    // (root pixels) where no window covers the desktop, if there is one; `compositor`, whether a
    // compositing manager draws the desktop. May wait for the server's answers and read the
    // desktop's settings; decodes no picture (a thread of its own does).
    void refresh(std::optional<std::pair<int, int>> bare, bool compositor);

    // Whether nothing can be painted yet: the first painting from a shell's settings with a
    // picture is still being decoded (until then `paint` would show the colours alone).
    bool awaitsPainting() const { return fromSettings_ && !paintedPicture_ && painting_.valid(); }

    // Paints the background into `target` within its clip region and `bounds` (root pixels),
    // `target`'s (0, 0) being (originX, originY) of the root. Only sends drawing requests.
    void paint(xcb_render_picture_t target, int originX, int originY, const PixelRect& bounds) const;

private:
    std::optional<std::uint32_t> rootPixel(xcb_drawable_t drawable, int x, int y) const;
    xcb_pixmap_t wallpaperPixmap() const;
    void usePixmap(xcb_pixmap_t pixmap);
    // Whether the window manager is a shell that draws the wallpaper from GNOME's settings.
    bool shellDrawsSettings() const;
    // Paints the desktop from those settings when they give it; false when they do not.
    bool paintFromSettings();
    // Uploads the picture painted from the settings once its thread has finished.
    void takePainting();
    std::vector<PixelRect> monitors() const;
    // Puts the area's pixels (0x00RRGGBB, row after row) into the painted pixmap.
    void upload(const std::vector<std::uint32_t>& pixels);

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
    // The desktop painted from a shell's settings.
    struct Painted {
        WallpaperSettings settings;
        std::vector<PixelRect> monitors;
        friend bool operator==(const Painted&, const Painted&) = default;
    };
    std::unique_ptr<GnomeWallpaperSettings> settings_;  // once such a shell was seen
    bool fromSettings_ = false;
    std::optional<Painted> painted_;  // what `paintedPicture_` shows, or will once `painting_` ends
    std::future<std::vector<std::uint32_t>> painting_;  // the picture's decoding and painting
    xcb_pixmap_t paintedPixmap_ = 0;                    // as large as the area
    xcb_render_picture_t paintedPicture_ = 0;
};

}  // namespace vistrel::platform
