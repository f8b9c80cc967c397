#pragma once

// The wallpaper a shell draws inside its compositor from GNOME's background settings, for the X11
// layer's own sources only (DesktopBackground). GNOME Shell (and Budgie, on the same Mutter
// drawing) paints the desktop from `org.gnome.desktop.background` itself: the root window holds no
// picture and no X window shows it, so a recording that composes the desktop beneath a kept-out
// window paints it from the same settings, as Mutter draws them.
//
// Mutter's drawing, per monitor: the colour (solid, or a vertical or horizontal gradient from the
// primary to the secondary colour), and over it the picture (through its alpha) as the placement
// says: `zoom` covers the monitor, cropped; `scaled` fits in it, the colour beside; `centered` at
// the picture's own size, and `wallpaper` tiled around it; `stretched` fills the
// monitor; `spanned` is stretched over the whole screen; `none` shows the colour alone. Where the
// desktop prefers dark (`org.gnome.desktop.interface color-scheme` 'prefer-dark') the dark
// picture is used. `picture-opacity` is not drawn by GNOME Shell, and not here either.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"

namespace vistrel::platform {

enum class WallpaperPlacement { none, wallpaper, centered, scaled, stretched, zoom, spanned };
enum class WallpaperShading { solid, vertical, horizontal };

struct WallpaperSettings {
    std::string picture;  // a file of this machine; empty: none (or not a local file)
    WallpaperPlacement placement = WallpaperPlacement::zoom;
    WallpaperShading shading = WallpaperShading::solid;
    std::uint32_t primary = 0, secondary = 0;  // 0xRRGGBB
    friend bool operator==(const WallpaperSettings&, const WallpaperSettings&) = default;
};

// A decoded picture: 0xAARRGGBB per pixel (not premultiplied), row after row.
struct WallpaperPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// "#rgb", "#rrggbb" or "#rrggbbaa" as 0xRRGGBB; black for anything else (as Mutter then paints).
std::uint32_t parseWallpaperColour(const std::string& text);
WallpaperPlacement parseWallpaperPlacement(const std::string& text);
WallpaperShading parseWallpaperShading(const std::string& text);

// Decodes the picture at `path` (PNG, JPEG, WebP, SVG, …; a GNOME slideshow's XML gives its first
// picture, the size variant nearest `monitor`'s shape). None when it cannot be read.
std::optional<WallpaperPicture> loadWallpaperPicture(const std::string& path, const PixelRect& monitor);

// The desktop as the shell draws it over `area` (root pixels), with the picture given (none:
// the colours alone): 0x00RRGGBB per pixel, row after row. `monitors` in root pixels; `screen`,
// the root's size.
std::vector<std::uint32_t> paintWallpaper(const WallpaperSettings& settings, const WallpaperPicture* picture,
                                          const std::vector<PixelRect>& monitors, const PixelRect& screen,
                                          const PixelRect& area);

// GNOME's background settings as this user's session has them (GSettings: dconf), read again
// when they may have changed. Not thread-safe: one thread uses it.
class GnomeWallpaperSettings {
public:
    GnomeWallpaperSettings();
    ~GnomeWallpaperSettings();
    GnomeWallpaperSettings(const GnomeWallpaperSettings&) = delete;
    GnomeWallpaperSettings& operator=(const GnomeWallpaperSettings&) = delete;

    // The settings now; none when GNOME's background schema is not installed.
    std::optional<WallpaperSettings> read();
    // Whether the settings database was written since the last call (an inotify watch on the
    // user's dconf database, which the settings service replaces whole on every write): cheap,
    // and never waits.
    bool written();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel::platform
