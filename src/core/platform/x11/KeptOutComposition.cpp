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
// How long a window that appeared, left or changed its opacity is followed as a manager may fade
// it (picom's and xcompmgr's fades take about 0.3 s, GNOME's and Cinnamon's animations less).
constexpr std::int64_t kFadeLimit = 2'000'000'000;
// How wide the strip beside the hidden places is where a fading window's opacity is measured.
constexpr int kBesideWidth = 4;
// How near an opacity measured is to another to count as the same (a fade's step is about 1/32).
constexpr double kOpacityNear = 1.0 / 64;

// The opacity α at which the screen shows a window over what lies beneath it, from pixels where
// it shows `shown` = α·`whole` + (1 − α)·`beneath` (BGRX each, `whole` the window drawn over
// what lies beneath at its full opacity): a least-squares fit over the colour channels where
// the window differs from what lies beneath, of those near the median of their ratios (pixels
// the manager draws otherwise, a shadow of another window, text drawn since, do not move it).
// None where too few differ.
std::optional<double> opacityShown(const std::vector<std::uint8_t>& shown,
                                   const std::vector<std::uint8_t>& beneath,
                                   const std::vector<std::uint8_t>& whole) {
    constexpr int kDiffers = 24;
    constexpr std::size_t kEnough = 12;
    constexpr double kAroundMedian = 0.15;
    std::vector<std::pair<double, double>> samples;  // shown − beneath, whole − beneath
    std::vector<double> ratios;
    for (std::size_t i = 0; i + 3 < shown.size(); i += 4)
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const int difference = whole[i + channel] - beneath[i + channel];
            if (std::abs(difference) < kDiffers) continue;
            const double seen = shown[i + channel] - beneath[i + channel];
            samples.emplace_back(seen, difference);
            ratios.push_back(seen / difference);
        }
    if (samples.size() < kEnough) return std::nullopt;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    const double median = *middle;
    double products = 0, squares = 0;
    for (const auto& [seen, difference] : samples) {
        if (std::abs(seen / difference - median) > kAroundMedian) continue;
        products += seen * difference;
        squares += difference * difference;
    }
    return std::clamp(squares > 0 ? products / squares : median, 0.0, 1.0);
}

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
    for (const PreparedWindow& window : drawn_) release(window);
    for (const Leaving& leaving : leaving_) release(leaving.window);
    scene_.reset();
    sync_.reset();
    background_.reset();
    if (xcb_connection_has_error(c_)) return;
    xcb_xfixes_destroy_region(c_, hiddenRegion_);
    xcb_free_gc(c_, screenCopy_);
}

