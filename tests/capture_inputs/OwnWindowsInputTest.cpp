// Input that goes to this process's own windows is no input of the recording: real XTest clicks
// and keys (xdotool) on a Qt window of the test process reach neither the trackers nor the
// overlays, while the same on a plain window of another X client do.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <QWidget>

#include <thread>

#include <xcb/xcb.h>

#include "InputTestSupport.h"
#include "core/capture/inputs/CursorTracker.h"
#include "core/capture/inputs/KeyboardShortcutTracker.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11input/GlobalInput.h"
#include "views/overlays/LiveOverlays.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

class OwnWindowsInput : public ::testing::Test {
protected:
    static constexpr int kOwnX = 120, kOwnY = 120, kOtherX = 520, kOtherY = 120, kSize = 200;

    void SetUp() override {
        if (!test::useTestDisplay() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server of scripts/test";
        // Held for the test: the X server resets when its last client leaves.
        keeper_ = xcb_connect(nullptr, nullptr);
        own_ = std::make_unique<QLineEdit>();
        own_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        own_->setGeometry(kOwnX, kOwnY, kSize, kSize);
        own_->show();
        other_ = std::make_unique<test::ColorWindow>(kOtherX, kOtherY, kSize, kSize, 0x3060c0);
        ASSERT_TRUE(test::waitUntil([&] { return own_->isVisible() && own_->windowHandle()->isExposed(); }));
        bottom_ = platform::primaryDisplayBottom();
    }

    void TearDown() override {
        own_.reset();
        other_.reset();
        if (keeper_) xcb_disconnect(keeper_);
    }

    // Clicks the middle of this process's window, then the middle of the other client's.
    static void clickBoth() {
        for (int x : {kOwnX, kOtherX}) {
            ASSERT_EQ(test::run("xdotool mousemove " + std::to_string(x + kSize / 2) + " " +
                                std::to_string(kOwnY + kSize / 2) + " click 1"),
                      0);
            test::runFor(150ms);
        }
    }

    // Types a shortcut with this process's window focused, then one with the other's focused.
    void typeIntoBoth() {
        own_->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return own_->hasFocus(); }));
        ASSERT_EQ(test::run("xdotool key ctrl+k"), 0);
        test::runFor(150ms);
        ASSERT_EQ(test::run("xdotool windowfocus --sync " + std::to_string(other_->id()) + " key ctrl+j"), 0);
        test::runFor(150ms);
    }

    std::unique_ptr<QLineEdit> own_;
    std::unique_ptr<test::ColorWindow> other_;
    xcb_connection_t* keeper_ = nullptr;
    int bottom_ = 0;
};

TEST_F(OwnWindowsInput, TheCursorTrackKeepsOnlyTheOtherClientsPressButSamplesThePointerEverywhere) {
    CursorTracker tracker;
    tracker.startTracking(platform::monotonicNanos());
    clickBoth();
    ASSERT_EQ(test::run("xdotool mousemove " + std::to_string(kOwnX + 10) + " " + std::to_string(kOwnY + 10) +
                        " click 4"),
              0);  // a scroll over this process's window
    ASSERT_TRUE(test::waitUntil([&] {
        const auto frames = tracker.frames();
        return !frames.empty() && frames.back().position.x == kOwnX + 10;
    })) << "the polling samples over this process's windows too";
    std::this_thread::sleep_for(100ms);
    tracker.stopTracking();

    std::vector<Point> presses;  // where each press began (samples while it lasts are clicking too)
    int scrolls = 0, samplesOverOwn = 0;
    bool wasClicking = false;
    for (const auto& frame : tracker.frames()) {
        if (frame.isClicking && !wasClicking) presses.push_back(frame.position);
        wasClicking = frame.isClicking;
        if (frame.scrollDelta) ++scrolls;
        if (frame.position.x == kOwnX + kSize / 2 && frame.position.y == bottom_ - (kOwnY + kSize / 2))
            ++samplesOverOwn;
    }
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].x, kOtherX + kSize / 2);
    EXPECT_EQ(presses[0].y, bottom_ - (kOwnY + kSize / 2));
    EXPECT_EQ(scrolls, 0);
    EXPECT_GT(samplesOverOwn, 0);
}

TEST_F(OwnWindowsInput, ShortcutsTypedIntoThisProcessAreNotRecordedNorShown) {
    KeyboardShortcutTracker tracker;
    tracker.startTracking(platform::monotonicNanos());
    ASSERT_TRUE(tracker.isTracking());
    LiveKeyboardBadgeOverlay badge;
    badge.start(Rect{{0, 0}, {1920, 1080}});
    std::vector<QString> shown;
    QObject::connect(&badge.state(), &KeyboardBadgeOverlayState::activeComboChanged, &badge.state(), [&] {
        if (badge.state().activeCombo()) shown.push_back(*badge.state().activeCombo());
    });
    typeIntoBoth();
    ASSERT_TRUE(test::waitUntil([&] { return !tracker.events().empty() && !shown.empty(); }));
    test::runFor(200ms);
    tracker.stopTracking();
    badge.stop();
    const auto events = tracker.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].combo, "⌃J");
    EXPECT_EQ(shown, std::vector<QString>{"⌃J"});
}

TEST_F(OwnWindowsInput, RipplesShowOnlyForTheOtherClientsPress) {
    LiveClickRippleOverlay ripple;
    ripple.start(Rect{{0, 0}, {1920, 1080}});
    std::vector<QPointF> rings;
    QObject::connect(&ripple.state(), &RippleOverlayState::activeChanged, &ripple.state(), [&] {
        if (ripple.state().active()) rings.push_back(ripple.state().active()->position);
    });
    clickBoth();
    ASSERT_TRUE(test::waitUntil([&] { return !rings.empty(); }));
    test::runFor(200ms);
    ripple.stop();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].x(), kOtherX + kSize / 2);
}

}  // namespace
}  // namespace vistrel
