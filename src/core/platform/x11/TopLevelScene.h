#pragma once

// The top-level windows over a recorded display area, for a recording that leaves windows out
// (for the X11 layer's own sources only). It follows the server's notifications (the root's
// children mapped, unmapped, moved, restacked, reparented or destroyed; the exclusion mark or
// process id of a top-level window or its client changing) and reads the window tree only
// after one of them, not on every tick. While a kept-out window lies over the area, frames are
// composited from the recorded windows, and their own DAMAGE tells what changed in the
// picture: the kept-out windows' repaints, moves and closing change nothing there.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"

namespace vistrel::platform {

inline bool intersects(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
inline bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

struct TopLevel {
    xcb_window_t window = 0;
    int x = 0, y = 0, width = 0, height = 0, border = 0;
    xcb_visualid_t visual = 0;
    int depth = 0;
    bool excluded = false;

    PixelRect outerFrame() const { return {x, y, width + 2 * border, height + 2 * border}; }
    friend bool operator==(const TopLevel&, const TopLevel&) = default;
};

class TopLevelScene {
public:
    // A top-level window is kept out when it, or a client window directly inside it (window
    // managers reparent clients into frames), carries `property` or belongs to one of
    // `processIDs` (by its `pidProperty`).
    struct Exclusion {
        xcb_atom_t property = XCB_ATOM_NONE;
        xcb_atom_t pidProperty = XCB_ATOM_NONE;
        std::vector<std::int64_t> processIDs;
    };

    TopLevelScene(xcb_connection_t* connection, xcb_window_t root, const PixelRect& area,
                  Exclusion exclusion);
    ~TopLevelScene();
    TopLevelScene(const TopLevelScene&) = delete;
    TopLevelScene& operator=(const TopLevelScene&) = delete;

    // An event read from the connection. The scene's own notifications make it stale or mark a
    // recorded window damaged; any other event is left alone.
    void handleEvent(const xcb_generic_event_t* event);
    // Reads the windows again when a notification made the scene stale. True when what the
    // recording shows changed with them: a recorded window appeared, went, moved, resized or
    // changed its place among the recorded ones, or kept-out windows began or ceased to lie over
    // the area (frames are then composited, or read from the root).
    bool refresh();

    // The top-level windows that reach into the area, bottom to top.
    const std::vector<TopLevel>& windows() const { return windows_; }
    // A kept-out window lies over the area: frames are composited without it.
    bool composited() const { return composited_; }

    // While composited: whether a recorded window drew within the area since the last call.
    // The damage is taken either way; reading it costs one round trip when a window that
    // reaches past the area was damaged.
    bool recordedWindowsChanged();
    // Takes the recorded windows' damage since the last call without reading it.
    void dropDamage();

private:
    struct Watched {
        xcb_window_t window = 0;
        xcb_damage_damage_t damage = 0;
        bool damaged = false;
    };

    std::vector<TopLevel> readWindows();
    bool isExcluded(xcb_window_t window);
    bool carriesExclusion(xcb_window_t window);
    // Watches the damage of exactly the recorded windows while composited, of none otherwise.
    void watchRecordedWindows();
    const TopLevel* find(xcb_window_t window) const;

    xcb_connection_t* c_;
    xcb_window_t root_;
    PixelRect area_;
    Exclusion exclusion_;
    std::uint8_t damageNotify_ = 0;
    xcb_xfixes_region_t scratch_ = 0;

    bool stale_ = true;
    bool recordedWindowDestroyed_ = false;  // its id may come back as another window's at once
    std::vector<TopLevel> windows_;
    bool composited_ = false;
    std::vector<TopLevel> recorded_;  // the windows the recording shows, bottom to top
    std::unordered_map<xcb_window_t, bool> excludedCache_;
    std::vector<Watched> watched_;
};

}  // namespace vistrel::platform
