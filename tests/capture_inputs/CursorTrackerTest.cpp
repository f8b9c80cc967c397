#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <thread>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/inputs/CursorTracker.h"
#include "core/platform/x11/ScreenCapture.h"

namespace vistrel {
namespace {

TEST(CursorType, FollowsTheXCursorName) {
    struct Case {
        const char* name;
        CursorType type;
    };
    for (const Case c : {Case{"left_ptr", CursorType::arrow}, Case{"default", CursorType::arrow},
                         Case{"xterm", CursorType::iBeam}, Case{"text", CursorType::iBeam},
                         Case{"hand1", CursorType::hand}, Case{"hand2", CursorType::hand},
                         Case{"pointer", CursorType::hand}, Case{"crosshair", CursorType::crosshair},
                         Case{"sb_h_double_arrow", CursorType::resizeHorizontal},
                         Case{"col-resize", CursorType::resizeHorizontal},
                         Case{"sb_v_double_arrow", CursorType::resizeVertical},
                         Case{"row-resize", CursorType::resizeVertical},
                         Case{"nwse-resize", CursorType::resizeDiagonal},
                         Case{"bottom_right_corner", CursorType::resizeDiagonal},
                         Case{"not-allowed", CursorType::notAllowed},
                         Case{"context-menu", CursorType::contextMenu}, Case{"watch", CursorType::arrow},
                         Case{"", CursorType::arrow}})
        EXPECT_EQ(cursorTypeForName(c.name), c.type) << c.name;
}

// A window of another X client whose cursor is a named one (as cursor themes name theirs).
class CursorWindow {
public:
    CursorWindow(int x, int y, int size, const char* cursorName, std::uint16_t glyph) {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_font_t font = xcb_generate_id(connection_);
        xcb_open_font(connection_, font, 6, "cursor");
        xcb_cursor_t cursor = xcb_generate_id(connection_);
        xcb_create_glyph_cursor(connection_, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
        xcb_xfixes_query_version_reply_t* version =
            xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr);
        free(version);
        xcb_xfixes_set_cursor_name(connection_, cursor, static_cast<std::uint16_t>(strlen(cursorName)), cursorName);
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, 1, cursor};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(size),
                          static_cast<std::uint16_t>(size), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR, values);
        xcb_map_window(connection_, window_);
        xcb_free_cursor(connection_, cursor);
        xcb_close_font(connection_, font);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // round trip
    }
    ~CursorWindow() {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

int primaryBottom() {
    for (const auto& display : platform::readShareableContent().displays)
        if (display.primary) return display.frame.y + display.frame.height;
    return 0;
}

class CursorTrackerOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::useTestDisplay()) GTEST_SKIP() << "no X server";
        // Held for the test: an X server resets (pointer back to the middle) when its last
        // client leaves, which would undo each xdotool command.
        keeper_ = xcb_connect(nullptr, nullptr);
        bottom_ = primaryBottom();
        ASSERT_GT(bottom_, 0);
    }

    // Waits until the tracker has a sample at (x, y) in root pixels.
    bool waitForPosition(const CursorTracker& tracker, int x, int y) {
        return test::waitUntil([&] {
            const auto frames = tracker.frames();
            return !frames.empty() && frames.back().position.x == x && frames.back().position.y == bottom_ - y;
        });
    }

    static std::string describe(const CursorTracker& tracker) {
        const auto frames = tracker.frames();
        if (frames.empty()) return "no samples";
        return std::to_string(frames.size()) + " samples, last at " + std::to_string(frames.back().position.x) +
               ", " + std::to_string(frames.back().position.y) + " type " +
               std::string(rawValue(frames.back().type));
    }

    void TearDown() override {
        if (keeper_) xcb_disconnect(keeper_);
    }

    xcb_connection_t* keeper_ = nullptr;
    int bottom_ = 0;
};

