#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/ServerClock.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// A stream of the screen's `area` at `frameRate`, pictures the size of the area.
platform::ScreenStreamConfiguration areaStream(platform::PixelRect area, int frameRate) {
    platform::ScreenStreamConfiguration configuration;
    configuration.sourceRect = area;
    configuration.width = area.width;
    configuration.height = area.height;
    configuration.frameRate = frameRate;
    return configuration;
}

// A picture's colour (0xRRGGBB) at (x, y).
std::uint32_t colourAt(const platform::ScreenFrame& frame, int x, int y) {
    const std::uint8_t* p = frame.pixels.get() + y * frame.stride + x * 4;
    return static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// The screen stream on the test X server: a tick that follows a change of the screen captures
// it (the change is never taken for an idle tick), and ticks of a still screen deliver idle
// frames without pixels.
TEST(ScreenStream, EveryChangeIsCapturedAndAStillScreenStaysIdle) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the X server of scripts/test";
    setenv("DISPLAY", display->c_str(), 1);
    constexpr int kLeft = 1500, kTop = 300, kSide = 64;
    test::TestWindow window(kLeft, kTop, kSide, kSide, 0, 0, 0);

    std::mutex mutex;
    std::vector<std::uint32_t> pictures;  // the window's colour in each complete frame
    auto configuration = areaStream({kLeft - 16, kTop - 16, kSide + 32, kSide + 32}, 30);
    auto stream = platform::makeScreenStream(
        configuration,
        [&](platform::ScreenFrame frame) {
            if (frame.status != platform::FrameStatus::complete) {
                EXPECT_EQ(frame.pixels, nullptr);
                return;
            }
            std::lock_guard lock(mutex);
            pictures.push_back(colourAt(frame, 16 + kSide / 2, 16 + kSide / 2));
        },
        {});
    auto count = [&] {
        std::lock_guard lock(mutex);
        return pictures.size();
    };
    // Waits until the stream has passed `ticks` more ticks of a still screen.
    auto idleTicks = [&](std::uint64_t ticks) {
        const std::uint64_t from = stream->statistics().idleFrames;
        return test::waitUntil([&] { return stream->statistics().idleFrames >= from + ticks; }, 60s);
    };
    stream->start();
    ASSERT_TRUE(idleTicks(18));
    EXPECT_EQ(count(), 1u) << "only the first tick of a still screen captures";

    std::vector<std::uint32_t> colours;
    for (int i = 1; i <= 12; ++i) {
        const int r = 20 * i, g = 255 - 20 * i, b = (i % 2) * 200;
        colours.push_back(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
        window.fill(r, g, b);  // returns once the server has drawn it
        ASSERT_TRUE(test::waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return !pictures.empty() && pictures.back() == colours.back();
            },
            60s))
            << "colour " << i << " not captured";
    }
    const std::size_t afterChanges = count();
    ASSERT_TRUE(idleTicks(18));
    stream->stop();
    EXPECT_EQ(count(), afterChanges) << "a still screen again: idle ticks";
    const auto statistics = stream->statistics();
    EXPECT_EQ(statistics.completeFrames, count());
    EXPECT_GT(statistics.idleFrames, 20u);

    // Every colour the window showed is in the captured pictures, in order.
    std::lock_guard lock(mutex);
    std::size_t next = 0;
    for (std::uint32_t picture : pictures)
        if (next < colours.size() && picture == colours[next]) ++next;
    EXPECT_EQ(next, colours.size()) << "changes captured: " << next << " of " << colours.size();
}