void KeptOutComposition::compositorChanged(bool running) {
    compositor_ = running;
    if (!running) {
        fades_.clear();
        for (const Leaving& leaving : leaving_) release(leaving.window);
        leaving_.clear();
    }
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
    // While a manager fades a window beneath ours, every tick looks at the picture: the fade's
    // last steps may lie where the screen's changes are not seen (within the hidden places).
    const bool fading = !leaving_.empty() || std::any_of(fades_.begin(), fades_.end(), [](const Fade& fade) {
        return fade.shown.has_value();
    });
    return scene_->recordedWindowsChanged(hidden) || shownScreenChanged || settled || fading;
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

bool KeptOutComposition::prepare(xcb_pixmap_t target, xcb_render_picture_t targetPicture) {
    refreshScene();
    takeBack(std::exchange(drawn_, {}));
    takeBack(std::exchange(prepared_, {}));  // prepared before in this tick
    followAppearances();
    preparedHidden_ = scene_->hidden();
    if (preparedHidden_.empty()) {
        pictureHidden_ = preparedHidden_;
        scene_->keepScreen();
        for (const Leaving& leaving : leaving_) release(leaving.window);
        leaving_.clear();
        return false;
    }
    refreshBackground();
    for (const TopLevel& top : scene_->windows())
        if (!top.excluded)
            if (std::optional<PreparedWindow> window = prepareWindow(top, preparedHidden_))
                prepared_.push_back(std::move(*window));
    measureFades(target, targetPicture);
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

void KeptOutComposition::takeBack(std::vector<PreparedWindow> windows) {
    const std::vector<TopLevel>& scene = scene_->windows();
    std::vector<xcb_window_t> below;
    for (PreparedWindow& window : windows) {
        if (!window.pixmap) continue;  // moved into a picture prepared since
        const xcb_window_t id = window.top.window;
        const bool stays = std::any_of(scene.begin(), scene.end(), [&](const TopLevel& top) {
            return top.window == id && !top.excluded;
        });
        // One whose picture held a copy of ours (parts of it cut) is not drawn from it again.
        const bool heldCopy =
            scene_->holdsCopy(id) || window.drawing.cut.size() != undrawnEdges(window.top).size();
        if (compositor_ && !stays && !heldCopy && *window.pixmap) {
            // The screen beside shows it fading out from what it showed last.
            const double shown = window.drawing.opacity.value_or(1.0);
            leaving_.push_back({std::move(window), below, Fade{id, monotonicNanos(), shown}});
        } else {
            release(window);
        }
        below.push_back(id);
    }
}

KeptOutComposition::Fade* KeptOutComposition::fadeOf(xcb_window_t window) {
    const auto found =
        std::find_if(fades_.begin(), fades_.end(), [&](const Fade& fade) { return fade.window == window; });
    return found == fades_.end() ? nullptr : &*found;
}

void KeptOutComposition::followAppearances() {
    const std::int64_t now = monotonicNanos();
    std::vector<std::pair<xcb_window_t, std::uint32_t>> seen;
    for (const TopLevel& top : scene_->windows()) {
        if (top.excluded) continue;
        seen.emplace_back(top.window, top.opacity);
        // One that came back while it faded out is followed as it appears again.
        std::erase_if(leaving_, [&](const Leaving& leaving) {
            if (leaving.window.top.window != top.window) return false;
            release(leaving.window);
            return true;
        });
        const auto was = std::find_if(seen_.begin(), seen_.end(),
                                      [&](const auto& window) { return window.first == top.window; });
        // The windows there at the first picture are shown as the screen showed them from before.
        if (!compositor_ || !seenBefore_ || (was != seen_.end() && was->second == top.opacity)) continue;
        if (Fade* fade = fadeOf(top.window))
            fade->since = now;
        else
            fades_.push_back({top.window, now, std::nullopt});
    }
    seen_ = std::move(seen);
    seenBefore_ = true;
    std::erase_if(fades_, [&](const Fade& fade) {
        return now - fade.since >= kFadeLimit ||
               std::none_of(seen_.begin(), seen_.end(),
                            [&](const auto& window) { return window.first == fade.window; });
    });
}

void KeptOutComposition::applyFade(WindowDrawing& drawing, xcb_window_t window) {
    const Fade* fade = fadeOf(window);
    if (!fade || !fade->shown) return;
    drawing.opacity = *fade->shown >= 1 - kOpacityNear / 8 ? std::nullopt : fade->shown;
}

std::vector<PixelRect> KeptOutComposition::beside(const TopLevel& top,
                                                  const std::vector<xcb_window_t>* below) const {
    const PixelRect frame = intersection(top.outerFrame(), area_);
    std::vector<PixelRect> strip;
    for (const PixelRect& place : preparedHidden_)
        for (const PixelRect& band :
             subtract(intersection({place.x - kBesideWidth, place.y - kBesideWidth,
                                    place.width + 2 * kBesideWidth, place.height + 2 * kBesideWidth},
                                   frame),
                      place))
            strip.push_back(band);
    // Not within another hidden place, nor where a window above it (with the room where the
    // manager draws its shadow) or an edge of its own the manager leaves undrawn lies.
    std::vector<PixelRect> cuts = preparedHidden_;
    bool above = false;
    for (const TopLevel& other : scene_->windows()) {
        if (other.window == top.window) {
            above = true;
            continue;
        }
        if (other.excluded) continue;
        if (below ? std::find(below->begin(), below->end(), other.window) == below->end() : above) {
            const PixelRect outer = other.outerFrame();
            cuts.push_back({outer.x - kManagerMargin, outer.y - kManagerMargin,
                            outer.width + 2 * kManagerMargin, outer.height + 2 * kManagerMargin});
        }
    }
    for (const PixelRect& edge : undrawnEdges(top)) cuts.push_back(edge);
    for (const PixelRect& cut : cuts) {
        std::vector<PixelRect> left;
        for (const PixelRect& rect : strip)
            for (const PixelRect& part : subtract(rect, cut)) left.push_back(part);
        strip = std::move(left);
    }
    std::erase_if(strip, [](const PixelRect& rect) { return rect.width <= 0 || rect.height <= 0; });
    return strip;
}

// While the server is free: for each window the manager may be fading, the screen beside the
// hidden places is read where it shows the window, and so are, drawn into the target there, what
// lies beneath the window and the window over that at its full opacity; the opacity the screen
// shows it at follows (opacityShown). The requests for every such window are sent before the
// answers are read: one round trip for them all (a window's lower ones drawn at the opacity last
// measured). A window that lies only beneath the hidden places shows as the server has it (its
// fade cannot be seen; a manager's fades are its own settings), one that left is gone. A window
// that appeared is followed until the screen shows it at the opacity it asks for, one that left
// until the screen no longer shows it, each kFadeLimit at most.
void KeptOutComposition::measureFades(xcb_pixmap_t target, xcb_render_picture_t targetPicture) {
    if (!compositor_) return;
    std::vector<std::pair<xcb_window_t, Reading>> present;  // and what they are measured by
    std::vector<const PreparedWindow*> beneath;
    for (const PreparedWindow& window : prepared_) {
        // One that may still show a copy of ours is drawn as the server has it until it painted.
        if (fadeOf(window.top.window) && !scene_->holdsCopy(window.top.window)) {
            const std::vector<PixelRect> ring = beside(window.top, nullptr);
            if (ring.empty()) {
                const xcb_window_t id = window.top.window;
                std::erase_if(fades_, [&](const Fade& fade) { return fade.window == id; });
            } else {
                present.emplace_back(window.top.window, read(window, beneath, ring, target, targetPicture));
            }
        }
        beneath.push_back(&window);
    }
    std::vector<std::optional<Reading>> left;
    for (const Leaving& leaving : leaving_) {
        std::vector<const PreparedWindow*> under;
        for (const PreparedWindow& window : prepared_)
            if (std::find(leaving.below.begin(), leaving.below.end(), window.top.window) !=
                leaving.below.end())
                under.push_back(&window);
        const std::vector<PixelRect> ring = beside(leaving.window.top, &leaving.below);
        left.push_back(ring.empty()
                           ? std::nullopt
                           : std::optional(read(leaving.window, under, ring, target, targetPicture)));
    }
    for (auto& [id, reading] : present) {
        const std::optional<double> shown = opacityOf(reading);
        const auto window =
            std::find_if(prepared_.begin(), prepared_.end(),
                         [&](const PreparedWindow& prepared) { return prepared.top.window == id; });
        Fade* fade = fadeOf(id);
        if (shown) fade->shown = shown;
        const double asked = static_cast<double>(window->top.opacity) / TopLevel::kOpaque;
        if (shown && std::abs(*shown - asked) <= kOpacityNear)
            std::erase_if(fades_, [&](const Fade& settled) { return settled.window == id; });
        else
            applyFade(window->drawing, id);
    }
    const std::int64_t now = monotonicNanos();
    for (std::size_t i = 0; i < leaving_.size(); ++i) {
        Leaving& leaving = leaving_[i];
        if (!left[i])
            leaving.fade.shown = 0.0;
        else if (const std::optional<double> shown = opacityOf(*left[i]))
            leaving.fade.shown = shown;
        leaving.window.drawing.opacity = leaving.fade.shown;
    }
    std::erase_if(leaving_, [&](const Leaving& leaving) {
        if (leaving.fade.shown.value_or(0.0) > kOpacityNear && now - leaving.fade.since < kFadeLimit)
            return false;
        release(leaving.window);
        return true;
    });
}

KeptOutComposition::Reading KeptOutComposition::read(const PreparedWindow& window,
                                                     const std::vector<const PreparedWindow*>& beneath,
                                                     const std::vector<PixelRect>& ring, xcb_pixmap_t target,
                                                     xcb_render_picture_t targetPicture) {
    Reading reading;
    reading.rects = inTarget(ring);
    const xcb_xfixes_region_t region = xcb_generate_id(c_);
    xcb_xfixes_create_region(c_, region, static_cast<std::uint32_t>(reading.rects.size()),
                             reading.rects.data());
    const auto readRects = [&](xcb_drawable_t drawable, int x, int y) {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const xcb_rectangle_t& rect : reading.rects)
            cookies.push_back(
                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(rect.x + x),
                              static_cast<std::int16_t>(rect.y + y), rect.width, rect.height, ~0u));
        return cookies;
    };
    reading.shown = readRects(screen_->root, area_.x, area_.y);
    xcb_xfixes_set_picture_clip_region(c_, targetPicture, region, 0, 0);
    PixelRect all;
    for (const PixelRect& rect : ring) all = bounds(all, rect);
    background_->paint(targetPicture, area_.x, area_.y, all);
    const auto drawWithin = [&](const PreparedWindow& drawn, std::optional<double> opacity) {
        WindowDrawing drawing = drawn.drawing;
        drawing.within = region;
        drawing.opacity = opacity;
        drawWindowPicture(c_, targetPicture, XCB_NONE, drawn.pixmap->id(), drawn.format, drawing);
    };
    for (const PreparedWindow* below : beneath) drawWithin(*below, below->drawing.opacity);
    reading.under = readRects(target, 0, 0);
    drawWithin(window, std::nullopt);
    reading.whole = readRects(target, 0, 0);
    xcb_xfixes_set_picture_clip_region(c_, targetPicture, XCB_NONE, 0, 0);
    xcb_xfixes_destroy_region(c_, region);
    return reading;
}

