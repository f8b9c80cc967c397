// The screen goes on being drawn while a recording runs, on every desktop of the Linux
// distributions that runs here (tests/support/Desktop.h): the real application on a display of
// the test's own with that desktop, beside a clock, a window of another client that changes its
// colour ten times a second. Before the recording the screen shows the clock changing; once Record
// on the bar has started a recording, it shows it changing about as often, and shows the REC bar
// as the bar painted itself. A compositing manager that took one of the recording's own windows
// for a full-screen one and stopped drawing the screen (xfwm4) leaves it still, with the idle bar.
#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QThread>

#include "Desktop.h"
#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

using test::describe;

constexpr int kDesktopScreenWidth = 1280, kDesktopScreenHeight = 800;

template <typename T>
using ServerReply = std::unique_ptr<T, decltype(&std::free)>;

// A normal top-level window of a client of its own that fills itself with another colour every
// 100 ms, as a clock or a movie changes: asked for below the bar, where the window manager may put
// it elsewhere (a tiling one fills the screen with it).
class ChangingClock {
public:
    explicit ChangingClock(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t background[] = {colour(0)};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 200, 300, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, background);
        const std::string title = "Clock";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        ticking_ = std::thread([this] {
            while (running_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::uint32_t next = colour(ticks_ + 1);
                xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &next);
                const xcb_rectangle_t all{0, 0, 4096, 4096};
                xcb_poly_fill_rectangle(c_, window_, gc_, 1, &all);
                xcb_flush(c_);
                ++ticks_;
            }
        });
    }
    ~ChangingClock() {
        running_ = false;
        if (ticking_.joinable()) ticking_.join();
        xcb_disconnect(c_);
    }
    ChangingClock(const ChangingClock&) = delete;
    ChangingClock& operator=(const ChangingClock&) = delete;

    bool created() const { return window_ != 0; }
    int ticks() const { return ticks_; }
    // The colour of tick `tick` (0xRRGGBB): each differs from the one before it.
    static std::uint32_t colour(int tick) {
        return (0x204060u + static_cast<std::uint32_t>(tick) * 0x2f1d53u) & 0xffffffu;
    }
    // The middle of the window on the root, once the server has it mapped.
    std::optional<QPoint> middle() const {
        ServerReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr), &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
        ServerReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr), &std::free);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        ServerReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root, 0, 0), nullptr),
            &std::free);
        if (!geometry || !origin) return std::nullopt;
        return QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<int> ticks_{0};
    std::thread ticking_;
};

// The screen as a program reads it (the root window), through a connection of its own.
class ScreenReads {
public:
    explicit ScreenReads(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (!xcb_connection_has_error(c_)) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~ScreenReads() { xcb_disconnect(c_); }
    ScreenReads(const ScreenReads&) = delete;
    ScreenReads& operator=(const ScreenReads&) = delete;

    // The colour the screen shows at a point (0xRRGGBB).
    std::uint32_t pixel(const QPoint& at) const {
        const auto image = read(root_, at.x(), at.y(), 1, 1);
        return image ? pixels(**image)[0] & 0xffffff : 0;
    }

    // Whether the screen shows at `at` one of the clock's last two colours: the desktop has drawn
    // it lately.
    bool showsLatest(const ChangingClock& clock, const QPoint& at) const {
        const int tick = clock.ticks();
        const std::uint32_t shown = pixel(at);
        return tick > 0 && (shown == ChangingClock::colour(tick) || shown == ChangingClock::colour(tick - 1));
    }

    // How many different pictures the screen showed at `at` while the clock ticked `ticks` times,
    // looked at every 5 ms: the most of up to three such spans, the first that showed `enough`
    // ending the count (a busy desktop may stand still a while, where one that stopped drawing
    // shows one picture in each).
    int picturesWhileTicking(const ChangingClock& clock, const QPoint& at, int ticks, int enough) const {
        int most = 0;
        for (int span = 0; span < 3 && most < enough; ++span) {
            const int end = clock.ticks() + ticks;
            std::optional<std::uint32_t> last;
            int pictures = 0;
            while (clock.ticks() < end) {
                const std::uint32_t now = pixel(at);
                if (now != last) ++pictures;
                last = now;
                QThread::msleep(5);
            }
            most = std::max(most, pictures);
        }
        return most;
    }

    // Where the screen, with the server held so that nothing draws between the reads, does not
    // show `window` as it painted itself: within its bounding shape, each pixel shows the window's
    // (premultiplied) colour over whatever lies beneath, as much as its alpha lets that through
    // (all of it for a window of the screen's own depth). Empty where it shows the whole window so.
    std::string differencesFrom(xcb_window_t window) const {
        xcb_grab_server(c_);
        ServerReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr), &std::free);
        ServerReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr),
            &std::free);
        ServerReply<xcb_shape_get_rectangles_reply_t> shape(
            xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, window, XCB_SHAPE_SK_BOUNDING),
                                           nullptr),
            &std::free);
        std::optional<ServerReply<xcb_get_image_reply_t>> painted, shown;
        if (geometry && origin && shape) {
            painted = read(window, 0, 0, geometry->width, geometry->height);
            shown = read(root_, origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        }
        xcb_ungrab_server(c_);
        xcb_flush(c_);
        if (!painted || !shown) return "the window or the screen could not be read";
        const int width = geometry->width, height = geometry->height;
        std::vector<char> inside(static_cast<std::size_t>(width) * height);
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
            for (int y = std::max(0, int(rects[i].y)); y < std::min(height, rects[i].y + rects[i].height);
                 ++y)
                for (int x = std::max(0, int(rects[i].x)); x < std::min(width, rects[i].x + rects[i].width);
                     ++x)
                    inside[y * width + x] = 1;
        const std::uint32_t* ours = pixels(**painted);
        const std::uint32_t* screen = pixels(**shown);
        constexpr int kRounding = 6;
        int compared = 0, differing = 0;
        std::string first;
        for (int i = 0; i < width * height; ++i) {
            const std::uint32_t own = ours[i];
            const int alpha = geometry->depth == 32 ? int(own >> 24) : 255;
            if (!inside[i] || alpha == 0) continue;
            ++compared;
            const std::uint32_t seen = screen[i] & 0xffffff;
            bool far = false;
            for (int shift = 0; shift < 24; shift += 8) {
                const int over = int(seen >> shift & 0xff) - int(own >> shift & 0xff);
                far = far || over < -kRounding || over > 255 - alpha + kRounding;
            }
            if (far && ++differing == 1) {
                char text[112];
                std::snprintf(text, sizeof text, "the first at (%d, %d): #%06x on the screen, #%08x painted",
                              origin->dst_x + i % width, origin->dst_y + i / width, seen, own);
                first = text;
            }
        }
        if (compared == 0) return "the window shows no pixel";
        if (differing == 0) return {};
        return std::to_string(differing) + " of its " + std::to_string(compared) + " pixels differ, " + first;
    }

