#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSettings>

#include <thread>
#include <vector>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "media/TestMedia.h"
#include "views/overlays/LiveOverlays.h"
#include "views/overlays/OverlayViews.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(LiveOverlays, PressPositionIsMeasuredFromTheDisplaysTopLeft) {
    EXPECT_EQ(overlayViewPoint({100, 900}, Rect{{0, 0}, {1512, 982}}), QPointF(100, 82));
    EXPECT_EQ(overlayViewPoint({2000, 500}, Rect{{1920, 100}, {1280, 1024}}), QPointF(80, 624));
}

// When an overlay's state changed, and whether it still showed something after the change.
struct StateChange {
    bool showing;
    Clock::time_point when;
};

// The moments it went from showing to nothing.
std::vector<Clock::time_point> goneAt(const std::vector<StateChange>& changes) {
    std::vector<Clock::time_point> gone;
    for (const StateChange& change : changes)
        if (!change.showing) gone.push_back(change.when);
    return gone;
}

// The second press comes while the first ring shows, so the first press's clearing falls due while
// the second ring shows. A busy machine may keep the test from the second press until the first
// ring has gone: then that did not happen, and the test tries again.
TEST(LiveOverlays, ANewPressReplacesTheRingWhichGoes550MillisecondsAfterIt) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        RippleOverlayState state;
        std::vector<StateChange> changes;
        QObject::connect(&state, &RippleOverlayState::activeChanged, [&] {
            changes.push_back({state.active().has_value(), Clock::now()});
        });
        state.trigger({10, 10});
        const QUuid first = state.active()->id;
        test::runFor(300ms);
        if (!state.active()) continue;
        const auto second = Clock::now();
        state.trigger({50, 60});
        ASSERT_TRUE(state.active());
        EXPECT_NE(state.active()->id, first);
        EXPECT_EQ(state.active()->position, QPointF(50, 60));
        ASSERT_TRUE(test::waitUntil([&] { return !state.active(); }, 60s));
        // It went once, a lifetime after the second press: the first press's clearing left it.
        const auto gone = goneAt(changes);
        ASSERT_EQ(gone.size(), 1u) << "the first ring's clearing must not remove the second";
        EXPECT_GE(gone[0] - second, 540ms);
        return;
    }
    FAIL() << "the first ring was always gone before the second press";
}

TEST(LiveOverlays, EachShortcutRestartsTheBadgesTimeAndShowsItsText) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        KeyboardBadgeOverlayState state;
        std::vector<StateChange> changes;
        std::vector<QString> shown;
        QObject::connect(&state, &KeyboardBadgeOverlayState::activeComboChanged, [&] {
            changes.push_back({state.activeCombo().has_value(), Clock::now()});
            if (state.activeCombo()) shown.push_back(*state.activeCombo());
        });
        state.trigger("⌘S");
        test::runFor(1000ms);
        if (!state.activeCombo()) continue;  // past the first shortcut's 1.4 s already
        const auto second = Clock::now();
        state.trigger("⌃⌥⌘K");
        EXPECT_EQ(state.activeCombo(), std::optional<QString>("⌃⌥⌘K"));
        ASSERT_TRUE(test::waitUntil([&] { return !state.activeCombo(); }, 60s));
        // The badge went once, 1.4 s after the second shortcut: the first one's time did not end it.
        EXPECT_EQ(shown, (std::vector<QString>{"⌘S", "⌃⌥⌘K"}));
        const auto gone = goneAt(changes);
        ASSERT_EQ(gone.size(), 1u) << "the first shortcut's time ended the second's badge";
        EXPECT_GE(gone[0] - second, 1390ms);
        return;
    }
    FAIL() << "the first badge was always gone before the second shortcut";
}

TEST(LiveOverlays, StopBeforeStartOrTwiceDoesNothing) {
    LiveClickRippleOverlay ripple;
    ripple.stop();
    ripple.stop();
    LiveKeyboardBadgeOverlay badge;
    badge.stop();
    EXPECT_EQ(ripple.panel(), nullptr);
}

using test::media::Picture;

