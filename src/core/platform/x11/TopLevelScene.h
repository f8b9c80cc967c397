#pragma once

// The top-level windows over a recorded display area, for a recording that leaves windows out
// (for the X11 layer's own sources only). It follows the server's notifications (the root's
// children created, mapped, unmapped, moved, resized, restacked, reparented or destroyed; the
// exclusion mark or process id of a top-level window or its client changing): the windows it
// knows it follows from them alone, and it reads the window tree only where one tells of what
// only a read tells (a window not known yet, a mark or an opacity changed), never on every tick.
//
// The recording shows the screen, except where a kept-out window lies: there it shows what lies
// beneath it. Those places are the scene's hidden rectangles: the kept-out windows' frames (with
// a compositing manager, grown by the room it draws a shadow in for those it gives one), and,
// while a manager runs, where one lay until the manager no longer draws it there. A manager draws
// a change when it gets to it, and may fade a closing window out over a few hundred milliseconds:
// such a place is settled once the manager has drawn everything up to the change (the owner asks
// it, see managerCaughtUp) and has then stopped drawing there. (Without a manager the server
// paints the screen from the windows when it is read, so a place left shows at once as it is.)
// Beneath hidden places the recorded windows are composited from what they painted, and their
// own DAMAGE tells what changed there: the kept-out windows' repaints, moves and closing change
// nothing.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/UnpaintedWindows.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

inline bool intersects(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
inline bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
inline PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    if (!intersects(a, b)) return {};
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    return {left, top, std::min(a.x + a.width, b.x + b.width) - left,
            std::min(a.y + a.height, b.y + b.height) - top};
}
// The smallest rectangle holding both (an empty one holds nothing).
inline PixelRect bounds(const PixelRect& a, const PixelRect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    if (b.width <= 0 || b.height <= 0) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}
// The parts of `from` outside `cut` (up to four rectangles).
std::vector<PixelRect> subtract(const PixelRect& from, const PixelRect& cut);

