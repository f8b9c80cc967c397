// Input that goes to this process's own windows is no input of the recording: real XTest clicks
// and keys (xdotool) on a Qt window of the test process reach neither the trackers nor the
// overlays, while the same on a plain window of another X client do.
#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "InputTestSupport.h"
#include "core/capture/inputs/CursorTracker.h"
#include "core/capture/inputs/KeyboardShortcutTracker.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11input/GlobalInput.h"
#include "views/components/OwnPressNotes.h"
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
    EXPECT_EQ(events[0].combo, "Ctrl+J");
    EXPECT_EQ(shown, std::vector<QString>{"Ctrl+J"});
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

// Moves its window out from under the pointer as it takes a press in, as the recording bar
// shrinks when its Stop is clicked.
class StepAside : public QObject {
public:
    explicit StepAside(QWidget* window) : window_(window) { window->installEventFilter(this); }
    bool pressed() const { return pressed_; }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && !pressed_) {
            pressed_ = true;
            window_->move(window_->x(), window_->y() + 2 * window_->height());
        }
        return false;
    }

private:
    QWidget* window_;
    bool pressed_ = false;
};

// The monitor looks at a press only when its thread gets to it, on a busy machine after the
// window clicked has answered the press. Here its thread is held on the other client's press
// while this process's window is clicked and steps aside; that press is still this process's
// own, and neither it nor its release reaches the handler.
TEST_F(OwnWindowsInput, APressOnThisProcessStaysItsOwnWhenItsWindowStepsAsideBeforeTheMonitorLooks) {
    views::noteOwnPressesForGlobalInput();
    std::mutex lock;
    std::condition_variable released;
    bool held = true;
    std::vector<platform::MouseButtonEvent> events;
    platform::GlobalInputHandlers handlers;
    handlers.onMouseButton = [&](const platform::MouseButtonEvent& event) {
        std::unique_lock guard(lock);
        events.push_back(event);
        released.wait(guard, [&] { return !held; });
    };
    auto monitor = platform::makeGlobalInputMonitor(std::move(handlers));
    const auto release = [&] {
        {
            std::lock_guard guard(lock);
            held = false;
        }
        released.notify_all();
    };
    // Whatever fails, the monitor's thread is let go before the monitor waits for it.
    const std::unique_ptr<void, std::function<void(void*)>> letGo(&held, [&](void*) { release(); });
    const auto reported = [&] {
        std::lock_guard guard(lock);
        return events;
    };
    const auto centre = [](int x) {
        return std::to_string(x + kSize / 2) + " " + std::to_string(kOwnY + kSize / 2);
    };

    ASSERT_EQ(test::run("xdotool mousemove " + centre(kOtherX) + " click 1"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !reported().empty(); }))
        << "the monitor holds on the other's press";
    StepAside aside(own_.get());
    ASSERT_EQ(test::run("xdotool mousemove " + centre(kOwnX) + " click 1"), 0);
    ASSERT_TRUE(test::waitUntil([&] {
        return aside.pressed() && test::output("xdotool getmouselocation --shell | grep WINDOW=") !=
                                      "WINDOW=" + std::to_string(own_->windowHandle()->winId());
    })) << "the window took the press in and the server moved it from under the pointer";
    release();
    // A right click on the other's window after it: once its release is reported, the monitor
    // has judged the press in between.
    ASSERT_EQ(test::run("xdotool mousemove " + centre(kOtherX) + " click 3"), 0);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto all = reported();
        return !all.empty() && all.back().button == 3 && !all.back().pressed;
    }));
    monitor->stop();

    std::vector<std::pair<int, bool>> seen;
    for (const auto& event : reported()) seen.emplace_back(event.button, event.pressed);
    const std::vector<std::pair<int, bool>> expected = {{1, true}, {1, false}, {3, true}, {3, false}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace vistrel
