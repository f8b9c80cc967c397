#include "core/platform/x11/KeptOutComposition.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/WindowPicture.h"

namespace vistrel::platform {
namespace {

// How far around a window a compositing manager may draw (xcompmgr's and picom's shadows reach
// 15 pixels left and above it and 21 right and below).
constexpr int kManagerMargin = 32;
// How long the screen is watched at the start, once a compositing manager has caught up, for the
// places where it still draws: one that fades draws a step of every fade every 10-20 ms (up to 40
// on a busy machine).
constexpr std::int64_t kStartWatch = 50'000'000;
// How long a manager that answers nothing holds the first picture, and then has the whole area
// composed until it answers (it may hang, or get no processor on a busy machine).
constexpr std::int64_t kDrawLimit = 500'000'000;
// How long pictures wait for a manager that draws, but has not yet drawn the windows beneath
// kept-out ones as the server has them (they keep changing: a window dragged or resized there);
// after that each picture is taken with them as the server has them, a moment ahead of the screen
// beside. Beside a tick of its own, a picture is held at most this much longer than the screen
// stood still.
constexpr std::int64_t kAheadAfter = 70'000'000;

// Where two pictures (`width` × `height` BGRX pixels, the fourth byte aside) of the area whose top
// left is (`x`, `y`) differ, as rectangles of root pixels: 16 × 16 tiles, those side by side
// joined, and a run of them joined with the same run of the row above.
std::vector<PixelRect> differences(const std::uint8_t* a, const std::uint8_t* b, int width, int height, int x,
                                   int y) {
    constexpr int kTile = 16;
    const int columns = (width + kTile - 1) / kTile;
    const auto rgb = [](const std::uint8_t* pixel) {
        std::uint32_t value;
        std::memcpy(&value, pixel, sizeof value);
        return value & 0x00ffffff;
    };
    std::vector<PixelRect> result;
    std::vector<char> changed(static_cast<std::size_t>(columns));
    std::vector<std::size_t> above, runs;  // the runs of the row above and of this one, in `result`
    for (int top = 0; top < height; top += kTile) {
        const int rows = std::min(kTile, height - top);
        std::fill(changed.begin(), changed.end(), 0);
        for (int row = top; row < top + rows; ++row) {
            const std::size_t offset = static_cast<std::size_t>(row) * width * 4;
            if (std::memcmp(a + offset, b + offset, static_cast<std::size_t>(width) * 4) == 0) continue;
            for (int column = 0; column < width; ++column)
                if (rgb(a + offset + column * 4) != rgb(b + offset + column * 4)) changed[column / kTile] = 1;
        }
        runs.clear();
        for (int column = 0; column < columns;) {
            if (!changed[column]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns && changed[end]) ++end;
            const PixelRect run{x + column * kTile, y + top, std::min(end * kTile, width) - column * kTile,
                                rows};
            const auto joined = std::find_if(above.begin(), above.end(), [&](std::size_t i) {
                return result[i].x == run.x && result[i].width == run.width;
            });
            if (joined != above.end()) {
                result[*joined].height += rows;
                runs.push_back(*joined);
            } else {
                runs.push_back(result.size());
                result.push_back(run);
            }
            column = end;
        }
        std::swap(above, runs);
    }
    return result;
}

}  // namespace

KeptOutComposition::KeptOutComposition(xcb_connection_t* connection, const xcb_screen_t* screen,
                                       xcb::RequestNumbers& requests, const PixelRect& area,
                                       TopLevelScene::Exclusion exclusion,
                                       std::function<xcb_render_pictformat_t(xcb_visualid_t)> formatOf,
                                       ScreenReads reads)
    : c_(connection),
      screen_(screen),
      requests_(requests),
      area_(area),
      formatOf_(std::move(formatOf)),
      reads_(std::move(reads)) {
    background_ = std::make_unique<DesktopBackground>(c_, screen_, formatOf_(screen_->root_visual), area_);
    sync_ = std::make_unique<ManagerSync>(c_, requests_, screen_, area_);
    exclusion.ownWindows = {background_->probeWindow(), sync_->window()};
    // Before the first look at the manager, so that none that starts after it goes unnoticed.
    compositorSelection_ = xcb::internAtom(c_, "_NET_WM_CM_S0");
    xcb_xfixes_select_selection_input(c_, screen_->root, compositorSelection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    selectionNotify_ = static_cast<std::uint8_t>(xcb_get_extension_data(c_, &xcb_xfixes_id)->first_event +
                                                 XCB_XFIXES_SELECTION_NOTIFY);
    // The root's property changes tell when a wallpaper is set.
    scene_ = std::make_unique<TopLevelScene>(c_, requests_, screen_->root, area_, std::move(exclusion),
                                             XCB_EVENT_MASK_PROPERTY_CHANGE);
    auto owner = xcb::take(
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, compositorSelection_), nullptr));
    compositorChanged(owner && owner->owner != XCB_WINDOW_NONE);
    // The screen shows what the server did before the start once the manager has drawn it: the
    // first picture waits for that, not to compose the whole area without its effects.
    const std::int64_t now = monotonicNanos();
    if (scene_->waitsForManager(now)) awaitChange(now);
    hiddenRegion_ = xcb_generate_id(c_);
    xcb_xfixes_create_region(c_, hiddenRegion_, 0, nullptr);
    screenCopy_ = xcb_generate_id(c_);
    const std::uint32_t copyValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c_, screenCopy_, screen_->root, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                  copyValues);
}