struct TopLevel {
    xcb_window_t window = 0;
    int x = 0, y = 0, width = 0, height = 0, border = 0;
    xcb_visualid_t visual = 0;
    int depth = 0;
    bool excluded = false;
    // A kept-out window that asks compositing managers for no shadow (_COMPTON_SHADOW = 0, on it or
    // its client) and has an alpha channel, which xcompmgr never shadows either: no room around it.
    bool shadowless = false;
    // The opacity a compositing manager draws it at, as the window says (_NET_WM_WINDOW_OPACITY):
    // 0 transparent to kOpaque.
    std::uint32_t opacity = kOpaque;
    static constexpr std::uint32_t kOpaque = 0xffffffff;
    // The edges of a window manager's frame that a compositing manager leaves undrawn (borders
    // to resize it by, as GNOME's draws them): where the frame reaches beyond its client and the
    // decorations the client's _NET_FRAME_EXTENTS names. None where the whole frame is drawn.
    struct Edges {
        int left = 0, top = 0, right = 0, bottom = 0;
        friend bool operator==(const Edges&, const Edges&) = default;
    };
    Edges undrawn;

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
        // The owner's own windows (off-screen or invisible helpers): neither recorded nor kept out.
        std::vector<xcb_window_t> ownWindows;
    };

    // `rootEventMask`: further events of the root window the owner wants (the scene selects the
    // structure of the root's children; a client has one event mask per window). `requests`: the
    // connection's request numbers, widened by its owner too.
    TopLevelScene(xcb_connection_t* connection, xcb::RequestNumbers& requests, xcb_window_t root,
                  const PixelRect& area, Exclusion exclusion, std::uint32_t rootEventMask = 0);
    ~TopLevelScene();
    TopLevelScene(const TopLevelScene&) = delete;
    TopLevelScene& operator=(const TopLevelScene&) = delete;

    // An event read from the connection, in the order the server sent them, sent after the request
    // numbered `request` (widened). The scene's own notifications make it stale, mark a recorded
    // window damaged, or leave a kept-out window's place hidden until the screen is repainted
    // there; any other event is left alone. For the damage of a recorded window, returns the
    // server's time of that change.
    std::optional<std::uint32_t> handleEvent(const xcb_generic_event_t* event, std::uint64_t request);
    // The screen was repainted within `rect` (root pixels) after every event handled before, after
    // the request numbered `request`: a place a kept-out window left is hidden until the manager
    // has stopped drawing there.
    void screenRepainted(const PixelRect& rect, std::uint64_t request);
    // Whether a compositing manager draws the screen; `margin`: how far around a window it may
    // draw (a shadow). When one starts while a kept-out window lies over the area, nothing of the
    // screen is trusted until it has caught up (it may fade windows in, or draw the kept-out
    // ones at places they have left) and stopped drawing. When the scene begins under one,
    // nothing is trusted until it has caught up with what the server did before (the bar may have
    // shrunk just then) and the owner has looked where it still draws (see startLookedAt). When
    // it stops, the server paints the screen from the windows again: nothing waits.
    void setCompositing(bool compositing, int margin);
    // Since when the manager has caught up with the scene's beginning while the owner has not yet
    // looked where it still draws: none when there is nothing to look at.
    std::optional<std::int64_t> startAwaitsLook() const;
    // Whether the owner is to look where the manager still draws at the scene's beginning, once
    // it has caught up (startAwaitsLook) or before.
    bool startToBeLookedAt() const;
    // Where the screen changed while the owner watched it from the scene's beginning until after
    // the manager caught up with it (root pixels): there the manager drew what the server did
    // before, or still draws, a window that closed just before perhaps fading out (one of the
    // kept-out windows too, which the tree no longer holds). Those places, with the room around
    // them where it draws a shadow, stay hidden until it has stopped drawing there; the rest of
    // the area is trusted from now on.
    void startLookedAt(const std::vector<PixelRect>& changed);
    // The places that wait for the compositing manager to catch up: true when one was left (or
    // the scene began) at or before `time` and the manager has not caught up since.
    bool waitsForManager(std::int64_t time) const;
    // The manager has drawn everything the server told it up to `requestedAt` (monotonic
    // nanoseconds): the places left before then are settled once it has stopped drawing there.
    void managerCaughtUp(std::int64_t requestedAt);
    // The manager has left a change undrawn for too long (it may hang): nothing of the screen is
    // trusted until it has caught up.
    void managerBehind();
    // Brings the windows up to the notifications handled when one made the scene stale. True
    // when what the recording shows changed with them: a recorded window appeared, went, moved,
    // resized, changed its opacity or its place among the recorded ones, or kept-out windows began
    // or ceased to lie over the area. Moves, restacks, maps, unmaps and closes of windows known
    // before are followed from the notifications alone; a window not known yet, a property changed
    // and the like have the windows read again (round trips), and so does a recorded window that
    // got a new picture where something is hidden (its pixels are looked at).
    bool refresh() { return *update(true, false); }
    // The same without asking the server anything (while it is held): none when that cannot be
    // done. `leaveNewPictures`: recorded windows that got a new picture within the hidden places
    // are left to be looked at by the next refresh (awaitsLook tells which) rather than refused.
    std::optional<bool> refreshWithoutAsking(bool leaveNewPictures) {
        return update(false, leaveNewPictures);
    }
    // Whether recorded window `window` got a new picture not looked at yet.
    bool awaitsLook(xcb_window_t window) const { return unpainted_.isNew(window); }
    // Whether the change the last refresh found reached the hidden places (a changed recorded
    // window, with the room around it where a compositing manager draws its shadow, lay or lies
    // over one): the picture composes it there from the server's windows, while the screen
    // beside shows it only once the manager has drawn it.
    bool changeReachedHidden() const { return changeReachedHidden_; }

    // The top-level windows that reach into the area, bottom to top.
    const std::vector<TopLevel>& windows() const { return windows_; }
    // Where the recording shows what lies beneath rather than the screen, within the area. A
    // place left by a kept-out window while a compositing manager runs is hidden until it caught
    // up and stopped drawing there (at most 0.6 s after it caught up: a window that keeps
    // changing beneath keeps it drawing). Where a recorded window may still show the copy of ours
    // the server gave it (UnpaintedWindows) is hidden too, until it was painted.
    std::vector<PixelRect> hidden();
    // Something is hidden: pictures are composed.
    bool composited() { return !hidden().empty(); }
    // The kept-out windows' own places over the area (their frames, with the room a compositing
    // manager draws their shadows in).
    std::vector<PixelRect> keptOutPlaces() const;
    // Keeps the screen within the hidden places, to know what a window mapped there copies: only
    // copies the server makes by itself, whose request numbers tell which notifications came
    // before them.
    void keepScreen() { unpainted_.keepScreen(hidden()); }
    // Where recorded window `top`, whose picture is `pixmap`, may still show its copy of the
    // screen (root pixels): the recording shows what lies beneath it there.
    std::vector<PixelRect> unpainted(const TopLevel& top, xcb_pixmap_t pixmap);
    // A point of the area that no top-level window covers: the screen shows the desktop's own
    // background there. None when the windows cover the whole area.
    std::optional<std::pair<int, int>> bareDesktopPoint() const;

    // While composited: whether a recorded window drew within the `hidden` places since the last
    // call (what it draws elsewhere the screen shows, and its DAMAGE there tells when). The
    // damage is taken either way; reading it costs one round trip when a window that reaches
    // past a hidden place was damaged.
    bool recordedWindowsChanged(const std::vector<PixelRect>& hidden);
    // Takes the recorded windows' damage since the last call without reading it.
    void dropDamage();
    // Whether `window` may still show a copy of ours (its pixels are to be looked at).
    bool holdsCopy(xcb_window_t window) const { return unpainted_.holdsCopy(window); }