TEST_F(CursorTrackerOnX, ClicksScrollsAndDragsBecomeSamplesWithBottomLeftPositions) {
    test::TempDir folder;
    ASSERT_EQ(test::run("xdotool mousemove 300 200"), 0);
    CursorTracker tracker;
    tracker.startTracking(std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(tracker.frames().empty()) << "no sample before the start time";
    tracker.setStartTime(platform::monotonicNanos());
    ASSERT_TRUE(waitForPosition(tracker, 300, 200)) << describe(tracker);

    ASSERT_EQ(test::run("xdotool click 1"), 0);
    ASSERT_EQ(test::run("xdotool click 3"), 0);
    ASSERT_EQ(test::run("xdotool click 4 click 5"), 0);
    // A drag: the button stays down until the pointer has been sampled at the drag's end.
    ASSERT_EQ(test::run("xdotool mousedown 1 sleep 0.1 mousemove 400 260"), 0);
    ASSERT_TRUE(waitForPosition(tracker, 400, 260));
    ASSERT_EQ(test::run("xdotool mouseup 1"), 0);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto frames = tracker.frames();
        return !frames.empty() && !frames.back().isClicking;
    })) << "the release was never sampled";
    tracker.stopTracking();
    const auto frames = tracker.frames();

    // Each press is marked from its sample until the release's sample, which is not clicking:
    // a run of clicking samples as long as the button was down.
    struct Run {
        std::size_t first, end;  // the press's sample; the release's
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].isClicking) continue;
        EXPECT_FALSE(frames[i].scrollDelta);
        if (i == 0 || !frames[i - 1].isClicking) runs.push_back({i, frames.size()});
        if (i + 1 < frames.size() && !frames[i + 1].isClicking) runs.back().end = i + 1;
    }
    ASSERT_EQ(runs.size(), 3u);  // left, right, the drag's press
    for (const Run& run : runs) ASSERT_LT(run.end, frames.size()) << "a press without its release";
    EXPECT_EQ(frames[runs[0].first].position.x, 300);
    EXPECT_EQ(frames[runs[0].first].position.y, bottom_ - 200);
    EXPECT_EQ(frames[runs[2].first].position.y, bottom_ - 200);
    // The drag's press holds through the move: its samples at the drag's end are clicking too.
    const auto dragEnd =
        std::find_if(frames.begin() + static_cast<std::ptrdiff_t>(runs[2].first),
                     frames.begin() + static_cast<std::ptrdiff_t>(runs[2].end),
                     [&](const auto& f) { return f.position.x == 400 && f.position.y == bottom_ - 260; });
    EXPECT_NE(dragEnd, frames.begin() + static_cast<std::ptrdiff_t>(runs[2].end))
        << "the press ended before the pointer reached the drag's end";
    EXPECT_EQ(frames[runs[2].end].position.x, 400);

    std::vector<Point> scrolls;
    for (const auto& frame : frames)
        if (frame.scrollDelta) scrolls.push_back(*frame.scrollDelta);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].y, 1);
    EXPECT_EQ(scrolls[1].y, -1);

    EXPECT_GT(frames.size(), 20u);  // regular samples between the events
    double last = 0;
    for (const auto& frame : frames) {
        EXPECT_GE(frame.timestamp, 0);
        EXPECT_FALSE(frame.swayAngle);
        last = std::max(last, frame.timestamp);
    }
    EXPECT_EQ(frames.back().position.x, 400);
    EXPECT_EQ(frames.back().position.y, bottom_ - 260);

    tracker.writeFile(folder.path());
    const auto file = CursorMetadata::read(folder.path() / "cursor.json");
    ASSERT_EQ(file.frames.size(), frames.size());
    EXPECT_EQ(file.clickEvents().size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(file.frames[i].isClicking, frames[i].isClicking) << i;
}

// Quick clicks, each a press and its release a moment apart: the samples the polling takes
// meanwhile never mark a press again after its release's sample, so the track holds exactly one
// press per click.
TEST_F(CursorTrackerOnX, EachOfManyQuickClicksIsOnePress) {
    constexpr int kClicks = 200;
    ASSERT_EQ(test::run("xdotool mousemove 500 400"), 0);
    CursorTracker tracker;
    tracker.startTracking(platform::monotonicNanos());
    ASSERT_TRUE(waitForPosition(tracker, 500, 400)) << describe(tracker);
    // A scroll after the clicks: once its sample is in, the clicks' samples are too.
    ASSERT_EQ(test::run("xdotool click --repeat " + std::to_string(kClicks) + " --delay 3 1 click 4"), 0);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto frames = tracker.frames();
            return std::any_of(frames.begin(), frames.end(),
                               [](const auto& f) { return f.scrollDelta.has_value(); });
        },
        std::chrono::seconds(60)));
    tracker.stopTracking();
    const auto frames = tracker.frames();
    int presses = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        presses += frames[i].isClicking && (i == 0 || !frames[i - 1].isClicking) ? 1 : 0;
    EXPECT_EQ(presses, kClicks);
}

TEST_F(CursorTrackerOnX, ShapeIsTheCursorOfTheWindowUnderThePointerInAnyApplication) {
    CursorWindow text(600, 300, 80, "xterm", 152);  // XC_xterm
    CursorWindow link(700, 300, 80, "hand2", 60);   // XC_hand2
    CursorTracker tracker;
    tracker.startTracking(std::nullopt);
    tracker.setStartTime(platform::monotonicNanos());
    struct Case {
        int x, y;
        CursorType type;
    };
    for (const Case c : {Case{640, 340, CursorType::iBeam}, Case{740, 340, CursorType::hand},
                         Case{640, 340, CursorType::iBeam}}) {
        ASSERT_EQ(test::run("xdotool mousemove " + std::to_string(c.x) + " " + std::to_string(c.y)), 0);
        EXPECT_TRUE(test::waitUntil([&] {
            const auto frames = tracker.frames();
            return !frames.empty() && frames.back().position.x == c.x && frames.back().type == c.type;
        })) << c.x << ": " << describe(tracker);
    }
    tracker.stopTracking();
}

TEST_F(CursorTrackerOnX, StopsSamplingWhenStopped) {
    CursorTracker tracker;
    tracker.startTracking(platform::monotonicNanos());
    ASSERT_TRUE(test::waitUntil([&] { return tracker.frames().size() >= 5; }));
    tracker.stopTracking();
    const auto count = tracker.frames().size();
    test::run("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tracker.frames().size(), count);
    tracker.stopTracking();  // twice: nothing happens
}

}  // namespace
}  // namespace vistrel
