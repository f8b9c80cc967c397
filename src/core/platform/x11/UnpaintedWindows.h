#pragma once

// The recorded windows that may still show the copy of ours the server gave them, for a recording
// that leaves windows out (TopLevelScene's, for the X11 layer's own sources only).
//
// While the root's children are redirected, the server gives a window a picture of its own each
// time it is mapped or resized and fills it with a copy of the screen where it lies. The window
// holds that copy until it is painted over: at once where it has a background, which the server
// paints; where it has none, as most toolkits make them, only once its client draws. Until then
// the screen shows the copy, which is what the screen showed there: harmless, except where one of
// our windows showed in it (kept out, or the room where a compositing manager draws its shadow,
// or where one that went may still be drawn). There the recording, composed from the windows'
// own pictures beneath ours, would show ours: where the window still shows that copy, it shows
// what lies beneath it instead.
//
// No notification tells a client's painting apart (the server reports damage of its own where a
// window is mapped, exposed or moved). What the copy holds is known, though: the screen is kept
// within the hidden places at every tick, and every notification carries the number of the last
// of our requests the server had handled when it sent it, so a window mapped before or after that
// copy copied it except where the screen changed between the map and the copy (the recorder bar's
// pulsing dot, a manager drawing), whichever came first. A pixel whose copy is known counts as unpainted
// while it equals it and as painted for good once it differs. Where the copy is not known, a window counts as
// painted when the pixels around whose copy is known are painted, since a client paints what is exposed
// whole; with none around, when it shows what ours could not have given it there (ours drawn as
// it is, or at its opacity over anything under a manager, which bounds the copy where it hides
// most of what lay beneath, as the recorder bar's face does). A window inside one that moves takes
// its pixels along, the copy among them (a window manager may move a client within its frame just
// after showing it): where it shows the copy as it lay where it was last known rather than where
// it lies, that is its copy. Where nothing says (the window moved or got another picture before
// it was looked at), a window manager's frame is painted (it paints its decorations as it maps
// it), and anywhere else what the window showed when first looked at stands for its copy.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

class UnpaintedWindows {
public:
    // `requests`: the connection's request numbers, widened by its owner too.
    UnpaintedWindows(xcb_connection_t* connection, xcb::RequestNumbers& requests, xcb_window_t root,
                     const PixelRect& area);
    ~UnpaintedWindows();
    UnpaintedWindows(const UnpaintedWindows&) = delete;
    UnpaintedWindows& operator=(const UnpaintedWindows&) = delete;

    // The screen changed within `rect` (root pixels), reported after the request numbered
    // `request` (widened): in the order the server reported it, among the notifications.
    void screenChanged(const PixelRect& rect, std::uint64_t request);
    // Keeps the screen within `hidden`: each place (overlapping rectangles joined) is copied when
    // it changed there since its last copy, or is new; what lies outside them is let go. Only
    // requests the server carries out by itself; the copies' numbers say which notifications came
    // before them. After the windows that got a new picture were begun (beginNew).
    void keepScreen(const std::vector<PixelRect>& hidden);

    // `window` got a new picture (mapped or resized), reported after the request numbered
    // `request`; `moved`: it may have moved since, before it was looked at.
    void newPicture(xcb_window_t window, std::uint64_t request, bool moved = false);
    // A top-level window over the area, as the screen shows it.
    struct OnScreen {
        xcb_window_t window = 0;
        PixelRect frame;  // its outer frame, root pixels
        int border = 0;
        bool keptOut = false;
        int depth = 24;
        double opacity = 1;  // the opacity a compositing manager draws it at
        // A kept-out one: its frame with the room where a compositing manager draws its shadow.
        PixelRect shadowed;
    };
    // How the screen showed the windows over the area when the new pictures were copied.
    struct Screen {
        std::vector<OnScreen> windows;  // bottom to top
        // A compositing manager draws the windows (blended by their opacity, a 32-bit one by its
        // alpha too); else the server shows their pixels as they are.
        bool compositing = false;
        // Where it may still draw one of ours that went (fading it out).
        std::vector<PixelRect> fading;
    };
    // Begins following the windows that got a new picture since the last call, `frame` each
    // window's outer frame (root pixels) when it is recorded, where they lie within `hidden`.
    template <class FrameOf>
    void beginNew(const FrameOf& frame, const std::vector<PixelRect>& hidden, const Screen& screen) {
        for (auto& [window, news] : new_)
            if (const std::optional<PixelRect> outer = frame(window))
                begin(window, news, *outer, hidden, screen);
        new_.clear();
    }
    // Whether beginning the windows that got a new picture (beginNew) would look at pixels: one of
    // them is recorded (`frame`) and lies within `hidden`.
    bool awaitsLook(const std::function<std::optional<PixelRect>(xcb_window_t)>& frame,
                    const std::vector<PixelRect>& hidden) const;
    // The window was unmapped, destroyed or moved into another window.
    void forget(xcb_window_t window);
    // `window` was moved into `parent`, a child of the root, at (`x`, `y`) of it (from the inside
    // of its border), as a window manager moves a client into its frame.
    void movedInto(xcb_window_t window, xcb_window_t parent, int x, int y);
    // The window was destroyed.
    void destroyed(xcb_window_t window);

