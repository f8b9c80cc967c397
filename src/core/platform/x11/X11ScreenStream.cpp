// The screen stream on XCB. One capture thread ticks at the frame rate; DAMAGE tells whether
// anything changed since the last tick (idle ticks deliver an idle frame without pixels and cost
// one round trip to the server, no pixel copy).
// Pixels come through MIT-SHM into a small pool of shared segments handed to the consumer
// without copying; without MIT-SHM (a remote display) plain GetImage fills heap buffers.
//
// Display and area: the root window is read directly, as the screen shows it, with or without
// a compositing manager (so its shadows, opacity, fading and dimming record as they show). While
// a window that must stay out of the recording lies over the area, the picture is composed
// off-screen: the screen, and over each kept-out window what lies beneath it (the desktop's
// background and the recorded windows' own pictures, Composite named pixmaps + XRender). With a
// compositing manager that place includes the room around the window where the manager may draw
// its shadow, and the screen shows a window's change only once the manager has drawn it, so it
// may still show a kept-out window where it no longer is (the recorder bar that just shrank to
// its recording face, a popover fading out): such places stay composed until the manager has
// caught up and stopped drawing there (TopLevelScene). To know that it has caught up, the stream
// keeps a window of one transparent pixel on the screen while a manager runs and repaints it:
// the manager draws that pixel once it has handled everything before. The top-level windows
// are followed through the server's notifications (TopLevelScene), and what happens only inside
// the kept-out windows (our recorder bar repainting, a popover opening) is no change of the
// recording: no picture is read for it. A window mapped or resized there holds a copy of the
// screen, the kept-out window in it, until its client paints: what it has not painted is left
// out of the picture (UnpaintedWindows, through the scene).
// Window: the window is redirected and its named pixmap is composited at the top left of an
// output-sized black picture.
//
// Time: a picture is stamped with the moment the screen changed to what it shows, the server's
// time of the last damage it holds (DAMAGE notifications carry it); a picture of a change whose
// time is unknown (the pointer's move, the first picture) is stamped when it was read.

#include <poll.h>
#include <pthread.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/platform/x11/DesktopBackground.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/ServerClock.h"
#include "core/platform/x11/SharedSegments.h"
#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

// Four for frames on their way to the consumer, one for the last picture delivered.
constexpr int kPoolSize = 5;
// How far around a window a compositing manager may draw (xcompmgr's and picom's shadows reach
// 15 pixels left and above it and 21 right and below).
constexpr int kManagerMargin = 32;
// How long the screen is watched at the start, once a compositing manager has caught up, for the
// places where it still draws: one that fades draws a step of every fade every 10-20 ms (up to 40
// on a busy machine).
constexpr std::int64_t kStartWatch = 50'000'000;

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

// Fixed set of frame buffers. A frame holds its buffer through a shared_ptr whose deleter hands
// it back; the pool (and the X connection the segments are attached to) lives until the last
// frame is released. `prepared`: segments the server has written before, the first buffers.
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    FramePool(SharedConnection connection, std::size_t bytes, bool useShm, std::vector<SharedSegment> prepared)
        : connection_(std::move(connection)), bytes_(bytes) {
        try {
            for (int i = 0; i < kPoolSize; ++i) {
                Buffer buffer;
                if (useShm && i < static_cast<int>(prepared.size())) {
                    buffer.shm = prepared[i];
                } else if (useShm) {
                    buffer.shm = attachSegment(connection_.get(), bytes);
                } else {
                    buffer.heap.resize(bytes);
                }
                buffer.data = buffer.shm ? buffer.shm->data : buffer.heap.data();
                buffers_.push_back(std::move(buffer));
            }
        } catch (...) {
            for (std::size_t i = buffers_.size(); i < prepared.size(); ++i)
                detachSegment(connection_.get(), prepared[i]);
            release();
            throw;
        }
        // The first picture is compared with another read at the start under a manager, and then
        // converted: the faults of reading the prepared segments are paid beside the stream's start.
        if (useShm && !prepared.empty())
            mapping_ = std::thread([prepared, bytes] {
                for (const SharedSegment& segment : prepared) mapPagesHere(segment, bytes);
            });
    }

    ~FramePool() {
        if (mapping_.joinable()) mapping_.join();
        release();
    }

    std::optional<int> acquire() {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < static_cast<int>(buffers_.size()); ++i) {
            if (!buffers_[i].held) {
                buffers_[i].held = true;
                return i;
            }
        }
        return std::nullopt;
    }

    // Takes buffer `index` when it is free.
    bool acquire(int index) {
        std::lock_guard lock(mutex_);
        if (buffers_[index].held) return false;
        buffers_[index].held = true;
        return true;
    }

    void release(int index) {
        std::lock_guard lock(mutex_);
        buffers_[index].held = false;
    }

    std::uint8_t* data(int index) { return buffers_[index].data; }
    xcb_shm_seg_t segment(int index) const { return buffers_[index].shm->segment; }
    std::size_t bytes() const { return bytes_; }

    std::shared_ptr<const std::uint8_t> share(int index) {
        auto self = shared_from_this();
        return std::shared_ptr<const std::uint8_t>(
            buffers_[index].data, [self, index](const std::uint8_t*) { self->release(index); });
    }

private:
    void release() {
        for (const auto& buffer : buffers_)
            if (buffer.shm) detachSegment(connection_.get(), *buffer.shm);
        buffers_.clear();
        xcb_flush(connection_.get());
    }

    struct Buffer {
        std::optional<SharedSegment> shm;
        std::uint8_t* data = nullptr;
        std::vector<std::uint8_t> heap;
        bool held = false;
    };
    SharedConnection connection_;
    std::size_t bytes_;
    std::mutex mutex_;
    std::vector<Buffer> buffers_;
    std::thread mapping_;  // mapPagesHere of the prepared segments
};

class X11ScreenStream final : public ScreenStream {
public:
    X11ScreenStream(ScreenStreamConfiguration configuration, FrameHandler onFrame, ErrorHandler onError)
        : configuration_(std::move(configuration)),
          onFrame_(std::move(onFrame)),
          onError_(std::move(onError)) {}

    ~X11ScreenStream() override { stop(); }