// A change the consumer cannot take (its writer is behind, the recording is paused) is not
// read from the screen: it waits, and the first tick the consumer can take it again captures
// the picture as it is then. The tick log names what each tick did.
TEST(ScreenStream, AChangeTheConsumerCannotTakeWaitsUnreadUntilItCan) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the X server of scripts/test";
    setenv("DISPLAY", display->c_str(), 1);
    const std::string tickLog = ::testing::TempDir() + "/screen-stream-ticks.log";
    setenv("VISTREL_CAPTURE_TICK_LOG", tickLog.c_str(), 1);
    constexpr int kLeft = 1400, kTop = 500, kSide = 32;
    test::TestWindow window(kLeft, kTop, kSide, kSide, 10, 20, 30);

    std::atomic<bool> accepting{true};
    std::mutex mutex;
    std::vector<std::uint32_t> pictures;
    auto configuration = areaStream({kLeft, kTop, kSide, kSide}, 30);
    configuration.acceptsFrame = [&] { return accepting.load(); };
    auto stream = platform::makeScreenStream(
        configuration,
        [&](platform::ScreenFrame frame) {
            if (frame.status != platform::FrameStatus::complete) return;
            std::lock_guard lock(mutex);
            pictures.push_back(colourAt(frame, kSide / 2, kSide / 2));
        },
        {});
    auto snapshot = [&] {
        std::lock_guard lock(mutex);
        return pictures;
    };
    auto ticks = [&](std::uint64_t count) {
        const std::uint64_t from = stream->statistics().ticks;
        return test::waitUntil([&] { return stream->statistics().ticks >= from + count; }, 60s);
    };
    stream->start();
    ASSERT_TRUE(test::waitUntil([&] { return !snapshot().empty(); }, 60s));
    ASSERT_TRUE(ticks(3));
    ASSERT_EQ(snapshot().size(), 1u);

    accepting = false;
    window.fill(200, 100, 0);
    ASSERT_TRUE(test::waitUntil([&] { return stream->statistics().skippedNotReady > 3; }, 60s))
        << "the change stays pending tick after tick";
    EXPECT_EQ(snapshot().size(), 1u) << "nothing is captured while the consumer cannot take it";

    window.fill(0, 100, 200);  // changes again while waiting: only the newest picture matters
    accepting = true;
    ASSERT_TRUE(test::waitUntil([&] { return snapshot().size() >= 2; }, 60s));
    ASSERT_TRUE(ticks(9));
    stream->stop();
    unsetenv("VISTREL_CAPTURE_TICK_LOG");
    const auto captured = snapshot();
    ASSERT_EQ(captured.size(), 2u) << "one capture once the consumer takes frames again";
    EXPECT_EQ(captured[1], 0x0064c8u);
    const auto statistics = stream->statistics();
    EXPECT_EQ(statistics.completeFrames, 2u);
    EXPECT_EQ(statistics.failedGrabs, 0u);
    EXPECT_EQ(statistics.skippedNoBuffer, 0u);
    EXPECT_GE(statistics.changedTicks, 2u);

    // One line per tick: what it did, in the statistics' terms.
    std::ifstream log(tickLog);
    std::string line;
    std::map<std::string, std::uint64_t> outcomes;
    std::uint64_t lines = 0;
    while (std::getline(log, line)) {
        if (line.empty() || line[0] == '#') continue;
        ++lines;
        std::istringstream fields(line);
        std::string tick, time, damage, pointer, outcome;
        fields >> tick >> time >> damage >> pointer >> outcome;
        ++outcomes[outcome];
    }
    EXPECT_EQ(lines, statistics.ticks);
    EXPECT_EQ(outcomes["frame"], 2u);
    EXPECT_EQ(outcomes["not_ready"], statistics.skippedNotReady);
    EXPECT_EQ(outcomes["idle"] + outcomes["not_ready"], statistics.idleFrames);
    std::filesystem::remove(tickLog);
}

