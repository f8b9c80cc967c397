#pragma once

// The picture of a display area that leaves windows out (for the X11 layer's own sources only):
// the screen, and over each kept-out window what lies beneath it, drawn in one step while the
// server is held. docs/ARCHITECTURE.md ("What a picture is made of") tells why it is right.
//
// The owner (the screen stream) reads the connection's events and hands those it does not take
// itself to handleEvent, the root's damage to rootDamaged; once a tick it asks whether the
// picture changed and has the screen kept (keepScreen); to take a picture it asks the compositing
// manager to catch up (awaitManager), reads the events up to now and has the picture prepared
// (prepare: every question to the server and every look at pixels); then it grabs the server,
// reads the events up to the grab (one round trip), has the preparation brought up to them
// without a question (updateWhileHeld; where that cannot be done, it lets the server go and
// prepares again), has the server draw the picture into its target (draw) and lets it go.

#include <xcb/render.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/x11/DesktopBackground.h"
#include "core/platform/x11/ManagerSync.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/WindowPicture.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

class KeptOutComposition {
public:
    // The owner's buffers, for the look at the screen at the start: `readScreen` reads the area
    // as the screen shows it into a free buffer and gives its index (none when no buffer is free
    // or the read failed), `pixels` its BGRX pixels, `release` hands it back.
    struct ScreenReads {
        std::function<std::optional<int>()> readScreen;
        std::function<const std::uint8_t*(int)> pixels;
        std::function<void(int)> release;
    };
    // `formatOf`: the RENDER format of a visual. `requests`: the connection's request numbers,
    // widened by the owner too.
    KeptOutComposition(xcb_connection_t* connection, const xcb_screen_t* screen,
                       xcb::RequestNumbers& requests, const PixelRect& area,
                       TopLevelScene::Exclusion exclusion,
                       std::function<xcb_render_pictformat_t(xcb_visualid_t)> formatOf, ScreenReads reads);
    ~KeptOutComposition();
    KeptOutComposition(const KeptOutComposition&) = delete;
    KeptOutComposition& operator=(const KeptOutComposition&) = delete;

    // What an event meant: whether it changed what the screen shows outside the hidden places,
    // and the server's time of a change of a recorded window beneath them.
    struct Heard {
        bool shownScreenChanged = false;
        std::optional<std::uint32_t> changeTime;
    };
    // `request`: the number of the last request the server had handled when it sent `event`.
    Heard handleEvent(const xcb_generic_event_t* event, std::uint64_t request);
    // The root was damaged within `rect` (root pixels, within the area), reported after the
    // request numbered `request`: whether that changed what the screen shows outside the hidden
    // places (the kept-out windows' repaints, and the manager's drawing of the sync pixel, do not).
    bool rootDamaged(const PixelRect& rect, std::uint64_t request);
    // After the tick's events: whether the picture changed (`shownScreenChanged`: the screen did
    // outside the hidden places), beneath the hidden places too: a recorded window there drew,
    // appeared, went, moved or restacked, a kept-out window came or went, a place settled.
    bool changed(bool shownScreenChanged);
    // After the picture's changes were asked (changed): keeps the screen within the hidden
    // places, to know what a window mapped there copies (copies the server makes by itself).
    void keepScreen() { scene_->keepScreen(); }

