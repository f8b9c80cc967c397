#pragma once

// One redirected window's picture drawn into a target (for the X11 layer's own sources only):
// the window recording's picture, and each recorded window beneath kept-out ones.

#include <xcb/render.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <optional>
#include <vector>

namespace vistrel::platform {

// A window's current pixmap, named for as long as the value lives (Composite's NameWindowPixmap);
// none when the window has none (unmapped, gone).
class NamedPixmap {
public:
    // Asks whether the window has a pixmap (a round trip).
    NamedPixmap(xcb_connection_t* connection, xcb_window_t window);
    // Names it without asking, for a window known to be mapped (while the server is held): a
    // failure comes as an error event, and drawing it then draws nothing.
    struct Unchecked {};
    NamedPixmap(xcb_connection_t* connection, xcb_window_t window, Unchecked);
    ~NamedPixmap();
    NamedPixmap(const NamedPixmap&) = delete;
    NamedPixmap& operator=(const NamedPixmap&) = delete;
    explicit operator bool() const { return pixmap_ != XCB_NONE; }
    xcb_pixmap_t id() const { return pixmap_; }

private:
    xcb_connection_t* c_;
    xcb_pixmap_t pixmap_ = XCB_NONE;
};

struct WindowDrawing {
    // From (srcX, srcY) of the pixmap, width × height pixels to (dx, dy) of the target; the
    // window's origin (inside its border) lands at (originX, originY) of the target.
    int srcX = 0, srcY = 0, dx = 0, dy = 0, width = 0, height = 0, originX = 0, originY = 0;
    // Only within this region of the target, when given (it stays the target's clip afterwards).
    xcb_xfixes_region_t within = XCB_NONE;
    // The window's bounding shape in the target, made beforehand with windowShape; else it is
    // made from the window as it is drawn.
    xcb_xfixes_region_t shape = XCB_NONE;
    // Not where these rectangles of the target lie.
    std::vector<xcb_rectangle_t> cut;
    // Drawn over what lies beneath, at this opacity (0 to 1) when given, through the alpha of its
    // own pixels (a 32-bit window's) when `alpha`; else its pixels replace what lies beneath.
    std::optional<double> opacity;
    bool alpha = false;
};

// The bounding shape of `window`, what the screen shows of it, as a region of a target where the
// window's origin (inside its border) lies at (`originX`, `originY`). The caller destroys it.
xcb_xfixes_region_t windowShape(xcb_connection_t* connection, xcb_window_t window, int originX, int originY);

// Draws `pixmap`, the picture of `window` (of RENDER format `format`), into `target`: only its
// bounding shape, which is what the screen shows of it (its pixmap also holds pixels outside the
// shape that the window never painted, such as the copy of what lay under it when it was mapped).
void drawWindowPicture(xcb_connection_t* connection, xcb_render_picture_t target, xcb_window_t window,
                       xcb_pixmap_t pixmap, xcb_render_pictformat_t format, const WindowDrawing& drawing);

}  // namespace vistrel::platform