private:
    struct Watched {
        xcb_window_t window = 0;
        xcb_damage_damage_t damage = 0;
        bool damaged = false;
    };
    // When a place a compositing manager draws is settled, once it has caught up with the leaving.
    enum class Settles {
        whenStill,  // once it has stopped drawing there (a window may fade out)
        onCatchUp,  // at once: nothing fades there
        onLook,     // once the owner has looked where it still draws (startLookedAt)
    };
    struct Vacated {
        PixelRect rect;
        std::int64_t since = 0;       // monotonic nanoseconds
        std::int64_t caughtUpAt = 0;  // the manager has drawn everything up to the leaving since
        std::int64_t drawnAt = 0;     // the manager drew there last
        Settles settles = Settles::whenStill;
    };

    // A child of the root, as the notifications handled so far say.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0, border = 0;
        bool mapped = false;
        bool resized(const Placement& to) const {
            return width != to.width || height != to.height || border != to.border;
        }
        bool moved(const Placement& to) const { return x != to.x || y != to.y; }
        PixelRect outer() const { return {x, y, width + 2 * border, height + 2 * border}; }
    };
    struct Child {
        xcb_window_t window = 0;
        Placement placement;
        bool described = false;  // its attributes were read (not yet for one created since)
        bool inputOutput = false;
        xcb_visualid_t visual = 0;
        int depth = 0;
        std::uint32_t opacity = TopLevel::kOpaque;
    };
    // Restacks onto the top.
    static constexpr xcb_window_t kOnTop = 0xffffffff;

    std::optional<bool> update(bool mayAsk, bool leaveNewPictures);
    // The outer frame of a recorded window among `windows` (none for another window), as
    // UnpaintedWindows asks for it.
    static std::function<std::optional<PixelRect>(xcb_window_t)> frameIn(
        const std::vector<TopLevel>& windows);
    void beginNewPictures();
    // Whether the windows must be read to be known (a child not described, a mark not known).
    bool needsLook() const;
    std::vector<TopLevel> readWindows();
    // The windows over the area as the tree followed from the notifications has them.
    // `unknownLeftOut`: a window not looked at since it came (or whose mark may have changed) is
    // taken as one of ours; else each is known.
    std::vector<TopLevel> windowsFromTree(bool unknownLeftOut) const;
    Child* child(xcb_window_t window);
    void forgetChild(xcb_window_t window);
    // Puts `window` right above `above` (XCB_NONE: at the bottom; kOnTop: on top).
    void restack(xcb_window_t window, xcb_window_t above);
    // The places hidden with `windows` over the area (see hidden()), the settled ones still among them.
    std::vector<PixelRect> placesHidden(const std::vector<TopLevel>& windows) const;
    // How a top-level window is marked: kept out, and asking managers for no shadow.
    struct Mark {
        bool excluded = false;
        bool asksNoShadow = false;
        TopLevel::Edges undrawn;
    };
    // Reads the marks of those of `windows` whose mark is not known.
    void readMarks(const std::vector<xcb_window_t>& windows);
    static TopLevel topLevel(const Child& child, const Mark& mark);
    // The questions that tell how a window itself is marked, asked before any is answered.
    struct CarriedQuestions {
        xcb::PropertyQuestion shadow, excluded, pid;
    };
    Mark carriedMark(const CarriedQuestions& questions);
    static TopLevel::Edges undrawnEdges(const std::vector<std::uint32_t>& extents,
                                        const xcb_get_geometry_reply_t& outer,
                                        const xcb_get_geometry_reply_t& inner);
    // Watches the damage of exactly the recorded windows while composited, of none otherwise.
    void watchRecordedWindows();
    const TopLevel* find(xcb_window_t window) const;
    // A notification says the windows read may no longer be those on the screen.
    void becomeStale() { stale_ = true; }
    // A kept-out window leaves its place (moved, unmapped, destroyed): while a compositing manager
    // runs, the place stays hidden until it has drawn the leaving.
    void vacate(xcb_window_t window);
    void vacate(const PixelRect& place, Settles settles = Settles::whenStill);
    // Whether a recorded window that differs between `before` and `after` (bottom to top), grown
    // by the margin, lies over one of `places`.
    bool changeReaches(const std::vector<TopLevel>& before, const std::vector<TopLevel>& after,
                       const std::vector<PixelRect>& places) const;
    // `rect` with the room around it where a compositing manager may draw (grown by the margin).
    PixelRect withRoom(const PixelRect& rect) const;
    // A kept-out window's frame with the room the manager draws its shadow in, if it gives it one.
    PixelRect withItsRoom(const TopLevel& top) const;
    // A kept-out window's place: its frame with its room, within the area.
    PixelRect keptOutPlace(const TopLevel& top) const;
    bool isOwn(xcb_window_t window) const;

    xcb_connection_t* c_;
    xcb::RequestNumbers& requests_;
    xcb_window_t root_;
    PixelRect area_;
    Exclusion exclusion_;
    std::uint32_t rootEventMask_;
    std::uint8_t damageNotify_ = 0;
    xcb_xfixes_region_t scratch_ = 0;
    xcb_atom_t opacityProperty_ = XCB_ATOM_NONE;

    bool stale_ = true;
    bool recordedWindowDestroyed_ = false;  // its id may come back as another window's at once
    std::vector<TopLevel> windows_;
    bool keptOutOver_ = false;       // a kept-out window lies over the area
    bool compositing_ = false;       // a compositing manager draws the screen
    bool compositingKnown_ = false;  // told once: later changes are a manager starting or ending
    bool changeReachedHidden_ = false;
    int margin_ = 0;                  // how far around a window it may draw
    std::vector<TopLevel> recorded_;  // the windows the recording shows, bottom to top
    std::vector<Vacated> vacated_;
    UnpaintedWindows unpainted_;
    std::unordered_map<xcb_window_t, Mark> marks_;
    // The marks may have changed (a client moved between frames, a shadow or frame property
    // changed): read again at the next look, kept till then for a picture composed without one.
    bool marksStale_ = false;
    // A window's exclusion property changed since the last look: no picture without one.
    bool exclusionChanged_ = false;
    xcb_atom_t shadowProperty_ = XCB_ATOM_NONE;
    xcb_atom_t frameExtentsProperty_ = XCB_ATOM_NONE;
    std::vector<Child> tree_;       // the root's children, bottom to top
    std::uint64_t treeReadAt_ = 0;  // the request that last read them
    bool lookNeeded_ = true;        // a notification told of what only a read tells
    bool newPicturesLeft_ = false;  // new pictures within the hidden places wait to be looked at
    std::vector<Watched> watched_;
};

}  // namespace vistrel::platform