bool anyPixel(const std::vector<Picture>& pictures, int x0, int y0, int x1, int y1,
              const std::function<bool(const std::uint8_t*)>& test) {
    for (const auto& picture : pictures)
        for (int y = std::max(0, y0); y < std::min(picture.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(picture.width, x1); ++x)
                if (test(picture.at(x, y))) return true;
    return false;
}

// Records with both overlays on while the test clicks and presses a shortcut.
class LiveOverlaysInRecordings : public ::testing::Test {
protected:
    static constexpr int kAreaX = 760, kAreaY = 700, kAreaWidth = 400, kAreaHeight = 380;
    static constexpr int kClickX = 960, kClickY = 800;
    // Where the press and the badge land in the recorded area: the badge is centred, its bottom
    // 60 points above the display's.
    static constexpr int kPressX = kClickX - kAreaX, kPressY = kClickY - kAreaY;
    static constexpr int kBadgeBottom = 1080 - 60 - kAreaY;

    void SetUp() override {
        if (!test::useTestDisplay() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X server";
        qputenv("XDG_MOVIES_DIR", "");
    }

    // A light ring around the press on the dark blue window.
    static bool lightRing(const std::vector<Picture>& pictures) {
        return anyPixel(pictures, kPressX - 46, kPressY - 46, kPressX + 46, kPressY + 46,
                        [](const std::uint8_t* p) { return p[0] > 90 && p[1] > 90; });
    }
    static bool lightMiddle(const std::vector<Picture>& pictures) {
        return anyPixel(pictures, kPressX - 8, kPressY - 8, kPressX + 8, kPressY + 8,
                        [](const std::uint8_t* p) { return p[0] > 90; });
    }
    // The badge: white text on near-black.
    static bool whiteText(const std::vector<Picture>& pictures) {
        return anyPixel(pictures, 200 - 60, kBadgeBottom - 45, 200 + 60, kBadgeBottom,
                        [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
    }
    static bool nearBlack(const std::vector<Picture>& pictures) {
        return anyPixel(pictures, 200 - 60, kBadgeBottom - 45, 200 + 60, kBadgeBottom,
                        [](const std::uint8_t* p) { return p[0] < 12 && p[2] < 30; });
    }

    using During = std::function<void(CaptureEngine&, test::ColorWindow&)>;

    std::filesystem::path record(bool window, const During& during) {
        test::ColorWindow background(kAreaX, kAreaY, kAreaWidth, kAreaHeight, 0x141450);
        CaptureComponents components;
        addLiveOverlays(components);
        CaptureEngine engine(makeLinuxCapturePlatform(), components);
        engine.configuration().frameRate = 10;
        engine.configuration().captureSystemAudio = false;
        engine.configuration().captureCursor = false;
        engine.configuration().showLiveClickRipple = true;
        engine.configuration().showLiveKeyboardBadges = true;
        engine.requestPermission();
        EXPECT_TRUE(engine.hasPermission());
        std::optional<CaptureWindow> target;
        std::optional<Rect> area;
        if (window) {
            for (const auto& w : engine.availableWindows())
                if (w.windowID == background.id()) target = w;
            EXPECT_TRUE(target);
        } else {
            area = Rect{{kAreaX, kAreaY}, {kAreaWidth, kAreaHeight}};
        }
        bool started = false;
        std::exception_ptr error;
        engine.startCapture(std::nullopt, target, {}, area, [&](std::exception_ptr e) {
            error = e;
            started = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return started; }, 15s));
        EXPECT_EQ(error, nullptr);
        during(engine, background);
        bool stopped = false;
        engine.stopCapture([&] { stopped = true; });
        EXPECT_TRUE(test::waitUntil([&] { return stopped; }, 30s));
        return engine.outputURL().value_or("");
    }

    // Acts (a click, a key) until the screen shows what `shown` looks for, then keeps the event
    // loop from running, so the overlay neither fades nor goes, until the recording has written a
    // picture taken after that. The overlays live for half a second or so: on a busy machine the
    // stream may take no picture in that time, and what the movie shows would be luck.
    static void actUntilRecorded(CaptureEngine& engine, test::ColorWindow& background,
                                 const std::function<void()>& act,
                                 const std::function<bool(const std::vector<Picture>&)>& shown) {
        auto onScreen = [&] { return shown({test::screenPicture(kAreaX, kAreaY, kAreaWidth, kAreaHeight)}); };
        for (int attempt = 0; attempt < 5; ++attempt) {
            act();
            if (!test::waitUntil(onScreen, 10s)) continue;  // gone before it was seen: again
            // A grab under way now may have begun before the overlay showed, so two more pictures
            // are written; the stream takes one only when the screen changes.
            const auto taken = static_cast<std::int64_t>(engine.statistics().stream.completeFrames);
            const auto deadline = Clock::now() + 60s;
            while (engine.statistics().framesWritten < taken + 2 && Clock::now() < deadline) {
                background.repaint();
                std::this_thread::sleep_for(20ms);
            }
            // A paint of Qt's still on its way could have changed the screen since: then again.
            if (engine.statistics().framesWritten >= taken + 2 && onScreen()) return;
        }
        ADD_FAILURE() << "the overlay never stayed on screen until the recording took it";
    }

    test::TempDir recordings_;
};

TEST_F(LiveOverlaysInRecordings, RingsAndBadgesAppearInADisplayRecording) {
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings_.path().string()));
    const auto movie = record(false, [](CaptureEngine& engine, test::ColorWindow& background) {
        actUntilRecorded(
            engine, background,
            [] {
                test::run("xdotool mousemove " + std::to_string(kClickX) + " " + std::to_string(kClickY) +
                          " click 1");
            },
            [](const std::vector<Picture>& screen) { return lightRing(screen) && !lightMiddle(screen); });
        actUntilRecorded(
            engine, background, [] { test::run("xdotool key ctrl+k"); },
            [](const std::vector<Picture>& screen) { return whiteText(screen) && nearBlack(screen); });
    });
    ASSERT_TRUE(std::filesystem::exists(movie));
    const auto pictures = test::media::readPictures(movie);
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(lightRing(pictures));
    EXPECT_FALSE(lightMiddle(pictures)) << "the ring's middle stays clear";
    EXPECT_TRUE(whiteText(pictures));
    EXPECT_TRUE(nearBlack(pictures));
}

TEST_F(LiveOverlaysInRecordings, AWindowRecordingDoesNotShowThem) {
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings_.path().string()));
    const auto movie = record(true, [](CaptureEngine&, test::ColorWindow&) {
        test::runFor(300ms);
        test::run("xdotool mousemove " + std::to_string(kClickX) + " " + std::to_string(kClickY) +
                  " click 1");
        test::runFor(300ms);
        test::run("xdotool key ctrl+k");
        test::runFor(600ms);
    });
    ASSERT_TRUE(std::filesystem::exists(movie));
    const auto pictures = test::media::readPictures(movie, 12);
    ASSERT_FALSE(pictures.empty());
    // The window sits at the top left of the picture: only its own dark blue.
    EXPECT_NEAR(pictures.back().at(200, 100)[2], 0x50, 12);
    EXPECT_FALSE(anyPixel(pictures, 0, 0, kAreaWidth, kAreaHeight,
                          [](const std::uint8_t* p) { return p[0] > 60 || p[1] > 60; }));
}

}  // namespace
}  // namespace vistrel