    void start() override {
        if (thread_.joinable()) return;
        if (configuration_.width <= 0 || configuration_.height <= 0)
            throw ScreenStreamError("The stream's frame size is empty");
        if (configuration_.frameRate <= 0)
            throw ScreenStreamError("The stream's frame rate must be positive");
        open();
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

    ScreenStreamStatistics statistics() const override {
        ScreenStreamStatistics s;
        s.ticks = ticks_;
        s.completeFrames = completeFrames_;
        s.idleFrames = idleFrames_;
        s.changedTicks = changedTicks_;
        s.skippedNoBuffer = skippedNoBuffer_;
        s.skippedNotReady = skippedNotReady_;
        s.failedGrabs = failedGrabs_;
        s.lateTicks = lateTicks_;
        s.unchangedPictures = unchangedPictures_;
        s.waitedForManager = waitedForManager_;
        s.keptChanging = keptChanging_;
        return s;
    }

private:
    bool windowMode() const { return configuration_.windowID != 0; }

    void open() {
        const int w = configuration_.width, h = configuration_.height;
        const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
        // The buffers a standby keeps ready, with their connection, unless shared memory is off.
        std::optional<PreparedSegments> prepared;
        if (std::getenv("VISTREL_NO_MITSHM") == nullptr) prepared = takePreparedSegments(bytes);
        if (prepared) {
            connection_ = prepared->connection;
            screen_ = prepared->screen;
            // The standby's pixmap is the target when it has the pictures' size; else it goes.
            if (prepared->target && prepared->targetWidth == w && prepared->targetHeight == h)
                preparedTarget_ = prepared->target;
            else if (prepared->target)
                xcb_free_pixmap(connection_.get(), prepared->target);
        } else {
            auto connection = xcb::connect(&screen_);
            connection_ = SharedConnection(connection.release(), [](xcb_connection_t* c) { xcb_disconnect(c); });
        }
        xcb_connection_t* c = connection_.get();

        const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
        useShm_ = shm && shm->present && std::getenv("VISTREL_NO_MITSHM") == nullptr;
        // The pool holds the buffers kept ready from now on, whatever fails after.
        std::vector<SharedSegment> segments;
        if (prepared) segments = std::move(prepared->segments);
        const auto written = static_cast<int>(segments.size());
        pool_ = std::make_shared<FramePool>(connection_, bytes, useShm_, std::move(segments));
        // The server writes the others once, at idle ticks after the first picture.
        untouchedBuffers_ = useShm_ ? ((1u << kPoolSize) - 1) & ~((1u << written) - 1) : 0;

        auto need = [&](const xcb_query_extension_reply_t* ext, const char* name) {
            if (!ext || !ext->present) throw ScreenStreamError(std::string("The X server lacks ") + name);
            return ext;
        };
        need(xcb_get_extension_data(c, &xcb_render_id), "RENDER");
        need(xcb_get_extension_data(c, &xcb_composite_id), "Composite");
        need(xcb_get_extension_data(c, &xcb_damage_id), "DAMAGE");
        need(xcb_get_extension_data(c, &xcb_xfixes_id), "XFIXES");

        xcb::take(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        xcb::take(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        xcb::take(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        xcb::take(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
        loadPictureFormats();

        if (windowMode()) {
            source_ = configuration_.windowID;
            auto check = xcb::take(xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, source_, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
            if (check) throw ScreenStreamError("Cannot redirect the window: " + xcb::errorText(check.get()));
        } else {
            const PixelRect& r = configuration_.sourceRect;
            if (r.width <= 0 || r.height <= 0) throw ScreenStreamError("The source rectangle is empty");
            if (r.x < 0 || r.y < 0 || r.x + r.width > screen_->width_in_pixels ||
                r.y + r.height > screen_->height_in_pixels)
                throw ScreenStreamError("The source rectangle lies outside the screen");
            source_ = screen_->root;
            if (!configuration_.exclusionProperty.empty() || !configuration_.excludedProcessIDs.empty()) {
                xcb_composite_redirect_subwindows(c, screen_->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
                redirectedRoot_ = true;
            }
        }

        // Every change is reported with its rectangle and time: the time stamps the picture, and
        // the rectangle tells what of the screen it touched.
        damage_ = xcb_generate_id(c);
        damageNotify_ = static_cast<std::uint8_t>(xcb_get_extension_data(c, &xcb_damage_id)->first_event +
                                                  XCB_DAMAGE_NOTIFY);
        auto check = xcb::take(xcb_request_check(
            c, xcb_damage_create_checked(c, damage_, source_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES)));
        if (check)
            throw ScreenStreamError("Cannot watch the source for changes: " + xcb::errorText(check.get()));
        if (redirectedRoot_) {
            followTopLevels();
            hiddenRegion_ = xcb_generate_id(c);
            xcb_xfixes_create_region(c, hiddenRegion_, 0, nullptr);
        }

        // Off-screen target for composed frames (window mode, or display with exclusions).
        if (preparedTarget_) {
            target_ = preparedTarget_;
        } else {
            target_ = xcb_generate_id(c);
            xcb_create_pixmap(c, screen_->root_depth, target_, screen_->root, static_cast<std::uint16_t>(w),
                              static_cast<std::uint16_t>(h));
        }
        targetPicture_ = xcb_generate_id(c);
        xcb_render_create_picture(c, targetPicture_, target_, formatForVisual(screen_->root_visual), 0,
                                  nullptr);
        // Copies the screen as it shows, the windows over the root included.
        screenCopy_ = xcb_generate_id(c);
        const std::uint32_t copyValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        xcb_create_gc(c, screenCopy_, target_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, copyValues);

        xcb_flush(c);
    }

    // The kernel gives a shared segment its pages as they are first written. The server writes
    // each buffer once, one at an idle tick after the first picture, so that a picture read into a
    // buffer later is not held up by thousands of page faults in the server: on a busy machine that
    // put a change's picture 70-100 ms after the change. Not before the first tick: writing all of
    // them took 0.2-0.3 s (more on a busy machine), by which the recording's first picture came late.
    void touchNextBuffer() {
        for (int index = 0; index < kPoolSize; ++index) {
            if (!(untouchedBuffers_ & (1u << index)) || !pool_->acquire(index)) continue;
            readPixels(target_, 0, 0, index);
            readRequest_.reset();  // no picture was read
            pool_->release(index);
            untouchedBuffers_ &= ~(1u << index);
            return;
        }
    }

    // What the pictures after the first need, done once the first is out so that it comes at
    // once: the server's clock, looked at once, and at idle ticks the shared buffers written, one
    // a tick.
    void prepareAfterFirstPicture(bool idle) {
        if (!clockMeasured_) {
            clock_ = ServerClock::measure();
            clockMeasured_ = true;
        } else if (idle && untouchedBuffers_) {
            touchNextBuffer();
        }
    }

    void followTopLevels() {
        xcb_connection_t* c = connection_.get();
        background_ = std::make_unique<DesktopBackground>(c, screen_, formatForVisual(screen_->root_visual),
                                                          configuration_.sourceRect);
        createSyncWindow();
        TopLevelScene::Exclusion exclusion;
        if (!configuration_.exclusionProperty.empty())
            exclusion.property = xcb::internAtom(c, configuration_.exclusionProperty);
        exclusion.pidProperty = xcb::internAtom(c, "_NET_WM_PID");
        exclusion.processIDs = configuration_.excludedProcessIDs;
        exclusion.ownWindows = {background_->probeWindow(), syncWindow_};
        // Before the first look at the manager, so that none that starts after it goes unnoticed.
        compositorSelection_ = xcb::internAtom(c, kCompositorSelection);
        xcb_xfixes_select_selection_input(c, screen_->root, compositorSelection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        selectionNotify_ = static_cast<std::uint8_t>(xcb_get_extension_data(c, &xcb_xfixes_id)->first_event +
                                                     XCB_XFIXES_SELECTION_NOTIFY);
        // The root's property changes tell when a wallpaper is set.
        scene_ = std::make_unique<TopLevelScene>(c, requests_, screen_->root, configuration_.sourceRect,
                                                 std::move(exclusion), XCB_EVENT_MASK_PROPERTY_CHANGE);
        auto owner = xcb::take(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositorSelection_), nullptr));
        compositorChanged(owner && owner->owner != XCB_WINDOW_NONE);
        // The screen shows what the server did before the start once the manager has drawn it:
        // the first picture waits for that, not to compose the whole area without its effects.
        const std::int64_t now = monotonicNanos();
        if (scene_->waitsForManager(now)) awaitManager(now);
    }

    // The window whose repainting tells when a compositing manager has caught up: one pixel,
    // fully transparent (32-bit), at the area's top left, shown only while a manager runs. It
    // takes no clicks, casts no shadow (picom's property; xcompmgr casts none for 32-bit
    // windows), and no window manager manages it.
    void createSyncWindow() {
        xcb_connection_t* c = connection_.get();
        xcb_visualid_t visual = 0;
        for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem && !visual;
             xcb_depth_next(&depths)) {
            if (depths.data->depth != 32) continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                    visual = visuals.data->visual_id;
                    break;
                }
        }
        std::uint8_t depth = 32;
        if (!visual) {  // none: a pixel of the screen's own, beneath every window
            visual = screen_->root_visual;
            depth = screen_->root_depth;
        }
        const PixelRect& r = configuration_.sourceRect;
        syncPixel_ = {r.x, r.y, 1, 1};
        syncColormap_ = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, syncColormap_, screen_->root, visual);
        syncWindow_ = xcb_generate_id(c);
        const std::uint32_t values[] = {0, 0, 1, syncColormap_};
        xcb_create_window(
            c, depth, syncWindow_, screen_->root, static_cast<std::int16_t>(r.x),
            static_cast<std::int16_t>(r.y), 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        if (depth != 32) {
            const std::uint32_t below = XCB_STACK_MODE_BELOW;
            xcb_configure_window(c, syncWindow_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        }
        const std::uint32_t noShadow = 0;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, syncWindow_, xcb::internAtom(c, "_COMPTON_SHADOW"),
                            XCB_ATOM_CARDINAL, 32, 1, &noShadow);
        const xcb_xfixes_region_t none = xcb_generate_id(c);
        xcb_xfixes_create_region(c, none, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, syncWindow_, XCB_SHAPE_SK_INPUT, 0, 0, none);
        xcb_xfixes_destroy_region(c, none);
    }

    // A compositing manager started or ended (or runs from the start): the screen's pictures
    // come from it, and the places it may still be drawing stay composed until it caught up.
    void compositorChanged(bool running) {
        xcb_connection_t* c = connection_.get();
        compositor_ = running;
        scene_->setCompositing(running, running ? kManagerMargin : 0);
        syncQuestions_.clear();
        if (running)
            xcb_map_window(c, syncWindow_);
        else
            xcb_unmap_window(c, syncWindow_);
        background_->invalidate();
    }

    // Asks the compositing manager to draw the sync pixel again when a place waits for it to
    // catch up and no question is on its way, or when a picture waits for it to draw a change
    // that came after the last question. The manager draws it after everything the server told
    // it before: a repaint of the pixel reported after the request that follows says so.
    // The pixel lies beneath a kept-out window where there is one (so that not even a program
    // that reads the screen window by window, as xwd does, sees it), else at the area's top left
    // beneath every window.
    void askManagerToCatchUp() {
        // A question unanswered for a second is asked again, the pixel placed anew: the window it
        // was to lie beneath may have gone before the server placed it.
        constexpr std::int64_t kAskAgain = 1'000'000'000;
        const std::int64_t now = monotonicNanos();
        if (!compositor_) return;
        answerUnrepeatedQuestions(now);
        std::int64_t firstAsked = now, lastAsked = 0;
        for (const SyncQuestion& question : syncQuestions_) {
            firstAsked = std::min(firstAsked, question.askedAt);
            lastAsked = std::max(lastAsked, question.askedAt);
        }
        if (!syncQuestions_.empty() && now - firstAsked >= kAskAgain) {
            syncQuestions_.clear();
            syncAbove_ = syncWindow_;  // not a place it can have: moved again
        }
        const bool asked = syncQuestions_.empty() ? !scene_->waitsForManager(now) && managerHasDrawn()
                                                  : awaitedChange_ <= lastAsked;
        if (asked) return;
        xcb_connection_t* c = connection_.get();
        const PixelRect& r = configuration_.sourceRect;
        PixelRect pixel{r.x, r.y, 1, 1};
        xcb_window_t above = XCB_NONE;
        for (const TopLevel& top : scene_->windows()) {
            const PixelRect place = intersection(top.outerFrame(), r);
            if (!top.excluded || place.width <= 0) continue;
            pixel = {place.x + place.width / 2, place.y + place.height / 2, 1, 1};
            above = top.window;
            break;
        }
        if (pixel != syncPixel_ || above != syncAbove_) {
            // In the order of the mask's bits: x, y, the sibling, the stacking.
            std::uint32_t values[4];
            std::uint32_t count = 0;
            values[count++] = static_cast<std::uint32_t>(pixel.x);
            values[count++] = static_cast<std::uint32_t>(pixel.y);
            if (above) values[count++] = above;
            values[count++] = XCB_STACK_MODE_BELOW;
            xcb_configure_window(c, syncWindow_,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     (above ? XCB_CONFIG_WINDOW_SIBLING : 0) | XCB_CONFIG_WINDOW_STACK_MODE,
                                 values);
            syncPixel_ = pixel;
            syncAbove_ = above;
        }
        xcb_clear_area(c, 0, syncWindow_, 0, 0, 1, 1);
        syncQuestions_.push_back({requests_.widen(xcb_no_operation(c).sequence), now, 0});
    }

    void managerCaughtUp(std::int64_t askedAt) {
        scene_->managerCaughtUp(askedAt);
        caughtUpTo_ = std::max(caughtUpTo_, askedAt);
    }

    // A question whose first repaint came a while ago is answered by that one: a manager may leave
    // a pixel that a kept-out window covers unpainted (picom does at times).
    void answerUnrepeatedQuestions(std::int64_t now) {
        constexpr std::int64_t kSecondRepaintWait = 100'000'000;
        std::int64_t askedAt = 0;
        std::erase_if(syncQuestions_, [&](const SyncQuestion& question) {
            if (question.repaintedAt == 0 || now - question.repaintedAt < kSecondRepaintWait) return false;
            askedAt = std::max(askedAt, question.askedAt);
            return true;
        });
        if (askedAt != 0) managerCaughtUp(askedAt);
    }

    // A change at `time` that pictures compose from the server's windows while the screen beside
    // shows it once the manager has drawn it: a picture shows it once the manager has.
    void awaitManager(std::int64_t time) {
        if (managerHasDrawn()) awaitedSince_ = time;
        awaitedChange_ = time;
    }
    bool managerHasDrawn() const { return !compositor_ || caughtUpTo_ >= awaitedChange_; }

    // Whether the picture may be read now: the manager has drawn every change it would compose, or
    // has left one undrawn too long (it may hang: the picture is then composed whole, from the
    // server's windows, until it catches up). Waits for it within this tick until `until`
    // (monotonic nanoseconds), following the scene meanwhile.
    bool waitForManager(std::int64_t until) {
        constexpr std::int64_t kDrawLimit = 500'000'000;
        xcb_connection_t* c = connection_.get();
        for (;;) {
            const std::int64_t now = monotonicNanos();
            if (managerHasDrawn()) return true;
            if (now - awaitedSince_ >= kDrawLimit) {
                scene_->managerBehind();
                return true;
            }
            askManagerToCatchUp();
            xcb_flush(c);
            if (now >= until) return false;
            if (readEvents() == 0) {  // none arrived meanwhile (with the replies read since)
                pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
                poll(&connection, 1, static_cast<int>((until - now + 999'999) / 1'000'000));
                readEvents();
            }
            followScene();
            if (xcb_connection_has_error(c)) return false;
        }
    }

    void loadPictureFormats() {
        xcb_connection_t* c = connection_.get();
        auto formats =
            xcb::take(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
        if (!formats) throw ScreenStreamError("Cannot read the RENDER picture formats");
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem;
             xcb_render_pictscreen_next(&s)) {
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem;
                 xcb_render_pictdepth_next(&d)) {
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
                     xcb_render_pictvisual_next(&v))
                    visualFormats_[v.data->visual] = v.data->format;
            }
        }
    }

    xcb_render_pictformat_t formatForVisual(xcb_visualid_t visual) const {
        auto it = visualFormats_.find(visual);
        return it == visualFormats_.end() ? 0 : it->second;
    }

    void fail(const std::string& reason) {
        running_ = false;
        if (onError_) onError_(reason);
    }

    // Whether the source changed within the recorded area since the last call. Every change
    // comes as a notification; the tick does not wait for them, it makes one round trip to the
    // server instead: a notification may still be on its way when the tick decides, and a change
    // counted as idle would be lost (the next tick captures only the newer picture), but every
    // notification the server sent before its reply has been read by then. When the reply does
    // not come, the tick captures.
    // While a kept-out window lies over the area, what it paints itself, and what the screen
    // repaints where one moved or closed, is no change of the recording; the recorded windows'
    // own damage says what changed beneath a kept-out window.
    bool takeDamage() {
        xcb_connection_t* c = connection_.get();
        const auto question = xcb_get_input_focus(c);
        requests_.widen(question.sequence);  // at least one number a tick
        const bool answered = xcb::take(xcb_get_input_focus_reply(c, question, nullptr)) != nullptr;
        readEvents();
        const bool shownScreenChanged = std::exchange(shownScreenChanged_, false) || !answered;
        if (!scene_) return shownScreenChanged;
        const bool sceneChanged = followScene();
        // A place that settled shows the screen from now on, with what the manager draws there; the
        // start's place settles as a picture is taken.
        const bool settled = hiddenPlaces() != pictureHidden_ || scene_->startAwaitsLook();
        if (scene_->composited()) {
            if (sceneChanged) {
                scene_->dropDamage();
                return true;
            }
            return scene_->recordedWindowsChanged(hiddenPlaces()) || shownScreenChanged || settled;
        }
        return sceneChanged || shownScreenChanged || settled;
    }

    // Brings the scene up to the notifications read; true when what the recording shows changed
    // with it. A change that reached the hidden places waits for the manager to draw it.
    bool followScene() {
        const bool changed = scene_->refresh();
        if (changed) background_->invalidate();
        if (changed && compositor_ && scene_->changeReachedHidden()) awaitManager(monotonicNanos());
        scene_->keepScreen();
        askManagerToCatchUp();
        return changed;
    }

    // Where the picture shows what lies beneath kept-out windows rather than the screen.
    std::vector<PixelRect> hiddenPlaces() { return scene_ ? scene_->hidden() : std::vector<PixelRect>{}; }

    bool touchesShownScreen(const PixelRect& rect, const std::vector<PixelRect>& hidden) const {
        const PixelRect within = intersection(configuration_.sourceRect, rect);
        if (within.width <= 0) return false;
        return std::none_of(hidden.begin(), hidden.end(),
                            [&](const PixelRect& place) { return contains(place, within); });
    }

    // The notifications that have arrived, in the order the server sent them: the scene's own,
    // the wallpaper's, and the damage of the source with the time of each change. Returns how many.
    int readEvents() {
        int count = 0;
        while (auto* event = xcb_poll_for_event(connection_.get())) {
            ++count;
            const xcb::Reply<xcb_generic_event_t> owned(event);
            if ((event->response_type & 0x7f) == damageNotify_) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                if (notify->damage == damage_) {
                    sourceDamaged(*notify, requests_.of(event));
                    continue;
                }
            }
            if (!scene_) continue;
            if ((event->response_type & 0x7f) == selectionNotify_) {
                // A compositing manager started or ended: the pictures are made the other way.
                const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
                compositorChanged(notify->owner != XCB_WINDOW_NONE);
                shownScreenChanged_ = true;
                continue;
            }
            if (background_->handleEvent(event)) shownScreenChanged_ = true;
            if (const auto changed = scene_->handleEvent(event)) noteChange(*changed, requests_.of(event));
        }
        return count;
    }

    // `request`: the number of the request the server had handled when it reported it.
    void sourceDamaged(const xcb_damage_notify_event_t& notify, std::uint64_t request) {
        const PixelRect rect{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
        if (scene_ && compositor_ && intersects(rect, syncPixel_)) {
            // The first repaint after a question may be one the manager began before it read it (a
            // manager that draws the whole screen each time draws the pixel in every repaint): the
            // question is answered by a repaint after that one, asked for once it was seen (or by
            // the first alone when no second comes: see answerUnrepeatedQuestions).
            std::int64_t askedAt = 0;
            std::vector<SyncQuestion> repainted;
            while (!syncQuestions_.empty() && request >= syncQuestions_.front().request) {
                if (syncQuestions_.front().repaintedAt != 0)
                    askedAt = std::max(askedAt, syncQuestions_.front().askedAt);
                else
                    repainted.push_back(syncQuestions_.front());
                syncQuestions_.pop_front();
            }
            if (!repainted.empty()) {
                xcb_connection_t* c = connection_.get();
                xcb_clear_area(c, 0, syncWindow_, 0, 0, 1, 1);
                const std::uint64_t after = requests_.widen(xcb_no_operation(c).sequence);
                for (SyncQuestion& question : repainted)
                    syncQuestions_.push_back({after, question.askedAt, monotonicNanos()});
            }
            if (askedAt != 0) managerCaughtUp(askedAt);
            if (contains(syncPixel_, rect)) return;  // the sync pixel alone: it shows nothing
        }
        if (!windowMode()) {
            if (!intersects(configuration_.sourceRect, rect)) return;
            if (scene_) {
                scene_->screenRepainted(rect, request);
                if (bare_ && intersects(rect, {bare_->first, bare_->second, 1, 1})) background_->invalidate();
                if (!touchesShownScreen(rect, hiddenPlaces())) return;
            }
        }
        shownScreenChanged_ = true;
        noteChange(notify.timestamp, request);
    }

    // A change of what the recording shows, at server time `time`, sent by the server after the
    // request numbered `request` (widened): it belongs to the picture being read when it came
    // before that read, else to the next one.
    void noteChange(std::uint32_t time, std::uint64_t request) {
        auto later = [](std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; };
        const bool afterRead = readRequest_ && request >= *readRequest_;
        std::optional<std::uint32_t>& slot = afterRead ? nextChangeTime_ : changeTime_;
        if (!slot || later(time, *slot)) slot = time;
    }

    // The time of the picture just read at `readAt`: when the screen changed to it, if known.
    // Never before the last picture's, nor before the consumer would take pictures again (a
    // change made while the recording was paused shows from the resume on).
    std::int64_t pictureTime(std::int64_t readAt) {
        std::int64_t time = readAt;
        if (changeTime_ && !pointerMovedSincePicture_ && completeFrames_ > 0)
            time = clock_.toMonotonicNanos(*changeTime_, readAt).value_or(readAt);
        time = std::max({time, lastPictureTime_ + 1, acceptedSince_});
        lastPictureTime_ = time;
        return time;
    }

    // A picture was read: the changes it holds are taken, those that came after it wait for the next.
    void pictureRead() {
        changeTime_ = nextChangeTime_;
        nextChangeTime_.reset();
        readRequest_.reset();
        pointerMovedSincePicture_ = false;
    }

    void clearTarget() {
        xcb_render_color_t black{0, 0, 0, 0xffff};
        xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(configuration_.width),
                            static_cast<std::uint16_t>(configuration_.height)};
        xcb_render_fill_rectangles(connection_.get(), XCB_RENDER_PICT_OP_SRC, targetPicture_, black, 1, &all);
    }

    // Composites one redirected window's contents into the target at (dx, dy), (originX, originY)
    // being where the window's origin (inside its border) lands. Only the window's bounding
    // shape is drawn, which is what the screen shows of it: its pixmap also holds pixels outside
    // the shape that the window never painted, such as the copy of what lay under it when it
    // was mapped (a window kept out of the recording, perhaps).
    // Within `within` (a region of the target), when given; without what `top`, a recorded
    // window, may still show of the copy of the screen the server gave it (TopLevelScene).
    // Returns false when its pixmap cannot be named (unmapped, gone).
    bool compositeWindow(xcb_window_t window, xcb_visualid_t visual, int depth, int srcX, int srcY, int dx,
                         int dy, int width, int height, int originX, int originY,
                         xcb_xfixes_region_t within = XCB_NONE, const TopLevel* top = nullptr) {
        xcb_connection_t* c = connection_.get();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        auto error =
            xcb::take(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
        if (error) return false;
        const xcb_render_picture_t picture = xcb_generate_id(c);
        const std::uint32_t mask = XCB_RENDER_CP_SUBWINDOW_MODE;
        const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        xcb_render_create_picture(c, picture, pixmap, formatForVisual(visual), mask, values);
        const xcb_xfixes_region_t shape = xcb_generate_id(c);
        xcb_xfixes_create_region_from_window(c, shape, window, XCB_SHAPE_SK_BOUNDING);
        xcb_xfixes_translate_region(c, shape, static_cast<std::int16_t>(originX),
                                    static_cast<std::int16_t>(originY));
        if (within != XCB_NONE) xcb_xfixes_intersect_region(c, within, shape, shape);
        if (top) {
            const std::vector<xcb_rectangle_t> rects = inTarget(scene_->unpainted(*top, pixmap));
            if (!rects.empty()) {
                const xcb_xfixes_region_t cut = xcb_generate_id(c);
                xcb_xfixes_create_region(c, cut, static_cast<std::uint32_t>(rects.size()), rects.data());
                xcb_xfixes_subtract_region(c, shape, cut, shape);
                xcb_xfixes_destroy_region(c, cut);
            }
        }
        xcb_xfixes_set_picture_clip_region(c, targetPicture_, shape, 0, 0);
        // At the opacity the window asks the manager for, and a 32-bit window with the alpha of its
        // pixels, as the managers draw them: over what lies beneath, through a mask of that alpha.
        // Only while one runs: without one nothing draws either, and the screen shows the window
        // opaque, a 32-bit one with its colours as they are (the server copies them, alpha aside).
        // (A window recording composes onto black, where both ways give the same pixels.)
        xcb_render_picture_t alphaMask = XCB_NONE;
        if (top && compositor_ && top->opacity != TopLevel::kOpaque) {
            alphaMask = xcb_generate_id(c);
            const auto alpha = static_cast<std::uint16_t>(double(top->opacity) / TopLevel::kOpaque * 0xffff);
            xcb_render_create_solid_fill(c, alphaMask, {0, 0, 0, alpha});
        }
        const bool over = alphaMask || (depth == 32 && compositor_);
        xcb_render_composite(c, over ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, picture, alphaMask,
                             targetPicture_, static_cast<std::int16_t>(srcX), static_cast<std::int16_t>(srcY),
                             0, 0, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy),
                             static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        xcb_xfixes_set_picture_clip_region(c, targetPicture_, within, 0, 0);
        xcb_xfixes_destroy_region(c, shape);
        if (alphaMask) xcb_render_free_picture(c, alphaMask);
        xcb_render_free_picture(c, picture);
        xcb_free_pixmap(c, pixmap);
        return true;
    }

    // Reads width × height pixels of `drawable` at (x, y) into buffer `index`. False on an X error.
    bool readPixels(xcb_drawable_t drawable, int x, int y, int index) {
        xcb_connection_t* c = connection_.get();
        const int w = configuration_.width, h = configuration_.height;
        if (useShm_) {
            const auto cookie =
                xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                  static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, pool_->segment(index), 0);
            beginRead(requests_.widen(cookie.sequence));
            xcb_generic_error_t* error = nullptr;
            auto reply = xcb::take(xcb_shm_get_image_reply(c, cookie, &error));
            std::free(error);
            return reply != nullptr;
        }
        const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u);
        beginRead(requests_.widen(cookie.sequence));
        xcb_generic_error_t* error = nullptr;
        auto reply = xcb::take(xcb_get_image_reply(c, cookie, &error));
        std::free(error);
        if (!reply) return false;
        const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
        std::memcpy(pool_->data(index), xcb_get_image_data(reply.get()), std::min(length, pool_->bytes()));
        return true;
    }

    // A read of the picture is on its way: changes the server reports after it belong to the next
    // picture. A read again within one capture (the picture composed anew) holds what came
    // after the one before.
    void beginRead(std::uint64_t request) {
        if (nextChangeTime_ &&
            (!changeTime_ || static_cast<std::int32_t>(*nextChangeTime_ - *changeTime_) > 0))
            changeTime_ = nextChangeTime_;
        nextChangeTime_.reset();
        readRequest_ = request;
    }

    // keptChanging: what lies beneath kept-out windows changed while each try composed it.
    enum class Grab { ok, unavailable, sourceGone, waitsForManager, keptChanging };

    // At the start under a compositing manager: where it still draws (a window that closed just
    // before, fading out) is not known from the server, whose windows may be gone. The screen is
    // read as soon as the stream starts (firstLookAtStart), beside the wait for the manager to
    // catch up with what the server did before, and again once it has caught up and kStartWatch
    // has passed, into buffer `index`, within this tick (no picture can be read before); where the
    // two differ the manager still draws, or drew while catching up (TopLevelScene::startLookedAt).
    // False when no buffer is free or a read failed. A first read is let go when the start no
    // longer waits for the look (the manager stopped meanwhile).
    bool lookAtStart(int index) {
        if (!scene_->startAwaitsLook()) {
            if (startLook_ && !scene_->startToBeLookedAt()) {
                pool_->release(startLook_->buffer);
                startLook_.reset();
            }
            return true;
        }
        if (!firstLookAtStart()) return false;
        const PixelRect& r = configuration_.sourceRect;
        std::this_thread::sleep_for(std::chrono::nanoseconds(startLook_->readAt + kStartWatch - monotonicNanos()));
        const bool read = readPixels(screen_->root, r.x, r.y, index);
        readRequest_.reset();
        if (!read) return false;
        scene_->startLookedAt(differences(pool_->data(startLook_->buffer), pool_->data(index),
                                          configuration_.width, configuration_.height, r.x, r.y));
        pool_->release(startLook_->buffer);
        startLook_.reset();
        return true;
    }

    // The look's first read, once, while the start is to be looked at. False when no buffer is
    // free or the read failed.
    bool firstLookAtStart() {
        if (startLook_ || !scene_->startToBeLookedAt()) return true;
        const auto buffer = pool_->acquire();
        if (!buffer) return false;
        untouchedBuffers_ &= ~(1u << *buffer);
        const PixelRect& r = configuration_.sourceRect;
        const bool read = readPixels(screen_->root, r.x, r.y, *buffer);
        readRequest_.reset();  // no picture was read
        if (!read) {
            pool_->release(*buffer);
            return false;
        }
        startLook_ = StartLook{*buffer, monotonicNanos()};
        return true;
    }

    // The screen as it shows over the area, or, while something is hidden, the picture composed
    // from it. The notifications the server sent before the picture was read say whether a
    // kept-out window came, moved or went meanwhile; the picture is then made again, so that no
    // kept-out window shows in it. With a compositing manager the picture shows one moment: the
    // windows composed beneath kept-out ones as the manager draws them beside, so it is read once
    // the manager has drawn the changes that reached there (a window dragged beneath the bar), and
    // made again when one came before the read; within `until` (monotonic nanoseconds), else the
    // change waits for the next tick.
    Grab grabDisplay(int index, std::int64_t until) {
        const PixelRect& r = configuration_.sourceRect;
        for (int attempt = 0;; ++attempt) {
            if (scene_ && (!firstLookAtStart() || !waitForManager(until) || !lookAtStart(index)))
                return Grab::waitsForManager;
            const std::vector<PixelRect> hidden = hiddenPlaces();
            if (hidden.empty()) {
                if (!readPixels(screen_->root, r.x, r.y, index)) return Grab::unavailable;
            } else {
                compose(hidden);
                if (!readPixels(target_, 0, 0, index)) return Grab::unavailable;
            }
            if (!scene_) return Grab::ok;
            readEvents();
            const bool raced = composedFromStaleScene(hidden);
            pictureHidden_ = hiddenPlaces();
            const bool oneMoment = waitForManager(0);
            if (pictureHidden_ == hidden && oneMoment && !raced) return Grab::ok;
            // Three pictures in a row each met a change on its way (windows mapped and restacked
            // in a burst, on a busy machine): the last is no more one moment than the others, so
            // none is given and the change waits for the next tick.
            if (attempt == 2) return oneMoment ? Grab::keptChanging : Grab::waitsForManager;
        }
    }

    // Brings the scene up to the notifications read after a picture was read (`readRequest_`);
    // whether the picture, composed within `hidden`, came from windows that no longer lay as it
    // composed them: a recorded window there appeared, went, moved or restacked before the read,
    // so that the screen beside may show it so while the composed part does not, or the other way.
    // Also when the windows ended as they were (restacked and back): the screen beside may have
    // been read between the two.
    bool composedFromStaleScene(const std::vector<PixelRect>& hidden) {
        const std::optional<std::uint64_t> staleSince = scene_->staleSince();
        const bool changed = followScene();
        if (hidden.empty() || !readRequest_) return false;
        const std::optional<std::uint64_t> touched = scene_->touchedHiddenSince();
        return (touched && *touched < *readRequest_) ||
               (changed && scene_->changeReachedHidden() && staleSince && *staleSince < *readRequest_);
    }

    // Rectangles of root pixels in the target's.
    std::vector<xcb_rectangle_t> inTarget(const std::vector<PixelRect>& rects) const {
        const PixelRect& r = configuration_.sourceRect;
        std::vector<xcb_rectangle_t> result;
        for (const PixelRect& rect : rects)
            result.push_back({static_cast<std::int16_t>(rect.x - r.x), static_cast<std::int16_t>(rect.y - r.y),
                              static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height)});
        return result;
    }

    // Composes the picture into the target: the screen, and within the hidden rectangles the
    // desktop's background with the recorded windows over it, each clipped to its shape.
    void compose(const std::vector<PixelRect>& hidden) {
        xcb_connection_t* c = connection_.get();
        const PixelRect& r = configuration_.sourceRect;
        if (hidden.size() != 1 || hidden[0] != r)
            xcb_copy_area(c, screen_->root, target_, screenCopy_, static_cast<std::int16_t>(r.x),
                          static_cast<std::int16_t>(r.y), 0, 0, static_cast<std::uint16_t>(r.width),
                          static_cast<std::uint16_t>(r.height));
        const std::vector<xcb_rectangle_t> rects = inTarget(hidden);
        xcb_xfixes_set_region(c, hiddenRegion_, static_cast<std::uint32_t>(rects.size()), rects.data());
        xcb_xfixes_set_picture_clip_region(c, targetPicture_, hiddenRegion_, 0, 0);
        if (bare_ != scene_->bareDesktopPoint()) {
            bare_ = scene_->bareDesktopPoint();
            background_->invalidate();
        }
        background_->refresh(bare_, compositor_);
        PixelRect all;
        for (const PixelRect& place : hidden) all = bounds(all, place);
        background_->paint(targetPicture_, r.x, r.y, all);
        for (const auto& top : scene_->windows()) {
            if (top.excluded) continue;
            const PixelRect frame = top.outerFrame();
            if (std::none_of(hidden.begin(), hidden.end(),
                             [&](const PixelRect& place) { return intersects(place, frame); }))
                continue;
            compositeWindow(top.window, top.visual, top.depth, 0, 0, top.x - r.x, top.y - r.y,
                            top.width + 2 * top.border, top.height + 2 * top.border, top.x - r.x + top.border,
                            top.y - r.y + top.border, hiddenRegion_, &top);
        }
        xcb_xfixes_set_picture_clip_region(c, targetPicture_, XCB_NONE, 0, 0);
    }

    Grab grabWindow(int index) {
        xcb_connection_t* c = connection_.get();
        xcb_generic_error_t* error = nullptr;
        auto geometry = xcb::take(xcb_get_geometry_reply(c, xcb_get_geometry(c, source_), &error));
        if (!geometry) {
            const bool gone = error && error->error_code == XCB_WINDOW;
            std::free(error);
            return gone ? Grab::sourceGone : Grab::unavailable;
        }
        auto attributes =
            xcb::take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, source_), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return Grab::unavailable;
        clearTarget();
        const int width = std::min<int>(geometry->width, configuration_.width);
        const int height = std::min<int>(geometry->height, configuration_.height);
        if (!compositeWindow(source_, attributes->visual, geometry->depth, geometry->border_width,
                             geometry->border_width, 0, 0, width, height, 0, 0))
            return Grab::unavailable;
        return readPixels(target_, 0, 0, index) ? Grab::ok : Grab::unavailable;
    }

    // The pointer's picture, blended into the frame (premultiplied ARGB over BGRX).
    void drawCursor(std::uint8_t* pixels) {
        xcb_connection_t* c = connection_.get();
        auto image = xcb::take(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        if (!image) return;
        int originX = configuration_.sourceRect.x, originY = configuration_.sourceRect.y;
        if (windowMode()) {
            auto translated = xcb::take(xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, source_, screen_->root, 0, 0), nullptr));
            if (!translated) return;
            originX = translated->dst_x;
            originY = translated->dst_y;
        }
        const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.get());
        const int left = image->x - image->xhot - originX, top = image->y - image->yhot - originY;
        const int stride = configuration_.width * 4;
        for (int row = 0; row < image->height; ++row) {
            const int y = top + row;
            if (y < 0 || y >= configuration_.height) continue;
            for (int col = 0; col < image->width; ++col) {
                const int x = left + col;
                if (x < 0 || x >= configuration_.width) continue;
                const std::uint32_t p = argb[row * image->width + col];
                const unsigned a = p >> 24;
                if (a == 0) continue;
                std::uint8_t* d = pixels + y * stride + x * 4;
                const unsigned inverse = 255 - a;
                d[0] = static_cast<std::uint8_t>((p & 0xff) + d[0] * inverse / 255);
                d[1] = static_cast<std::uint8_t>(((p >> 8) & 0xff) + d[1] * inverse / 255);
                d[2] = static_cast<std::uint8_t>(((p >> 16) & 0xff) + d[2] * inverse / 255);
            }
        }
    }

    bool cursorMoved() {
        xcb_connection_t* c = connection_.get();
        auto pointer = xcb::take(xcb_query_pointer_reply(c, xcb_query_pointer(c, screen_->root), nullptr));
        if (!pointer) return false;
        const bool moved = pointer->root_x != lastPointerX_ || pointer->root_y != lastPointerY_;
        lastPointerX_ = pointer->root_x;
        lastPointerY_ = pointer->root_y;
        return moved;
    }

    // A frame of the stream's size taken at `time`, without a picture (idle).
    ScreenFrame frameAt(std::int64_t time) const {
        ScreenFrame frame;
        frame.status = FrameStatus::idle;
        frame.presentationTimeNanos = time;
        frame.width = configuration_.width;
        frame.height = configuration_.height;
        return frame;
    }

    void deliverIdle(std::int64_t time) {
        ++idleFrames_;
        if (onFrame_) onFrame_(frameAt(time));
    }

    enum class TickOutcome {
        idle,
        frame,
        noBuffer,
        notReady,
        grabFailed,
        unchanged,
        waitsForManager,
        keptChanging
    };

    // One line per tick in the file named by $VISTREL_CAPTURE_TICK_LOG: microseconds since the
    // stream started of the tick's frame time (after the damage was read), whether it found damage and a
    // moved pointer, what it did, and when the grab began and ended (0 without a grab). Written through
    // stdio's buffer on the capture thread; meant for measuring, not for recordings of hours.
    void openTickLog() {
        const char* path = std::getenv("VISTREL_CAPTURE_TICK_LOG");
        if (!path || !*path) return;
        tickLog_ = std::fopen(path, "w");
        if (tickLog_)
            std::fputs("# tick time_us damage pointer outcome grab_begin_us grab_end_us\n", tickLog_);
    }

    void logTick(std::uint64_t tick, std::int64_t start, bool damaged, bool pointerMoved, TickOutcome outcome,
                 std::int64_t grabBegin, std::int64_t grabEnd) {
        if (!tickLog_) return;
        static constexpr const char* names[] = {"idle",        "frame",     "no_buffer", "not_ready",
                                                "grab_failed", "unchanged", "manager",   "kept_changing"};
        auto micros = [this](std::int64_t t) { return t ? (t - streamStart_) / 1000 : 0; };
        std::fprintf(tickLog_, "%llu %lld %d %d %s %lld %lld\n", static_cast<unsigned long long>(tick),
                     static_cast<long long>(micros(start)), damaged ? 1 : 0, pointerMoved ? 1 : 0,
                     names[static_cast<int>(outcome)], static_cast<long long>(micros(grabBegin)),
                     static_cast<long long>(micros(grabEnd)));
    }

    void run() {
        pthread_setname_np(pthread_self(), "vistrel.screen");
        using Clock = std::chrono::steady_clock;
        const auto interval = std::chrono::nanoseconds(1'000'000'000LL / configuration_.frameRate);
        auto next = Clock::now();
        streamStart_ = monotonicNanos();
        openTickLog();
        bool pending = true;  // the first tick always captures a picture
        while (running_) {
            std::this_thread::sleep_until(next);
            if (!running_) break;
            const std::uint64_t tick = ++ticks_;
            next += interval;
            const auto now = Clock::now();
            if (now > next) {
                const auto missed = (now - next) / interval + 1;
                lateTicks_ += static_cast<std::uint64_t>(missed);
                next += interval * missed;
            }
            if (xcb_connection_has_error(connection_.get())) {
                fail("The connection to the X server was lost");
                break;
            }
            const bool damaged = takeDamage();
            const bool pointerMoved = configuration_.showsCursor && cursorMoved();
            const std::int64_t time = monotonicNanos();
            if (damaged || pointerMoved) {
                ++changedTicks_;
                pending = true;
            }
            if (pointerMoved) pointerMovedSincePicture_ = true;
            std::int64_t grabBegin = 0, grabEnd = 0;
            TickOutcome outcome = TickOutcome::idle;
            if (pending)
                outcome = capture(time, grabBegin, grabEnd);
            else
                deliverIdle(time);
            if (outcome == TickOutcome::frame || outcome == TickOutcome::unchanged) pending = false;
            logTick(tick, time, damaged, pointerMoved, outcome, grabBegin, grabEnd);
            if (completeFrames_ > 0) prepareAfterFirstPicture(outcome == TickOutcome::idle);
            if (!running_) break;  // the grab found the window gone
        }
        teardown();
    }

    // Reads the changed picture into a free buffer and delivers it. A picture equal to the last
    // one delivered is not delivered again (windows repaint what they showed, as recorded ones
    // do where a kept-out window moved off them): one pass over the pixels costs far less than
    // encoding them. Comparing the undefined fourth byte of each pixel too can only make an
    // equal picture count as changed. Anything else delivers an idle frame and leaves the
    // change pending.
    TickOutcome capture(std::int64_t time, std::int64_t& grabBegin, std::int64_t& grabEnd) {
        if (configuration_.acceptsFrame && !configuration_.acceptsFrame()) {
            ++skippedNotReady_;
            refused_ = true;
            deliverIdle(time);
            return TickOutcome::notReady;
        }
        if (refused_) {
            refused_ = false;
            acceptedSince_ = time;
        }
        auto index = pool_->acquire();
        if (!index) {
            ++skippedNoBuffer_;
            deliverIdle(time);
            return TickOutcome::noBuffer;
        }
        auto pixels = pool_->share(*index);
        untouchedBuffers_ &= ~(1u << *index);
        grabBegin = monotonicNanos();
        // Waiting for the manager takes at most half a tick.
        const std::int64_t until = grabBegin + 500'000'000 / configuration_.frameRate;
        const Grab grab = windowMode() ? grabWindow(*index) : grabDisplay(*index, until);
        if (grab == Grab::sourceGone) {
            fail("The recorded window was closed");
            return TickOutcome::grabFailed;
        }
        if (grab == Grab::unavailable) {
            ++failedGrabs_;
            deliverIdle(time);
            return TickOutcome::grabFailed;
        }
        if (grab == Grab::waitsForManager || grab == Grab::keptChanging) {
            ++(grab == Grab::keptChanging ? keptChanging_ : waitedForManager_);
            readRequest_.reset();  // no picture was taken
            deliverIdle(time);
            return grab == Grab::keptChanging ? TickOutcome::keptChanging : TickOutcome::waitsForManager;
        }
        const std::int64_t readAt = monotonicNanos();
        if (configuration_.showsCursor) drawCursor(pool_->data(*index));
        grabEnd = monotonicNanos();
        if (lastPicture_ && std::memcmp(lastPicture_.get(), pool_->data(*index), pool_->bytes()) == 0) {
            ++unchangedPictures_;
            pictureRead();
            deliverIdle(time);
            return TickOutcome::unchanged;
        }
        lastPicture_ = pixels;
        // The picture shows the screen as it was when the server read it: just before its reply,
        // since a busy server may keep the request waiting long after it was sent (the tick's
        // own time came before that, and before waiting for a buffer and the consumer). The
        // screen came to show it when it last changed before that.
        ScreenFrame frame = frameAt(pictureTime(readAt));
        pictureRead();
        ++completeFrames_;
        frame.status = FrameStatus::complete;
        frame.stride = configuration_.width * 4;
        frame.pixels = std::move(pixels);
        if (onFrame_) onFrame_(std::move(frame));
        return TickOutcome::frame;
    }

    void teardown() {
        if (tickLog_) {
            std::fclose(tickLog_);
            tickLog_ = nullptr;
        }
        scene_.reset();
        background_.reset();
        xcb_connection_t* c = connection_.get();
        if (!xcb_connection_has_error(c)) {
            if (syncWindow_) {
                xcb_destroy_window(c, syncWindow_);
                xcb_free_colormap(c, syncColormap_);
            }
            if (hiddenRegion_) xcb_xfixes_destroy_region(c, hiddenRegion_);
            xcb_free_gc(c, screenCopy_);
            xcb_damage_destroy(c, damage_);
            xcb_render_free_picture(c, targetPicture_);
            xcb_free_pixmap(c, target_);
            if (windowMode())
                xcb_composite_unredirect_window(c, source_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            else if (redirectedRoot_)
                xcb_composite_unredirect_subwindows(c, screen_->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            xcb_flush(c);
        }
        lastPicture_.reset();
        pool_.reset();  // frames still held keep the pool and the connection alive
    }

    ScreenStreamConfiguration configuration_;
    FrameHandler onFrame_;
    ErrorHandler onError_;

    SharedConnection connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb::RequestNumbers requests_;  // the connection's, widened
    bool useShm_ = false;
    bool redirectedRoot_ = false;
    xcb_drawable_t source_ = 0;
    xcb_damage_damage_t damage_ = 0;
    bool shownScreenChanged_ = false;  // the source's damage touched what the recording shows
    xcb_pixmap_t target_ = 0;
    xcb_pixmap_t preparedTarget_ = 0;  // the standby's, filled once, when it fits
    xcb_render_picture_t targetPicture_ = 0;
    xcb_gcontext_t screenCopy_ = 0;
    std::uint8_t damageNotify_ = 0;
    // Display and area recordings that leave windows out:
    std::unique_ptr<TopLevelScene> scene_;
    std::unique_ptr<DesktopBackground> background_;
    xcb_xfixes_region_t hiddenRegion_ = 0;
    static constexpr const char* kCompositorSelection = "_NET_WM_CM_S0";
    xcb_atom_t compositorSelection_ = XCB_ATOM_NONE;
    std::uint8_t selectionNotify_ = 0;
    bool compositor_ = false;      // a compositing manager draws the screen
    xcb_window_t syncWindow_ = 0;  // its repaint says the manager caught up
    xcb_colormap_t syncColormap_ = 0;
    PixelRect syncPixel_;
    xcb_window_t syncAbove_ = XCB_NONE;  // the window the sync pixel lies beneath
    struct SyncQuestion {
        std::uint64_t request = 0;     // the request after asking (widened)
        std::int64_t askedAt = 0;      // monotonic nanoseconds
        std::int64_t repaintedAt = 0;  // a first repaint was seen then, another asked for
    };
    std::deque<SyncQuestion> syncQuestions_;   // repaints asked for, not yet seen, by request
    std::int64_t caughtUpTo_ = 0;              // the manager has drawn everything the server did until then
    std::int64_t awaitedChange_ = 0;           // the last change pictures compose that it must draw first
    std::int64_t awaitedSince_ = 0;            // since when a change it has not drawn is awaited
    std::vector<PixelRect> pictureHidden_;     // the hidden places of the last picture read
    std::optional<std::pair<int, int>> bare_;  // where the desktop's background shows, last looked at
    // The screen read once the manager caught up with the start, until it is looked at again.
    struct StartLook {
        int buffer = 0;           // the pool's buffer holding it
        std::int64_t readAt = 0;  // monotonic nanoseconds
    };
    std::optional<StartLook> startLook_;
    // The times of the pictures:
    ServerClock clock_;  // usable once measured, after the first picture
    bool clockMeasured_ = false;
    std::optional<std::uint32_t> changeTime_;      // server time of the last change not yet read
    std::optional<std::uint32_t> nextChangeTime_;  // of the last change after the read on its way
    std::optional<std::uint64_t> readRequest_;     // the request of that read (widened)
    bool pointerMovedSincePicture_ = false;
    bool refused_ = false;            // the consumer would not take pictures at the last capture
    std::int64_t acceptedSince_ = 0;  // it takes them again since
    std::int64_t lastPictureTime_ = 0;
    std::unordered_map<xcb_visualid_t, xcb_render_pictformat_t> visualFormats_;
    std::shared_ptr<FramePool> pool_;
    unsigned untouchedBuffers_ = 0;  // bit i: the server has not written shared buffer i yet
    int lastPointerX_ = -1, lastPointerY_ = -1;
    // The last picture delivered, held so that a picture equal to it is not delivered again.
    std::shared_ptr<const std::uint8_t> lastPicture_;

    std::atomic<bool> running_{false};
    std::thread thread_;
    std::int64_t streamStart_ = 0;
    std::FILE* tickLog_ = nullptr;
    std::atomic<std::uint64_t> ticks_{0}, completeFrames_{0}, idleFrames_{0}, changedTicks_{0},
        skippedNoBuffer_{0}, skippedNotReady_{0}, failedGrabs_{0}, lateTicks_{0}, unchangedPictures_{0},
        waitedForManager_{0}, keptChanging_{0};
};

}  // namespace

std::unique_ptr<ScreenStream> makeScreenStream(const ScreenStreamConfiguration& configuration,
                                               ScreenStream::FrameHandler onFrame,
                                               ScreenStream::ErrorHandler onError) {
    return std::make_unique<X11ScreenStream>(configuration, std::move(onFrame), std::move(onError));
}

}  // namespace vistrel::platform