KeptOutComposition::~KeptOutComposition() {
    if (startLook_) reads_.release(startLook_->buffer);
    releasePrepared();
    scene_.reset();
    sync_.reset();
    background_.reset();
    if (xcb_connection_has_error(c_)) return;
    xcb_xfixes_destroy_region(c_, hiddenRegion_);
    xcb_free_gc(c_, screenCopy_);
}

void KeptOutComposition::compositorChanged(bool running) {
    compositor_ = running;
    scene_->setCompositing(running, running ? kManagerMargin : 0);
    sync_->setRunning(running);
    background_->invalidate();
}

KeptOutComposition::Heard KeptOutComposition::handleEvent(const xcb_generic_event_t* event,
                                                          std::uint64_t request) {
    Heard heard;
    if ((event->response_type & 0x7f) == selectionNotify_) {
        // A compositing manager started or ended: the pictures are made the other way.
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        compositorChanged(notify->owner != XCB_WINDOW_NONE);
        heard.shownScreenChanged = true;
        return heard;
    }
    if (background_->handleEvent(event)) heard.shownScreenChanged = true;
    heard.changeTime = scene_->handleEvent(event, request);
    return heard;
}

bool KeptOutComposition::rootDamaged(const PixelRect& rect, std::uint64_t request) {
    if (compositor_) {
        if (const std::int64_t askedAt = sync_->damaged(rect, request, monotonicNanos()))
            managerCaughtUp(askedAt);
        if (sync_->isPixel(rect)) return false;  // the sync pixel alone: it shows nothing
    }
    scene_->screenRepainted(rect, request);
    if (bare_ && intersects(rect, {bare_->first, bare_->second, 1, 1})) background_->invalidate();
    return touchesShownScreen(rect);
}

bool KeptOutComposition::touchesShownScreen(const PixelRect& rect) {
    const PixelRect within = intersection(area_, rect);
    if (within.width <= 0) return false;
    const std::vector<PixelRect> hidden = scene_->hidden();
    return std::none_of(hidden.begin(), hidden.end(),
                        [&](const PixelRect& place) { return contains(place, within); });
}

bool KeptOutComposition::changed(bool shownScreenChanged) {
    // The desktop's settings changed, or its picture is ready: beneath ours too.
    if (background_->changedOutsideServer()) shownScreenChanged = true;
    const bool sceneChanged = followScene();
    const std::vector<PixelRect> hidden = scene_->hidden();
    // A place that settled shows the screen from now on, with what the manager draws there; the
    // start's place settles as a picture is taken.
    const bool settled = hidden != pictureHidden_ || scene_->startAwaitsLook();
    if (hidden.empty()) return sceneChanged || shownScreenChanged || settled;
    if (sceneChanged) {
        scene_->dropDamage();
        return true;
    }
    return scene_->recordedWindowsChanged(hidden) || shownScreenChanged || settled;
}