std::optional<double> KeptOutComposition::opacityOf(const Reading& reading) {
    const auto take = [&](const std::vector<xcb_get_image_cookie_t>& cookies) {
        std::vector<std::uint8_t> pixels;
        bool complete = true;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            auto reply = xcb::take(xcb_get_image_reply(c_, cookies[i], nullptr));
            const std::size_t bytes =
                static_cast<std::size_t>(reading.rects[i].width) * reading.rects[i].height * 4;
            if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != bytes) {
                complete = false;
                continue;
            }
            const std::uint8_t* data = xcb_get_image_data(reply.get());
            pixels.insert(pixels.end(), data, data + bytes);
        }
        return complete ? pixels : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> shown = take(reading.shown), under = take(reading.under),
                                    whole = take(reading.whole);
    if (shown.empty() || under.empty() || whole.empty()) return std::nullopt;
    return opacityShown(shown, under, whole);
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
            applyFade(moved.drawing, top.window);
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
        // One that appeared meanwhile shows beside the hidden places once the manager has drawn
        // it, while it may fade in.
        if (compositor_ && std::none_of(seen_.begin(), seen_.end(),
                                        [&](const auto& window) { return window.first == top.window; })) {
            Fade* fade = fadeOf(top.window);
            if (!fade) fade = &fades_.emplace_back(Fade{top.window, monotonicNanos(), std::nullopt});
            if (!fade->shown && !beside(top, nullptr).empty()) fade->shown = 0.0;
        }
        updated.push_back(prepareHeld(top));
        applyFade(updated.back().drawing, top.window);
    }
    takeBack(std::exchange(prepared_, {}));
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
    // A window that left is drawn right above the last of those that lay beneath it.
    const auto drawLeaving = [&](std::optional<xcb_window_t> above) {
        for (const Leaving& leaving : leaving_) {
            const auto last =
                std::find_if(prepared_.rbegin(), prepared_.rend(), [&](const PreparedWindow& window) {
                    return std::find(leaving.below.begin(), leaving.below.end(), window.top.window) !=
                           leaving.below.end();
                });
            if ((last == prepared_.rend() ? std::nullopt : std::optional(last->top.window)) != above)
                continue;
            const PreparedWindow& window = leaving.window;
            drawWindowPicture(c_, targetPicture, XCB_NONE, window.pixmap->id(), window.format,
                              window.drawing);
        }
    };
    drawLeaving(std::nullopt);
    for (const PreparedWindow& window : prepared_) {
        drawWindowPicture(c_, targetPicture, XCB_NONE, window.pixmap->id(), window.format, window.drawing);
        drawLeaving(window.top.window);
    }
    xcb_xfixes_set_picture_clip_region(c_, targetPicture, XCB_NONE, 0, 0);
    scene_->keepScreen();
    // Their pictures stay named until the next picture: a window that leaves meanwhile is drawn
    // from its last picture while the manager fades it out.
    drawn_ = std::exchange(prepared_, {});
}

}  // namespace vistrel::platform