    bool holdsCopy(xcb_window_t window) const { return windows_.count(window) != 0; }
    // Whether `window` got a new picture not begun yet.
    bool isNew(xcb_window_t window) const { return new_.count(window) != 0; }
    // The bounds of what `window` may still show of its copy, one per hidden place it lies in,
    // from the outside of its border.
    std::vector<PixelRect> unpaintedPlaces(xcb_window_t window) const;
    // Looks at what `window` (`depth` bits) shows now in `pixmap`, its picture: where it is
    // unpainted, from the outside of its border.
    std::vector<PixelRect> lookAt(xcb_window_t window, xcb_pixmap_t pixmap, int depth);

private:
    // Where a notification lies among our requests and the other notifications: after the request
    // numbered `request` (widened), the `order`th notification handed over.
    struct Moment {
        std::uint64_t request = 0;
        std::uint64_t order = 0;
    };
    // A place of the screen, kept as it showed when the copy numbered `copiedAt` was made.
    struct Kept {
        PixelRect rect;  // root pixels
        xcb_pixmap_t pixmap = 0;
        std::uint64_t copiedAt = 0;
    };
    struct New {
        bool knownScreen = true;  // the kept places show what the window copied, but where the
                                  // screen changed between the two
        Moment at;                // the new picture
    };
    // Where the screen changed, between two moments (changes far apart in time are joined).
    struct Change {
        PixelRect rect;
        Moment first, last;
    };
    // What a window may still show of its copy within one hidden place.
    struct Part {
        PixelRect box;                      // from the outside of its border
        std::vector<std::uint32_t> pixels;  // per pixel of `box`: what the copy held (0xRRGGBB), kOpen
                                            // while not found painted
        PixelRect unpainted;                // bounds of the pixels not painted, as `box`
    };
    static constexpr std::uint32_t kOpen = 0x01000000;
    // How a pixel's copy is known: not followed (nothing of ours showed there); for sure; likely
    // (the screen changed there, and the window shows something between what it showed before and
    // what it shows now); unlikely (something else); not; not, but the window shows what the
    // kept-out window that lay on top there could have given it; not, and it shows what that one
    // could not have given it (the kept-out window's pixel stands for the copy).
    enum Known : std::uint8_t { notFollowed, sure, likely, unlikely, unknown, asKeptOut, unlikeKeptOut };
    // A window directly inside a top-level one: where it lies from the inside of the top-level's
    // border, and its outer size.
    struct Inside {
        xcb_window_t window = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The windows directly inside a top-level window, bottom to top, and the top-level's border.
    struct Children {
        int border = 0;
        std::vector<Inside> windows;
    };