// A picture carries the moment the screen changed to what it shows, not the moment the next
// tick read it: at two ticks a second, a read comes up to half a second after the change. A
// change made while the consumer could not take pictures shows from the moment it can again.
TEST(ScreenStream, APictureIsStampedWhenTheScreenChangedToIt) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr int kLeft = 1300, kTop = 700, kSide = 32;
    test::TestWindow window(kLeft, kTop, kSide, kSide, 10, 20, 30);
    struct Stamped {
        std::uint32_t colour = 0;
        std::int64_t time = 0;
    };
    std::atomic<bool> accepting{true};
    std::mutex mutex;
    std::vector<Stamped> pictures;
    auto configuration = areaStream({kLeft, kTop, kSide, kSide}, 2);
    configuration.acceptsFrame = [&] { return accepting.load(); };
    auto stream = platform::makeScreenStream(
        configuration,
        [&](platform::ScreenFrame frame) {
            if (frame.status != platform::FrameStatus::complete) return;
            std::lock_guard lock(mutex);
            pictures.push_back({colourAt(frame, kSide / 2, kSide / 2), frame.presentationTimeNanos});
        },
        {});
    auto pictureOf = [&](std::uint32_t colour) -> std::optional<Stamped> {
        std::lock_guard lock(mutex);
        if (pictures.empty() || pictures.back().colour != colour) return std::nullopt;
        return pictures.back();
    };
    stream->start();
    ASSERT_TRUE(test::waitUntil([&] { return pictureOf(0x0a141e).has_value(); }, 60s));

    constexpr std::int64_t kMillisecond = 1'000'000;
    for (int i = 1; i <= 3; ++i) {
        const int r = 60 * i, g = 200 - 50 * i, b = 90;
        const auto colour = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        const std::int64_t before = platform::monotonicNanos();
        window.fill(r, g, b);  // returns once the server has drawn it
        const std::int64_t after = platform::monotonicNanos();
        ASSERT_TRUE(test::waitUntil([&] { return pictureOf(colour).has_value(); }, 60s)) << "change " << i;
        const std::int64_t stamp = pictureOf(colour)->time;
        EXPECT_GE(stamp, before - kMillisecond) << "change " << i;
        EXPECT_LE(stamp, after + kMillisecond)
            << "change " << i << ": stamped " << (stamp - after) / kMillisecond
            << " ms after the screen changed";
    }

    accepting = false;
    const std::uint64_t refused = stream->statistics().skippedNotReady;
    window.fill(250, 250, 0);
    ASSERT_TRUE(test::waitUntil([&] { return stream->statistics().skippedNotReady > refused; }, 60s));
    const std::int64_t resumed = platform::monotonicNanos();
    accepting = true;
    ASSERT_TRUE(test::waitUntil([&] { return pictureOf(0xfafa00).has_value(); }, 60s));
    EXPECT_GE(pictureOf(0xfafa00)->time, resumed) << "shown from the moment pictures are taken again";
    stream->stop();

    std::lock_guard lock(mutex);
    for (std::size_t i = 1; i < pictures.size(); ++i) EXPECT_GT(pictures[i].time, pictures[i - 1].time);
}