    // Whether a picture may be composed now: `ready` once the compositing manager has drawn every
    // change the picture composes beneath kept-out windows; when it has not by `until` (monotonic
    // nanoseconds), `waits` while the change is new (the picture waits for the next tick), then
    // `ahead` (the picture shows beneath them the windows as the server has them, a moment ahead
    // of the screen beside: they keep changing); `starting` while the first picture waits for
    // the manager to catch up with what the server did before (half a second at most), or for
    // the wallpaper a shell draws from its settings to be painted (its picture decoded). Reads
    // the connection's events meanwhile through `readEvents` (the owner's; how many came).
    enum class Readiness { ready, waits, ahead, starting };
    Readiness awaitManager(std::int64_t until, const std::function<int()>& readEvents);
    // After the events up to now were handed over: prepares the picture, the scene brought up to
    // date, each recorded window beneath the hidden places named, shaped and looked at for copies
    // of ours, the desktop's background looked at, and the opacity a compositing manager shows a
    // window at that it may be fading measured beside them. False when nothing is hidden: the
    // screen itself is the picture (the screen is kept then too). `target` and `targetPicture`
    // (those draw takes) are drawn into and read meanwhile.
    bool prepare(xcb_pixmap_t target, xcb_render_picture_t targetPicture);
    // While the server is held, after the events up to the grab were handed over: brings the
    // prepared picture up to them without asking the server anything (recorded windows moved,
    // restacked, gone; one that came beneath the hidden places named and shaped). False when that
    // cannot be done: a window appeared or changed in a way only a question tells, a kept-out one
    // among them, or a recorded window whose pixels are to be looked at (it may show a copy of
    // ours) got a new picture there. On the `lastTry` such a recorded window is left out beneath
    // ours for this picture instead (what lies beneath it shows there).
    bool updateWhileHeld(bool lastTry);
    // While the server is held, only requests it carries out by itself, none answered: draws the
    // prepared picture into `target` (a pixmap of the area's size, `targetPicture` its RENDER
    // picture) and keeps the screen within the hidden places.
    void draw(xcb_pixmap_t target, xcb_render_picture_t targetPicture);

private:
    // A recorded window drawn beneath the hidden places, prepared for the hold.
    struct PreparedWindow {
        TopLevel top;  // as it was prepared
        std::unique_ptr<NamedPixmap> pixmap;
        xcb_xfixes_region_t shape = XCB_NONE;
        xcb_render_pictformat_t format = 0;
        WindowDrawing drawing;
    };
    // A recorded window a compositing manager may be fading in or out (it appeared, its opacity
    // changed, or it left): the pictures show it beneath the hidden places at the opacity the
    // screen shows it at beside them, as last measured there (see measureFades).
    struct Fade {
        xcb_window_t window = 0;
        std::int64_t since = 0;       // monotonic nanoseconds
        std::optional<double> shown;  // the opacity measured last
    };
    // A recorded window that left (unmapped, closed, gone from the area) while a manager runs,
    // its last picture still named: drawn while the screen beside the hidden places still shows
    // it, right above the windows that lay beneath it.
    struct Leaving {
        PreparedWindow window;
        std::vector<xcb_window_t> below;
        Fade fade;
    };
    void releasePrepared();
    void release(const PreparedWindow& window);
    // Takes the windows of a picture prepared or drawn before: those the scene no longer has
    // leave (while a manager runs), the others are let go.
    void takeBack(std::vector<PreparedWindow> windows);
    // Follows which recorded windows appeared or changed their opacity since the last picture.
    void followAppearances();
    Fade* fadeOf(xcb_window_t window);
    // The drawing's opacity as the manager shows the window now, while it may be fading.
    void applyFade(WindowDrawing& drawing, xcb_window_t window);
    // Where the screen shows `top` just beside the hidden places, none of the windows that lie
    // above it (not among `below`, when given) over it (root pixels).
    std::vector<PixelRect> beside(const TopLevel& top, const std::vector<xcb_window_t>* below) const;
    // Measures the opacity the manager shows each fading window at (prepare).
    void measureFades(xcb_pixmap_t target, xcb_render_picture_t targetPicture);
    // The reads a window's opacity is measured by, `ring` beside the hidden places: the screen,
    // and drawn into the target there what lies beneath it (`beneath`) and it over that whole.
    struct Reading {
        std::vector<xcb_rectangle_t> rects;
        std::vector<xcb_get_image_cookie_t> shown, under, whole;
    };
    Reading read(const PreparedWindow& window, const std::vector<const PreparedWindow*>& beneath,
                 const std::vector<PixelRect>& ring, xcb_pixmap_t target, xcb_render_picture_t targetPicture);
    // The opacity the answers to `reading` tell; none where they cannot.
    std::optional<double> opacityOf(const Reading& reading);
    void compositorChanged(bool running);
    // Brings the scene up to the notifications read; true when what the recording shows changed
    // with it. A change that reached the hidden places waits for the manager to draw it.
    bool refreshScene();
    // The same, and asks the manager to catch up where a change waits for it.
    bool followScene();
    void askManagerToCatchUp();
    void managerCaughtUp(std::int64_t askedAt);
    // A change at `time` that pictures compose from the server's windows while the screen beside
    // shows it once the manager has drawn it.
    void awaitChange(std::int64_t time);
    bool managerHasDrawn() const { return !compositor_ || caughtUpTo_ >= awaitedChange_; }
    bool waitForManager(std::int64_t until, const std::function<int()>& readEvents);
    // The look at the screen at the start under a manager (see TopLevelScene::startLookedAt).
    bool firstLookAtStart();
    bool lookAtStart();
    // Looks at the desktop's background again where something said it may have changed.
    void refreshBackground();
    bool touchesShownScreen(const PixelRect& rect);
    // The recorded window `top` as the picture draws it within `hidden`: its pixmap named, its
    // shape, without where it still shows a copy of ours or an edge the manager leaves undrawn.
    std::optional<PreparedWindow> prepareWindow(const TopLevel& top, const std::vector<PixelRect>& hidden);
    // The same while the server is held, for a window that holds no copy of ours: named without a
    // question.
    PreparedWindow prepareHeld(const TopLevel& top) const;
    // The part of the drawing that follows from where `top` lies.
    void place(WindowDrawing& drawing, const TopLevel& top) const;
    // The edges of `top`'s frame the manager leaves undrawn, as rectangles of the root.
    std::vector<PixelRect> undrawnEdges(const TopLevel& top) const;
    std::vector<xcb_rectangle_t> inTarget(const std::vector<PixelRect>& rects) const;