bool KeptOutComposition::refreshScene() {
    const bool changed = scene_->refresh();
    if (changed) background_->invalidate();
    if (changed && compositor_ && scene_->changeReachedHidden()) awaitChange(monotonicNanos());
    return changed;
}

bool KeptOutComposition::followScene() {
    const bool changed = refreshScene();
    askManagerToCatchUp();
    return changed;
}

// Asks the manager to draw the sync pixel again when a place waits for it to catch up and no
// question is on its way, or when a picture waits for it to draw a change that came after the
// last question. The pixel lies beneath a kept-out window where there is one, else at the area's
// top left beneath every window.
void KeptOutComposition::askManagerToCatchUp() {
    if (!compositor_) return;
    const std::int64_t now = monotonicNanos();
    if (const std::int64_t askedAt = sync_->answerUnrepeated(now)) managerCaughtUp(askedAt);
    const bool asked = sync_->asking(now) ? awaitedChange_ <= sync_->lastAskedAt()
                                          : !scene_->waitsForManager(now) && managerHasDrawn();
    if (asked) return;
    PixelRect pixel{area_.x, area_.y, 1, 1};
    xcb_window_t above = XCB_NONE;
    const std::vector<PixelRect> hidden = scene_->hidden();
    const auto inHidden = [&](const PixelRect& point) {
        return contains(area_, point) &&
               std::any_of(hidden.begin(), hidden.end(),
                           [&](const PixelRect& place) { return contains(place, point); });
    };
    for (const TopLevel& top : scene_->windows()) {
        const PixelRect frame = intersection(top.outerFrame(), area_);
        if (!top.excluded || frame.width <= 0) continue;
        above = top.window;
        pixel = {frame.x + frame.width / 2, frame.y + frame.height / 2, 1, 1};
        // A manager may leave what an opaque window covers unpainted: the pixel lies beside such a
        // window, in the room around it that is hidden too, where there is one.
        if (top.depth == 32) break;
        for (const PixelRect& beside :
             {PixelRect{frame.x - 1, pixel.y, 1, 1}, PixelRect{frame.x + frame.width, pixel.y, 1, 1},
              PixelRect{pixel.x, frame.y - 1, 1, 1}, PixelRect{pixel.x, frame.y + frame.height, 1, 1}})
            if (inHidden(beside)) {
                pixel = beside;
                break;
            }
        break;
    }
    sync_->ask(pixel, above, now);
}

void KeptOutComposition::managerCaughtUp(std::int64_t askedAt) {
    scene_->managerCaughtUp(askedAt);
    caughtUpTo_ = std::max(caughtUpTo_, askedAt);
    answeredAt_ = monotonicNanos();
}

void KeptOutComposition::awaitChange(std::int64_t time) {
    if (managerHasDrawn()) awaitedSince_ = time;
    awaitedChange_ = time;
}