    void begin(xcb_window_t window, const New& news, const PixelRect& outer,
               const std::vector<PixelRect>& hidden, const Screen& screen);
    // What `window` (whose outer frame is `outer`) copied within `box` where ours showed in it,
    // as `Part::pixels`; `children`: the windows inside it, read when first needed.
    std::vector<std::uint32_t> copyWithin(xcb_window_t window, const New& news, const PixelRect& outer,
                                          const PixelRect& box, const Screen& screen,
                                          std::optional<Children>& children);
    // How ours showed at a pixel on the screen a window copied: strongly (the copy there is ours),
    // faintly (a little of ours over what lay beneath: a translucent edge, a shadow, a place where
    // the manager may still draw one that went), or not at all.
    enum class Shown : std::uint8_t { none, faintly, strongly };
    // Per pixel of `box`: how ours showed there on the screen `window` copied (a kept-out window
    // the top-most of the others over it, where its shape and alpha show it, or its shadow's room).
    std::vector<Shown> oursShown(xcb_window_t window, const PixelRect& box, const Screen& screen) const;
    // Where a kept-out window was the top-most of the others over `window`'s place within `box`,
    // what the screen showed of it there bounds what `window` copied: the pixels whose copy is
    // not known (`known`) are marked by whether `window` shows (`shows`, per pixel of `box`)
    // what it could have given. `keptScreen`: the screen kept when the server was last held, before
    // the new picture (kOpen where none was kept), which tells whether the manager drew it whole.
    void compareWithKeptOut(xcb_window_t window, const PixelRect& box, const Screen& screen,
                            const std::vector<std::uint32_t>& shows,
                            const std::vector<std::uint32_t>& keptScreen, std::vector<std::uint32_t>& copy,
                            std::vector<Known>& known) const;
    // Judges the stretches of pixels of `box` whose copy is not known for sure: painted (no
    // longer followed) or showing their copy, which is then what they show now (`shows`).
    // `windowAt`: which window inside `window` shows at each pixel (whichInside); `ours`: how ours
    // showed there (oursShown).
    void judgeStretches(xcb_window_t window, const PixelRect& box, const Children& children,
                        const std::vector<std::uint16_t>& windowAt, const std::vector<Shown>& ours,
                        const std::vector<std::uint32_t>& shows, std::vector<std::uint32_t>& copy,
                        std::vector<Known>& known) const;
    Children windowsInside(xcb_window_t window);
    // Per pixel of `box` (root pixels): which of `children` of the window whose outer frame is
    // `outer` shows there, numbered from 1 bottom to top; 0 for none.
    static std::vector<std::uint16_t> whichInside(const Children& children, const PixelRect& outer,
                                                  const PixelRect& box);
    // A window inside `window` (whose outer frame is `outer`) that moved since its place was last
    // known took its pixels along, the copy among them: where it shows the copy as it lay before
    // rather than where it lies now, that is its copy. `copy` and `known` as copyWithin makes them
    // for `box`; `showsNow`: what the window shows there now, read when asked (none when it cannot be).
    using ShowsNow = std::function<const std::vector<std::uint32_t>*()>;
    void followMovesInside(xcb_window_t window, const PixelRect& outer, const PixelRect& box,
                           const Children& children, const ShowsNow& showsNow,
                           std::vector<std::uint32_t>& copy, std::vector<Known>& known) const;
    void release();
    // Where the screen changed within `rect` between the new picture `news` and the copy of `kept`.
    std::vector<PixelRect> changedBetween(const New& news, const Kept& kept, const PixelRect& rect) const;
    // Whether the screen changed within `kept`'s place since its copy, as far as told.
    bool changedSince(const Kept& kept) const;
    // Lets go of the changes no kept place and no new picture can need.
    void forgetOldChanges();
    Moment moment(std::uint64_t request) { return {request, ++order_}; }

    xcb_connection_t* c_;
    xcb::RequestNumbers& requests_;
    xcb_window_t root_;
    PixelRect area_;
    int depth_ = 0;  // the screen's
    xcb_gcontext_t gc_ = 0;
    std::vector<Kept> kept_;
    std::vector<Change> changes_;  // oldest first
    std::uint64_t order_ = 0;      // notifications handed over
    std::unordered_map<xcb_window_t, New> new_;
    std::unordered_map<xcb_window_t, std::vector<Part>> windows_;
    // The windows inside the top-level ones where they lay when last known (moved into one, or
    // seen when it was last looked at), while some moved into it: a window manager's frames.
    std::unordered_map<xcb_window_t, std::vector<Inside>> inside_;
    // The windows moved into each of those: the window manager's clients; the others inside a
    // frame are its decorations.
    std::unordered_map<xcb_window_t, std::vector<xcb_window_t>> clients_;
};

}  // namespace vistrel::platform