    xcb_connection_t* c_;
    const xcb_screen_t* screen_;
    xcb::RequestNumbers& requests_;
    PixelRect area_;
    std::function<xcb_render_pictformat_t(xcb_visualid_t)> formatOf_;
    ScreenReads reads_;
    std::unique_ptr<DesktopBackground> background_;
    std::unique_ptr<ManagerSync> sync_;
    std::unique_ptr<TopLevelScene> scene_;
    xcb_xfixes_region_t hiddenRegion_ = 0;
    xcb_gcontext_t screenCopy_ = 0;  // copies the screen as it shows, the windows over the root included
    xcb_atom_t compositorSelection_ = XCB_ATOM_NONE;
    std::uint8_t selectionNotify_ = 0;
    bool compositor_ = false;         // a compositing manager draws the screen
    std::int64_t caughtUpTo_ = 0;     // the manager has drawn everything the server did until then
    std::int64_t awaitedChange_ = 0;  // the last change pictures compose that it must draw first
    std::int64_t awaitedSince_ = 0;   // since when a change it has not drawn is awaited
    std::int64_t answeredAt_ = 0;     // when it last answered a question
    std::int64_t heldSince_ = 0;      // since when pictures wait for it (0: the last one waited for none)
    std::vector<PixelRect> pictureHidden_;     // the hidden places of the last picture
    std::vector<PixelRect> preparedHidden_;    // those of the picture prepared
    std::vector<PreparedWindow> prepared_;     // its recorded windows, bottom to top
    std::vector<PreparedWindow> drawn_;        // those of the last picture, still named
    std::vector<Fade> fades_;
    std::vector<Leaving> leaving_;
    // The recorded windows over the area at the last picture, with their opacity.
    std::vector<std::pair<xcb_window_t, std::uint32_t>> seen_;
    bool seenBefore_ = false;                  // a picture was prepared before
    std::optional<std::pair<int, int>> bare_;  // where the desktop's background shows, last looked at
    // The screen read once the manager caught up with the start, until it is looked at again.
    struct StartLook {
        int buffer = 0;           // the owner's buffer holding it
        std::int64_t readAt = 0;  // monotonic nanoseconds
    };
    std::optional<StartLook> startLook_;
};

}  // namespace vistrel::platform