// The server's millisecond stamps on the monotonic clock: the middle of the millisecond named,
// through the wrap of the 32-bit stamp, never after the moment asked about; stamps far from it
// name nothing. The test server counts on our clock.
TEST(ServerClock, TurnsServerStampsIntoMonotonicTime) {
    constexpr std::int64_t kMs = 1'000'000;
    const auto clock = platform::ServerClock::sameAsMonotonic();
    struct Case {
        std::int64_t now;
        std::uint32_t stamp;
        std::optional<std::int64_t> expected;
    };
    const std::int64_t wrapped = (std::int64_t{1} << 32) * kMs;  // the stamp's clock wrapped once
    const Case cases[] = {
        {5000 * kMs + 300'000, 4990, 4990 * kMs + kMs / 2},
        {5000 * kMs + 300'000, 5000, 5000 * kMs + 300'000},  // not after now
        {wrapped + 3 * kMs, 0xfffffffe, wrapped - 2 * kMs + kMs / 2},
        {5000 * kMs, 5000 + 120'000, std::nullopt},
        {200'000 * kMs, 5000, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(clock.toMonotonicNanos(c.stamp, c.now), c.expected) << c.stamp;
    EXPECT_FALSE(platform::ServerClock().toMonotonicNanos(4990, 5000 * kMs));

    if (test::useXServer()) {
        EXPECT_TRUE(platform::ServerClock::measure().usable());
    }
}

// The server's time is the stamp of the notification of our own change of the selection, never of
// another client's that came first and waited in the queue with its older time: another copy of
// the application measuring (a change to none), or a client that takes the selection.
TEST(ServerClock, TakesTheTimeOnlyFromItsOwnChange) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::int64_t kMs = 1'000'000;
    xcb_connection_t* ours = xcb_connect(nullptr, nullptr);
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(ours));
    ASSERT_FALSE(xcb_connection_has_error(other));
    auto roundTrip = [](xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    platform::ServerTimeProbe probe(ours);
    ASSERT_TRUE(probe.usable());
    roundTrip(ours);  // the probe hears of the selection's changes from now on
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const char name[] = "_VISTREL_SERVER_TIME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    const xcb_window_t taker = xcb_generate_id(other);
    xcb_create_window(other, 0, taker, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const xcb_window_t owner : {xcb_window_t{XCB_WINDOW_NONE}, taker}) {
        xcb_set_selection_owner(other, owner, selection, XCB_CURRENT_TIME);
        roundTrip(other);  // changed: its notification is on its way to the probe
        // Its time lies behind us by more than the measurement's margin.
        const std::int64_t changed = platform::monotonicNanos();
        while (platform::monotonicNanos() < changed + 4 * kMs) std::this_thread::sleep_for(1ms);
        const std::int64_t before = platform::monotonicNanos() / kMs;
        const auto stamp = probe.now();
        const std::int64_t after = platform::monotonicNanos() / kMs;
        ASSERT_TRUE(stamp) << owner;
        EXPECT_GE(static_cast<std::int32_t>(*stamp - static_cast<std::uint32_t>(before)), -1) << owner;
        EXPECT_GE(static_cast<std::int32_t>(static_cast<std::uint32_t>(after) - *stamp), -1) << owner;
    }
    xcb_disconnect(other);
    xcb_disconnect(ours);
}

// Measuring the server's clock shows a compositing manager nothing: it hears of every window made
// as a child of the root (a top-level window to it), and xcompmgr, told of one that came and went
// as it drew, at times left the screen's next change undrawn for as long as nothing else happened.
TEST(ServerClock, MeasuringIsHeardOfByNoManager) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    xcb_connection_t* manager = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(manager));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(manager)).data;
    // A window of the listener's own, unmapped: a change of its property marks where the
    // listener's events of the measurement end.
    const xcb_window_t marker = xcb_generate_id(manager);
    const std::uint32_t markerMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(manager, 0, marker, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &markerMask);
    // What compositing managers ask to hear of the root.
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    ASSERT_EQ(xcb_request_check(manager, xcb_change_window_attributes_checked(manager, screen->root,
                                                                              XCB_CW_EVENT_MASK, &rootMask)),
              nullptr);

    EXPECT_TRUE(platform::ServerClock::measure().usable());

    xcb_change_property(manager, XCB_PROP_MODE_APPEND, marker, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(manager);
    std::vector<int> heard;  // the event types heard before the mark
    while (xcb_generic_event_t* event = xcb_wait_for_event(manager)) {
        const int type = event->response_type & 0x7f;
        const bool mark = type == XCB_PROPERTY_NOTIFY &&
                          reinterpret_cast<xcb_property_notify_event_t*>(event)->window == marker;
        std::free(event);
        if (mark) break;
        heard.push_back(type);
    }
    EXPECT_TRUE(heard.empty()) << heard.size() << " events, the first of type " << heard.front();
    xcb_disconnect(manager);
}

}  // namespace
}  // namespace vistrel