// Whether the manager has drawn every change pictures compose, or has answered nothing for too
// long (the picture is then composed whole, from the server's windows, until it answers). Waits
// for it until `until`, following the scene meanwhile.
bool KeptOutComposition::waitForManager(std::int64_t until, const std::function<int()>& readEvents) {
    for (;;) {
        const std::int64_t now = monotonicNanos();
        if (managerHasDrawn()) return true;
        if (now - std::max(awaitedSince_, answeredAt_) >= kDrawLimit) {
            scene_->managerBehind();
            return true;
        }
        askManagerToCatchUp();
        xcb_flush(c_);
        if (now >= until) return false;
        if (readEvents() == 0) {  // none arrived meanwhile (with the replies read since)
            pollfd connection{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>((until - now + 999'999) / 1'000'000));
            readEvents();
        }
        followScene();
        if (xcb_connection_has_error(c_)) return false;
    }
}

KeptOutComposition::Readiness KeptOutComposition::awaitManager(std::int64_t until,
                                                               const std::function<int()>& readEvents) {
    if (!firstLookAtStart()) return Readiness::starting;
    if (!waitForManager(until, readEvents)) {
        // A manager that caught up with the beginning but is behind again with what came since
        // (windows that keep changing beneath ours) has the start looked at all the same.
        if (scene_->startToBeLookedAt() && !(scene_->startAwaitsLook() && lookAtStart()))
            return Readiness::starting;
        // From the change first awaited since the last picture the manager had drawn: a manager
        // that catches up between ticks, each time behind again by the next, holds no picture
        // longer than one that never does.
        if (!heldSince_) heldSince_ = awaitedSince_;
        return monotonicNanos() - heldSince_ >= kAheadAfter ? Readiness::ahead : Readiness::waits;
    }
    heldSince_ = 0;
    if (!lookAtStart()) return Readiness::starting;
    // The first picture beneath ours shows the shell's wallpaper as the screen does, not its
    // colours alone while its picture is decoded.
    if (!scene_->hidden().empty()) {
        refreshBackground();
        if (background_->awaitsPainting()) return Readiness::starting;
    }
    return Readiness::ready;
}

// The look's first read, once, while the start is to be looked at. False when no buffer is free
// or the read failed.
bool KeptOutComposition::firstLookAtStart() {
    if (startLook_ || !scene_->startToBeLookedAt()) return true;
    const std::optional<int> buffer = reads_.readScreen();
    if (!buffer) return false;
    startLook_ = StartLook{*buffer, monotonicNanos()};
    return true;
}

// At the start under a compositing manager: where it still draws (a window that closed just
// before, fading out) is not known from the server, whose windows may be gone. The screen is read
// as soon as the stream starts (firstLookAtStart), beside the wait for the manager to catch up,
// and again once it has caught up and kStartWatch has passed; where the two differ the manager
// still draws, or drew while catching up. A first read is let go when the start no longer waits
// for the look (the manager stopped meanwhile).
bool KeptOutComposition::lookAtStart() {
    if (!scene_->startAwaitsLook()) {
        if (startLook_ && !scene_->startToBeLookedAt()) {
            reads_.release(startLook_->buffer);
            startLook_.reset();
        }
        return true;
    }
    if (!firstLookAtStart()) return false;
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(startLook_->readAt + kStartWatch - monotonicNanos()));
    const std::optional<int> second = reads_.readScreen();
    if (!second) return false;
    scene_->startLookedAt(differences(reads_.pixels(startLook_->buffer), reads_.pixels(*second), area_.width,
                                      area_.height, area_.x, area_.y));
    reads_.release(*second);
    reads_.release(startLook_->buffer);
    startLook_.reset();
    return true;
}

std::vector<xcb_rectangle_t> KeptOutComposition::inTarget(const std::vector<PixelRect>& rects) const {
    std::vector<xcb_rectangle_t> result;
    for (const PixelRect& rect : rects)
        result.push_back({static_cast<std::int16_t>(rect.x - area_.x),
                          static_cast<std::int16_t>(rect.y - area_.y), static_cast<std::uint16_t>(rect.width),
                          static_cast<std::uint16_t>(rect.height)});
    return result;
}

bool KeptOutComposition::prepare() {
    releasePrepared();
    refreshScene();
    preparedHidden_ = scene_->hidden();
    if (preparedHidden_.empty()) {
        pictureHidden_ = preparedHidden_;
        scene_->keepScreen();
        return false;
    }
    refreshBackground();
    for (const TopLevel& top : scene_->windows())
        if (!top.excluded)
            if (std::optional<PreparedWindow> window = prepareWindow(top, preparedHidden_))
                prepared_.push_back(std::move(*window));
    return true;
}

void KeptOutComposition::refreshBackground() {
    if (bare_ != scene_->bareDesktopPoint()) {
        bare_ = scene_->bareDesktopPoint();
        background_->invalidate();
    }
    background_->refresh(bare_, compositor_);
}

void KeptOutComposition::place(WindowDrawing& drawing, const TopLevel& top) const {
    drawing.dx = top.x - area_.x;
    drawing.dy = top.y - area_.y;
    drawing.width = top.width + 2 * top.border;
    drawing.height = top.height + 2 * top.border;
    drawing.originX = drawing.dx + top.border;
    drawing.originY = drawing.dy + top.border;
    drawing.within = hiddenRegion_;
    if (compositor_ && top.opacity != TopLevel::kOpaque)
        drawing.opacity = static_cast<double>(top.opacity) / TopLevel::kOpaque;
    drawing.alpha = compositor_ && top.depth == 32;
}

std::vector<PixelRect> KeptOutComposition::undrawnEdges(const TopLevel& top) const {
    if (!compositor_ || top.undrawn == TopLevel::Edges{}) return {};
    const PixelRect frame = top.outerFrame();
    const TopLevel::Edges& edges = top.undrawn;
    std::vector<PixelRect> strips = {
        {frame.x, frame.y, edges.left, frame.height},
        {frame.x + frame.width - edges.right, frame.y, edges.right, frame.height},
        {frame.x, frame.y, frame.width, edges.top},
        {frame.x, frame.y + frame.height - edges.bottom, frame.width, edges.bottom}};
    std::erase_if(strips, [](const PixelRect& strip) { return strip.width <= 0 || strip.height <= 0; });
    return strips;
}

std::optional<KeptOutComposition::PreparedWindow> KeptOutComposition::prepareWindow(
    const TopLevel& top, const std::vector<PixelRect>& hidden) {
    const PixelRect frame = top.outerFrame();
    if (std::none_of(hidden.begin(), hidden.end(),
                     [&](const PixelRect& place) { return intersects(place, frame); }))
        return std::nullopt;
    PreparedWindow prepared;
    prepared.top = top;
    place(prepared.drawing, top);
    // The shape before the pixmap: a window whose pixmap could be named had its shape read too.
    prepared.shape = windowShape(c_, top.window, prepared.drawing.originX, prepared.drawing.originY);
    prepared.drawing.shape = prepared.shape;
    prepared.pixmap = std::make_unique<NamedPixmap>(c_, top.window);
    if (!*prepared.pixmap) {
        xcb_xfixes_destroy_region(c_, prepared.shape);
        return std::nullopt;
    }
    std::vector<PixelRect> cut = scene_->unpainted(top, prepared.pixmap->id());
    for (const PixelRect& strip : undrawnEdges(top)) cut.push_back(strip);
    prepared.drawing.cut = inTarget(cut);
    prepared.format = formatOf_(top.visual);
    return prepared;
}

KeptOutComposition::PreparedWindow KeptOutComposition::prepareHeld(const TopLevel& top) const {
    PreparedWindow prepared;
    prepared.top = top;
    place(prepared.drawing, top);
    prepared.shape = windowShape(c_, top.window, prepared.drawing.originX, prepared.drawing.originY);
    prepared.drawing.shape = prepared.shape;
    prepared.pixmap = std::make_unique<NamedPixmap>(c_, top.window, NamedPixmap::Unchecked{});
    prepared.drawing.cut = inTarget(undrawnEdges(top));
    prepared.format = formatOf_(top.visual);
    return prepared;
}

bool KeptOutComposition::updateWhileHeld(bool lastTry) {
    const std::optional<bool> changed = scene_->refreshWithoutAsking(lastTry);
    if (!changed) return false;
    if (*changed) {
        background_->invalidate();
        if (compositor_ && scene_->changeReachedHidden()) awaitChange(monotonicNanos());
    }
    const std::vector<PixelRect> hidden = scene_->hidden();
    std::vector<PreparedWindow> updated;
    for (const TopLevel& top : scene_->windows()) {
        const PixelRect frame = top.outerFrame();
        if (top.excluded || std::none_of(hidden.begin(), hidden.end(),
                                         [&](const PixelRect& place) { return intersects(place, frame); }))
            continue;
        // A new picture not looked at yet may show a copy of ours anywhere there: on the last try
        // the window is left out beneath ours for this picture, what lies beneath it showing.
        if (scene_->awaitsLook(top.window)) continue;
        const auto was = std::find_if(prepared_.begin(), prepared_.end(), [&](const PreparedWindow& window) {
            return window.pixmap && window.top.window == top.window;
        });
        // A window that only moved keeps its picture, and its copies of ours with it; one that
        // changed size got a new picture, which holds a copy of the screen there.
        if (was != prepared_.end() && was->top.width == top.width && was->top.height == top.height &&
            was->top.border == top.border) {
            PreparedWindow moved = std::move(*was);
            const int dx = top.x - moved.top.x, dy = top.y - moved.top.y;
            if (dx != 0 || dy != 0) {
                xcb_xfixes_translate_region(c_, moved.shape, static_cast<std::int16_t>(dx),
                                            static_cast<std::int16_t>(dy));
                for (xcb_rectangle_t& rect : moved.drawing.cut) {
                    rect.x = static_cast<std::int16_t>(rect.x + dx);
                    rect.y = static_cast<std::int16_t>(rect.y + dy);
                }
            }
            const std::vector<xcb_rectangle_t> cut = std::move(moved.drawing.cut);
            moved.drawing = {};
            place(moved.drawing, top);
            moved.drawing.shape = moved.shape;
            moved.drawing.cut = cut;
            moved.top = top;
            updated.push_back(std::move(moved));
            continue;
        }
        if (scene_->holdsCopy(top.window)) {
            if (lastTry) continue;
            for (const PreparedWindow& window : updated) release(window);
            return false;
        }
        updated.push_back(prepareHeld(top));
    }
    for (const PreparedWindow& window : prepared_)
        if (window.pixmap) release(window);
    prepared_ = std::move(updated);
    preparedHidden_ = hidden;
    return true;
}

void KeptOutComposition::release(const PreparedWindow& window) {
    if (!xcb_connection_has_error(c_)) xcb_xfixes_destroy_region(c_, window.shape);
}

void KeptOutComposition::releasePrepared() {
    for (const PreparedWindow& window : prepared_)
        if (window.pixmap) release(window);
    prepared_.clear();
}

// The screen, and within the hidden rectangles the desktop's background with the recorded
// windows over it, each clipped to its shape, without what it may still show of a copy of ours;
// at the opacity it asks the manager for, and a 32-bit window through its own alpha, as the
// managers draw them, while one runs (without one nothing draws either, and the screen shows the
// window opaque, a 32-bit one with its colours as they are).
void KeptOutComposition::draw(xcb_pixmap_t target, xcb_render_picture_t targetPicture) {
    const std::vector<PixelRect>& hidden = preparedHidden_;
    pictureHidden_ = hidden;
    if (hidden.size() != 1 || hidden[0] != area_)
        xcb_copy_area(c_, screen_->root, target, screenCopy_, static_cast<std::int16_t>(area_.x),
                      static_cast<std::int16_t>(area_.y), 0, 0, static_cast<std::uint16_t>(area_.width),
                      static_cast<std::uint16_t>(area_.height));
    const std::vector<xcb_rectangle_t> rects = inTarget(hidden);
    xcb_xfixes_set_region(c_, hiddenRegion_, static_cast<std::uint32_t>(rects.size()), rects.data());
    xcb_xfixes_set_picture_clip_region(c_, targetPicture, hiddenRegion_, 0, 0);
    PixelRect all;
    for (const PixelRect& place : hidden) all = bounds(all, place);
    background_->paint(targetPicture, area_.x, area_.y, all);
    for (const PreparedWindow& window : prepared_)
        drawWindowPicture(c_, targetPicture, XCB_NONE, window.pixmap->id(), window.format, window.drawing);
    xcb_xfixes_set_picture_clip_region(c_, targetPicture, XCB_NONE, 0, 0);
    scene_->keepScreen();
    releasePrepared();
}

}  // namespace vistrel::platform
