// The screen stream on XCB. One capture thread ticks at the frame rate; DAMAGE tells whether
// anything changed since the last tick (idle ticks deliver an idle frame without pixels and cost
// one round trip to the server, no pixel copy).
// Pixels come through MIT-SHM into a small pool of shared segments handed to the consumer
// without copying (FramePool); without MIT-SHM (a remote display) plain GetImage fills heap
// buffers.
//
// Display and area: the root window is read directly, as the screen shows it, with or without
// a compositing manager (so its shadows, opacity, fading and dimming record as they show). While
// windows are to be left out, each picture is prepared (every question to the server and every
// look at pixels), then drawn off-screen by the server while it is held, the screen copied and,
// where a kept-out window lies, what lies beneath it composed (KeptOutComposition); the server is
// held for nothing else than that drawing and one round trip for the notifications up to it.
// A screen made smaller while the stream runs (RandR) leaves the area's part beyond it black, as
// outside any screen.
// Window: the window is redirected and its named pixmap is composited at the top left of an
// output-sized black picture.
//
// Time: a picture is stamped with the moment the screen changed to what it shows, the server's
// time of the last damage it holds (DAMAGE notifications carry it); a picture of a change whose
// time is unknown (the pointer's move, the first picture) is stamped when it was read.

#include <pthread.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/FramePool.h"
#include "core/platform/x11/KeptOutComposition.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/ServerClock.h"
#include "core/platform/x11/SharedSegments.h"
#include "core/platform/x11/WindowPicture.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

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
        s.composedAhead = composedAhead_;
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
            connection_ =
                SharedConnection(connection.release(), [](xcb_connection_t* c) { xcb_disconnect(c); });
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
        untouchedBuffers_ = useShm_ ? ((1u << FramePool::kSize) - 1) & ~((1u << written) - 1) : 0;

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

        bool keepsOut = false;
        if (windowMode()) {
            source_ = configuration_.windowID;
            auto check = xcb::take(xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, source_, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
            if (check) throw ScreenStreamError("Cannot redirect the window: " + xcb::errorText(check.get()));
        } else {
            const PixelRect& r = configuration_.sourceRect;
            if (r.width <= 0 || r.height <= 0) throw ScreenStreamError("The source rectangle is empty");
            followScreenSize();
            if (r.x < 0 || r.y < 0 || r.x + r.width > screenWidth_ || r.y + r.height > screenHeight_)
                throw ScreenStreamError("The source rectangle lies outside the screen");
            source_ = screen_->root;
            keepsOut =
                !configuration_.exclusionProperty.empty() || !configuration_.excludedProcessIDs.empty();
            if (keepsOut) {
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
        if (keepsOut) keepOut();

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
        xcb_flush(c);
    }

    // The screen's size now (the connection's first look at it may be older), and RandR's
    // notifications of its changes from now on (none without RandR: the size stays).
    void followScreenSize() {
        xcb_connection_t* c = connection_.get();
        const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
        if (randr && randr->present &&
            xcb::take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 2), nullptr))) {
            screenChangeNotify_ =
                static_cast<std::uint8_t>(randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY);
            xcb_randr_select_input(c, screen_->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
        }
        screenWidth_ = screen_->width_in_pixels;
        screenHeight_ = screen_->height_in_pixels;
        if (auto root = xcb::take(xcb_get_geometry_reply(c, xcb_get_geometry(c, screen_->root), nullptr))) {
            screenWidth_ = root->width;
            screenHeight_ = root->height;
        }
    }

    // The screen took a new size: what the area shows beyond it changed. RandR gives the size
    // before a quarter turn, as the screen's setup had it.
    void screenResized(const xcb_randr_screen_change_notify_event_t& notify) {
        if (notify.root != screen_->root) return;
        const bool turned = notify.rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
        const int width = turned ? notify.height : notify.width,
                  height = turned ? notify.width : notify.height;
        if (width == screenWidth_ && height == screenHeight_) return;
        screenWidth_ = width;
        screenHeight_ = height;
        shownScreenChanged_ = true;
    }

    // The parts of the picture beyond the screen (picture pixels): none while the area lies on it.
    std::vector<xcb_rectangle_t> beyondScreen() const {
        const PixelRect& r = configuration_.sourceRect;
        const int w = configuration_.width, h = configuration_.height;
        const int onWidth = std::clamp(screenWidth_ - r.x, 0, w),
                  onHeight = std::clamp(screenHeight_ - r.y, 0, h);
        std::vector<xcb_rectangle_t> beyond;
        if (onWidth < w)
            beyond.push_back({static_cast<std::int16_t>(onWidth), 0, static_cast<std::uint16_t>(w - onWidth),
                              static_cast<std::uint16_t>(h)});
        if (onHeight < h && onWidth > 0)
            beyond.push_back({0, static_cast<std::int16_t>(onHeight), static_cast<std::uint16_t>(onWidth),
                              static_cast<std::uint16_t>(h - onHeight)});
        return beyond;
    }

    // Reads the area as the screen shows it into buffer `index` (`picture`: as in readPixels).
    // Where the area reaches beyond the screen the root cannot be read whole: the part on it is
    // copied into the target over black, and the target read.
    bool readScreen(int index, bool picture) {
        const PixelRect& r = configuration_.sourceRect;
        const std::vector<xcb_rectangle_t> beyond = beyondScreen();
        if (beyond.empty()) return readPixels(screen_->root, r.x, r.y, index, picture);
        xcb_connection_t* c = connection_.get();
        if (!screenCopy_) {
            screenCopy_ = xcb_generate_id(c);
            const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
            xcb_create_gc(c, screenCopy_, screen_->root, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                          values);
        }
        fillBlack(beyond);
        const auto copy = xcb_copy_area(c, screen_->root, target_, screenCopy_,
                                        static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y), 0, 0,
                                        static_cast<std::uint16_t>(configuration_.width),
                                        static_cast<std::uint16_t>(configuration_.height));
        if (picture) beginRead(requests_.widen(copy.sequence));
        return readPixels(target_, 0, 0, index, false);
    }

    // Follows the windows over the area, to compose what lies beneath the kept-out ones.
    void keepOut() {
        xcb_connection_t* c = connection_.get();
        TopLevelScene::Exclusion exclusion;
        if (!configuration_.exclusionProperty.empty())
            exclusion.property = xcb::internAtom(c, configuration_.exclusionProperty);
        exclusion.pidProperty = xcb::internAtom(c, "_NET_WM_PID");
        exclusion.processIDs = configuration_.excludedProcessIDs;
        KeptOutComposition::ScreenReads reads;
        reads.readScreen = [this]() -> std::optional<int> {
            const auto buffer = pool_->acquire();
            if (!buffer) return std::nullopt;
            untouchedBuffers_ &= ~(1u << *buffer);
            if (readScreen(*buffer, false)) return buffer;
            pool_->release(*buffer);
            return std::nullopt;
        };
        reads.pixels = [this](int buffer) -> const std::uint8_t* { return pool_->data(buffer); };
        reads.release = [this](int buffer) { pool_->release(buffer); };
        keptOut_ = std::make_unique<KeptOutComposition>(
            c, screen_, requests_, configuration_.sourceRect, std::move(exclusion),
            [this](xcb_visualid_t visual) { return formatForVisual(visual); }, std::move(reads));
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

    // The kernel gives a shared segment its pages as they are first written. The server writes
    // each buffer once, one at an idle tick after the first picture, so that a picture read into a
    // buffer later is not held up by thousands of page faults in the server: on a busy machine that
    // put a change's picture 70-100 ms after the change. Not before the first tick: writing all of
    // them took 0.2-0.3 s (more on a busy machine), by which the recording's first picture came late.
    void touchNextBuffer() {
        for (int index = 0; index < FramePool::kSize; ++index) {
            if (!(untouchedBuffers_ & (1u << index)) || !pool_->acquire(index)) continue;
            readPixels(target_, 0, 0, index, false);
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

    void fail(const std::string& reason) {
        running_ = false;
        if (onError_) onError_(reason);
    }

    // Whether the source changed within the recorded area since the last call. Every change
    // comes as a notification; the tick does not wait for them, it makes one round trip to the
    // server instead: a notification may still be on its way when the tick decides, and a change
    // counted as idle would be lost (the next tick captures only the newer picture), but every
    // notification the server sent before its reply has been read by then (a round trip at least
    // once a tick also widens the request numbers often enough). When the reply does not come,
    // the tick captures. While windows are kept out, the screen is kept where they lie at every
    // tick: the numbers of the copies and of the notifications tell which came first.
    bool takeDamage() {
        const bool answered = readEventsUpToNow();
        const bool shownScreenChanged = std::exchange(shownScreenChanged_, false) || !answered;
        if (!keptOut_) return shownScreenChanged;
        const bool changed = keptOut_->changed(shownScreenChanged);
        keptOut_->keepScreen();
        xcb_flush(connection_.get());
        return changed;
    }

    // The notifications that have arrived, in the order the server sent them: the source's damage
    // with the time of each change, and the rest for the composition of kept-out windows. Returns
    // how many.
    int readEvents() {
        int count = 0;
        while (auto* event = xcb_poll_for_event(connection_.get())) {
            ++count;
            const xcb::Reply<xcb_generic_event_t> owned(event);
            if (screenChangeNotify_ && (event->response_type & 0x7f) == screenChangeNotify_) {
                screenResized(*reinterpret_cast<const xcb_randr_screen_change_notify_event_t*>(event));
                continue;
            }
            if ((event->response_type & 0x7f) == damageNotify_) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                if (notify->damage == damage_) {
                    sourceDamaged(*notify, requests_.of(event));
                    continue;
                }
            }
            if (!keptOut_) continue;
            const KeptOutComposition::Heard heard = keptOut_->handleEvent(event, requests_.of(event));
            if (heard.shownScreenChanged) shownScreenChanged_ = true;
            if (heard.changeTime) noteChange(*heard.changeTime, requests_.of(event));
        }
        return count;
    }

    // `request`: the number of the request the server had handled when it reported it. While
    // windows are kept out, what they paint themselves, and what the screen repaints where one
    // moved or closed, is no change of the recording; the recorded windows' own damage says what
    // changed beneath a kept-out window.
    void sourceDamaged(const xcb_damage_notify_event_t& notify, std::uint64_t request) {
        const PixelRect rect{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
        if (!windowMode()) {
            if (!intersects(configuration_.sourceRect, rect)) return;
            if (keptOut_ && !keptOut_->rootDamaged(rect, request)) return;
        }
        shownScreenChanged_ = true;
        noteChange(notify.timestamp, request);
    }

    void fillBlack(const std::vector<xcb_rectangle_t>& rects) {
        if (rects.empty()) return;
        const xcb_render_color_t black{0, 0, 0, 0xffff};
        xcb_render_fill_rectangles(connection_.get(), XCB_RENDER_PICT_OP_SRC, targetPicture_, black,
                                   static_cast<std::uint32_t>(rects.size()), rects.data());
    }

    void clearTarget() {
        fillBlack({{0, 0, static_cast<std::uint16_t>(configuration_.width),
                    static_cast<std::uint16_t>(configuration_.height)}});
    }

    // Reads width × height pixels of `drawable` at (x, y) into buffer `index`. False on an X error.
    // `picture`: the read is the picture's moment (see beginRead).
    bool readPixels(xcb_drawable_t drawable, int x, int y, int index, bool picture) {
        xcb_connection_t* c = connection_.get();
        const int w = configuration_.width, h = configuration_.height;
        if (useShm_) {
            const auto cookie =
                xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                  static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, pool_->segment(index), 0);
            if (picture) beginRead(requests_.widen(cookie.sequence));
            xcb_generic_error_t* error = nullptr;
            auto reply = xcb::take(xcb_shm_get_image_reply(c, cookie, &error));
            std::free(error);
            return reply != nullptr;
        }
        const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u);
        if (picture) beginRead(requests_.widen(cookie.sequence));
        xcb_generic_error_t* error = nullptr;
        auto reply = xcb::take(xcb_get_image_reply(c, cookie, &error));
        std::free(error);
        if (!reply) return false;
        const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
        std::memcpy(pool_->data(index), xcb_get_image_data(reply.get()), std::min(length, pool_->bytes()));
        return true;
    }

    // The picture's moment is the request numbered `request`: changes the server reports after it
    // belong to the next picture. A picture taken again within one capture holds what came after
    // the one before.
    void beginRead(std::uint64_t request) {
        if (nextChangeTime_ &&
            (!changeTime_ || static_cast<std::int32_t>(*nextChangeTime_ - *changeTime_) > 0))
            changeTime_ = nextChangeTime_;
        nextChangeTime_.reset();
        readRequest_ = request;
    }

    enum class Grab { ok, unavailable, sourceGone, waitsForManager };

    // How often a picture is prepared again within a tick when what was prepared could not be
    // brought up to the moment of the grab; after that the change waits for the next tick.
    static constexpr int kPrepareTries = 3;

    // The screen as it shows over the area or, while windows are kept out, the picture composed
    // from it: prepared with the server free, then drawn while it is held, so that the screen,
    // the windows and their pictures are of one moment (KeptOutComposition). While it is held the
    // stream only reads the notifications up to the grab (one round trip) and sends what the
    // server draws. A compositing manager draws the screen a moment behind the server: the
    // picture waits for it to draw the changes it composes until `until` (monotonic nanoseconds),
    // else for the next tick, and once they have waited a while is taken whether it has or not
    // (`ahead`).
    Grab grabDisplay(int index, std::int64_t until, bool& ahead) {
        if (!keptOut_) return readScreen(index, true) ? Grab::ok : Grab::unavailable;
        const KeptOutComposition::Readiness readiness =
            keptOut_->awaitManager(until, [this] { return readEvents(); });
        if (readiness == KeptOutComposition::Readiness::starting ||
            readiness == KeptOutComposition::Readiness::waits)
            return Grab::waitsForManager;
        ahead = readiness == KeptOutComposition::Readiness::ahead;
        xcb_connection_t* c = connection_.get();
        for (int attempt = 1; attempt <= kPrepareTries; ++attempt) {
            if (!readEventsUpToNow()) return Grab::unavailable;
            if (!keptOut_->prepare(target_, targetPicture_))
                return readScreen(index, true) ? Grab::ok : Grab::unavailable;
            xcb_grab_server(c);
            // Every notification the server sent before it was held comes before this answer.
            const auto question = xcb_get_input_focus(c);
            const std::uint64_t grabbedAt = requests_.widen(question.sequence);
            const bool answered = xcb::take(xcb_get_input_focus_reply(c, question, nullptr)) != nullptr;
            readEvents();
            if (!answered || !keptOut_->updateWhileHeld(attempt == kPrepareTries)) {
                xcb_ungrab_server(c);
                xcb_flush(c);
                if (!answered) return Grab::unavailable;
                continue;
            }
            beginRead(grabbedAt);
            keptOut_->draw(target_, targetPicture_);
            fillBlack(beyondScreen());  // windows the scene has there are on no screen
            xcb_ungrab_server(c);
            return readPixels(target_, 0, 0, index, false) ? Grab::ok : Grab::unavailable;
        }
        return Grab::unavailable;
    }

    // Reads the events the server sent before now: false when it does not answer.
    bool readEventsUpToNow() {
        xcb_connection_t* c = connection_.get();
        const auto question = xcb_get_input_focus(c);
        requests_.widen(question.sequence);
        const bool answered = xcb::take(xcb_get_input_focus_reply(c, question, nullptr)) != nullptr;
        readEvents();
        return answered;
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
        const NamedPixmap pixmap(c, source_);
        if (!pixmap) return Grab::unavailable;
        WindowDrawing drawing;
        drawing.srcX = drawing.srcY = geometry->border_width;
        drawing.width = std::min<int>(geometry->width, configuration_.width);
        drawing.height = std::min<int>(geometry->height, configuration_.height);
        drawWindowPicture(c, targetPicture_, source_, pixmap.id(), formatForVisual(attributes->visual),
                          drawing);
        return readPixels(target_, 0, 0, index, true) ? Grab::ok : Grab::unavailable;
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

    enum class TickOutcome { idle, frame, noBuffer, notReady, grabFailed, unchanged, waitsForManager, ahead };

    // One line per tick in the file named by $VISTREL_CAPTURE_TICK_LOG: microseconds since the
    // stream started of the tick's frame time (after the damage was read), whether it found damage and a
    // moved pointer, what it did ("ahead": a picture taken before the compositing manager had drawn
    // what it composes beneath kept-out windows), and when the grab began and ended (0 without a grab).
    // Written through stdio's buffer on the capture thread; meant for measuring, not for recordings of hours.
    void openTickLog() {
        const char* path = std::getenv("VISTREL_CAPTURE_TICK_LOG");
        if (!path || !*path) return;
        tickLog_ = std::fopen(path, "w");
        if (tickLog_)
            std::fprintf(tickLog_,
                         "# started at %lld us (monotonic)\n# tick time_us damage pointer outcome "
                         "grab_begin_us grab_end_us\n",
                         static_cast<long long>(streamStart_ / 1000));
    }

    void logTick(std::uint64_t tick, std::int64_t start, bool damaged, bool pointerMoved, TickOutcome outcome,
                 std::int64_t grabBegin, std::int64_t grabEnd) {
        if (!tickLog_) return;
        static constexpr const char* names[] = {"idle",        "frame",     "no_buffer", "not_ready",
                                                "grab_failed", "unchanged", "manager",   "ahead"};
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
            if (outcome == TickOutcome::frame || outcome == TickOutcome::ahead ||
                outcome == TickOutcome::unchanged)
                pending = false;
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
        bool ahead = false;
        const Grab grab = windowMode() ? grabWindow(*index) : grabDisplay(*index, until, ahead);
        if (grab == Grab::sourceGone) {
            fail("The recorded window was closed");
            return TickOutcome::grabFailed;
        }
        if (grab == Grab::unavailable) {
            ++failedGrabs_;
            deliverIdle(time);
            return TickOutcome::grabFailed;
        }
        if (grab == Grab::waitsForManager) {
            ++waitedForManager_;
            readRequest_.reset();  // no picture was taken
            deliverIdle(time);
            return TickOutcome::waitsForManager;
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
        frame.composedAhead = ahead;
        composedAhead_ += ahead;
        if (onFrame_) onFrame_(std::move(frame));
        return ahead ? TickOutcome::ahead : TickOutcome::frame;
    }

    void teardown() {
        if (tickLog_) {
            std::fclose(tickLog_);
            tickLog_ = nullptr;
        }
        keptOut_.reset();
        xcb_connection_t* c = connection_.get();
        if (!xcb_connection_has_error(c)) {
            xcb_damage_destroy(c, damage_);
            xcb_render_free_picture(c, targetPicture_);
            xcb_free_pixmap(c, target_);
            if (screenCopy_) xcb_free_gc(c, screenCopy_);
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
    std::uint8_t damageNotify_ = 0;
    // The screen's size as RandR last set it; the area's part beyond it is black.
    int screenWidth_ = 0, screenHeight_ = 0;
    std::uint8_t screenChangeNotify_ = 0;  // RandR's, 0 without it
    xcb_gcontext_t screenCopy_ = 0;        // copies the screen, windows included, once needed
    // Display and area recordings that leave windows out.
    std::unique_ptr<KeptOutComposition> keptOut_;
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
        waitedForManager_{0}, composedAhead_{0};
};

}  // namespace

std::unique_ptr<ScreenStream> makeScreenStream(const ScreenStreamConfiguration& configuration,
                                               ScreenStream::FrameHandler onFrame,
                                               ScreenStream::ErrorHandler onError) {
    return std::make_unique<X11ScreenStream>(configuration, std::move(onFrame), std::move(onError));
}

}  // namespace vistrel::platform