private:
    std::optional<ServerReply<xcb_get_image_reply_t>> read(xcb_drawable_t drawable, int x, int y, int width,
                                                           int height) const {
        ServerReply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(
                c_,
                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), ~0u),
                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) return std::nullopt;
        return image;
    }
    static const std::uint32_t* pixels(const xcb_get_image_reply_t& image) {
        return reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(&image));
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

class ScreenWhileRecording : public ::testing::TestWithParam<test::Desktop> {};

TEST_P(ScreenWhileRecording, KeepsChangingAndShowsTheRecordingBar) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay display(test::displayOptions(GetParam(), kDesktopScreenWidth, kDesktopScreenHeight));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const ScreenReads screen(display.name());
    const ChangingClock clock(display.name());
    ASSERT_TRUE(clock.created());
    // Shown once the screen shows one of its last colours where the window manager put it.
    std::optional<QPoint> at;
    ASSERT_TRUE(test::waitUntil([&] { return (at = clock.middle()) && screen.showsLatest(clock, *at); }))
        << "the screen does not show the clock";

    test::TempDir home;
    QProcessEnvironment environment = test::recordingHome(home.path(), *pulse);
    if (!display.sessionBusAddress().empty())
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(display.sessionBusAddress()));
    test::RunningApp app(display.name(), home.path(), {}, environment);
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [](const QRect& g) { return test::bar::placed(g, kDesktopScreenWidth); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);

    // Counted from a moment the desktop has caught up with the clock, as often as it keeps up,
    // which a busy machine slows down (the application's start, the recording's).
    constexpr int kTicks = 12;
    ASSERT_TRUE(test::waitUntil([&] { return screen.showsLatest(clock, *at); }))
        << "the screen no longer shows the clock";
    const int before = screen.picturesWhileTicking(clock, *at, kTicks, kTicks * 3 / 4);
    ASSERT_GE(before, 2) << "the desktop did not show the clock changing before any recording";

    app.click({toolbar->right() + 1 - test::bar::kRecordFromRight,
               toolbar->top() + test::bar::kRoomTop + test::bar::kButtonsBelowFaceTop});
    const auto recordingFace = [&](const QRect& g) { return g.width() < toolbar->width(); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, recordingFace);
    ASSERT_TRUE(recordingBar && recordingFace(*recordingBar))
        << "no recording bar: " << describe(recordingBar) << "\n"
        << app.output().toStdString();
    // The pointer off the bar, where no tooltip of it comes.
    app.xdotool(
        {"mousemove", QString::number(kDesktopScreenWidth - 20), QString::number(kDesktopScreenHeight / 2)});

    EXPECT_TRUE(test::waitUntil([&] { return screen.showsLatest(clock, *at); }))
        << "the screen stopped showing the clock as it changes while recording";
    const int during = screen.picturesWhileTicking(clock, *at, kTicks, std::max(2, before / 2));
    EXPECT_GE(during, std::max(2, before / 2))
        << "the screen showed the clock " << during << " times in " << kTicks << " ticks while recording, "
        << before << " times before";
    std::string differences;
    EXPECT_TRUE(test::waitUntil([&] { return (differences = screen.differencesFrom(bar.toUInt())).empty(); }))
        << "the screen does not show the REC bar as it painted itself: " << differences;
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenWhileRecording, ::testing::ValuesIn(test::linuxDesktops()),
                         test::desktopName);

}  // namespace
}  // namespace vistrel
