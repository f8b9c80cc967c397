// What counts as a change for the screen stream of a display area, on the test X server. With
// windows kept out of it (the recorder bar, its popovers, alerts), what happens only inside them
// is no change of the recording, while everything the recording shows still is, beneath them
// too. And a picture equal to the last one delivered is not delivered again.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Desktop.h"
#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/TopLevelScene.h"
#include "core/support/CaptureExclusion.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using platform::PixelRect;

struct Colour {
    int r = 0, g = 0, b = 0;
    std::uint32_t rgb() const { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); }
};

using test::Picture;
using test::RecordedArea;

// Clear of the places the suite's other tests use.
constexpr PixelRect kArea{1000, 120, 240, 160};
constexpr Colour kKeptOutRed{220, 30, 30};

TEST(KeptOutWindows, OneRepaintingOverAStillScreenGivesNoPictureAfterTheFirst) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    // A recorded window under part of the kept-out one; the kept-out one reaches past the area.
    test::TestWindow still(kArea.x + 20, kArea.y + 20, 120, 100, 40, 160, 60);
    test::TestWindow keptOut(kArea.x + 100, kArea.y + 60, 200, 60, kKeptOutRed.r, kKeptOutRed.g,
                             kKeptOutRed.b, true);
    RecordedArea recording(kArea);
    ASSERT_TRUE(recording.waitForPictures(1));

    for (int i = 0; i < 10; ++i) {
        keptOut.fill(200 + i * 5, 20 * i, 30);  // the pulsing dot of the recorder bar
        ASSERT_TRUE(recording.waitForTicks());
    }
    EXPECT_EQ(recording.count(), 1u) << "the kept-out window's repaints are no change of the recording";
    EXPECT_EQ(recording.statistics().unchangedPictures, 0u) << "not even read from the screen";
    // The ticks after the first end idle; on a busy machine some come late, so wait for them.
    EXPECT_TRUE(recording.waitForIdleFrames(20));
    const Picture picture = recording.last();
    EXPECT_EQ(picture.at(120 + 10, 60 + 20), (Colour{40, 160, 60}.rgb())) << "the recorded window beneath";
    EXPECT_EQ(picture.at(230, 90), 0u) << "the bare root beneath, composited black";
}

// Beneath a kept-out window the recording shows what the screen shows without it: the desktop's
// own background (a colour, a wallpaper, a window of the desktop covering it all) and the
// recorded windows that reach under it. Everywhere else the picture is the screen as it is, pixel
// for pixel; so too with a compositing manager drawing the screen, which shows a desktop of its
// own making.
TEST(KeptOutWindows, BeneathOneTheDesktopShowsAndElsewhereThePictureIsTheScreen) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr int kTile = 16;
    constexpr std::uint32_t kSlate = 0x4a6078, kDesktopWindow = 0x30a0a0, kGreen = 0x28a03c;
    // The screen without the kept-out window is read once it is gone, so the pixels beneath it are
    // those the server, or the compositing manager, draws there.
    enum class Desktop { colour, wallpaper, colourOverStaleWallpaper, desktopWindow };
    const std::pair<const char*, Desktop> desktops[] = {
        {"a colour", Desktop::colour},
        {"a wallpaper", Desktop::wallpaper},
        {"a colour set after a wallpaper", Desktop::colourOverStaleWallpaper},
        {"a desktop window", Desktop::desktopWindow},
    };
    // Within the area: the recorded window at (20, 20)-(140, 120), the kept-out one from (100, 60)
    // on, reaching past the area's right edge.
    const PixelRect recordedWindow{kArea.x + 20, kArea.y + 20, 120, 100};
    const PixelRect keptOutWindow{kArea.x + 100, kArea.y + 60, 200, 60};
    for (const auto& [name, kind] : desktops) {
        for (const bool compositing : {false, true}) {
            SCOPED_TRACE(std::string(name) + (compositing ? ", with a compositing manager" : ""));
            std::optional<test::TestDesktop> desktop;
            std::optional<test::TestWindow> desktopWindow;
            switch (kind) {
                case Desktop::colour:
                case Desktop::desktopWindow:
                    desktop.emplace(test::TestDesktop::colour(kSlate));
                    break;
                case Desktop::wallpaper:
                    desktop.emplace(test::TestDesktop::wallpaper(kTile));
                    break;
                case Desktop::colourOverStaleWallpaper:
                    desktop.emplace(test::TestDesktop::colourOverStaleWallpaper(kSlate, kTile));
                    break;
            }
            // Started on the desktop as it is, as a session starts it: it draws that desktop.
            std::optional<test::TestCompositor> compositor;
            if (compositing) {
                compositor.emplace();
                if (!compositor->running()) {
                    ADD_FAILURE() << "xcompmgr is not installed (scripts/deps installs it)";
                    continue;
                }
            }
            if (kind == Desktop::desktopWindow)
                desktopWindow.emplace(kArea.x - 10, kArea.y - 10, kArea.width + 20, kArea.height + 20,
                                      kDesktopWindow >> 16, kDesktopWindow >> 8 & 0xff,
                                      kDesktopWindow & 0xff);
            test::TestWindow recorded(recordedWindow.x, recordedWindow.y, recordedWindow.width,
                                      recordedWindow.height, kGreen >> 16, kGreen >> 8 & 0xff, kGreen & 0xff);
            auto keptOut = std::make_unique<test::TestWindow>(
                keptOutWindow.x, keptOutWindow.y, keptOutWindow.width, keptOutWindow.height, kKeptOutRed.r,
                kKeptOutRed.g, kKeptOutRed.b, true);
            // Read once the screen shows both windows, and again once it no longer shows the
            // kept-out one (where the recorded window lies beneath it).
            const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
                return pixels[static_cast<std::size_t>(y) * kArea.width + x];
            };
            const std::vector<std::uint32_t> screen = test::readStillScreen(
                kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                    return at(pixels, 30, 30) == kGreen && at(pixels, 110, 70) == kKeptOutRed.rgb();
                });
            RecordedArea recording(kArea);
            ASSERT_TRUE(recording.waitForPictures(1));
            const Picture picture = recording.last();
            keptOut.reset();
            if (compositor) compositor->redraw();
            const std::vector<std::uint32_t> without = test::readStillScreen(
                kArea.x, kArea.y, kArea.width, kArea.height,
                [&](const std::vector<std::uint32_t>& pixels) { return at(pixels, 110, 70) == kGreen; });

            int wrong = 0;
            std::string first;
            for (int y = 0; y < kArea.height; ++y) {
                for (int x = 0; x < kArea.width; ++x) {
                    const PixelRect point{kArea.x + x, kArea.y + y, 1, 1};
                    const std::size_t i = static_cast<std::size_t>(y) * kArea.width + x;
                    std::uint32_t expected = screen[i];
                    if (platform::intersects(keptOutWindow, point)) expected = without[i];
                    if (picture.at(x, y) == expected) continue;
                    if (wrong++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                                "): " + std::to_string(picture.at(x, y)) + " instead of " +
                                std::to_string(expected);
                }
            }
            EXPECT_EQ(wrong, 0) << "pixels unlike the screen without the kept-out window, the first at "
                                << first;
        }
    }
}

// A change of a recorded window gives a picture wherever it lies: beside the kept-out window,
// partly beneath it (what the root shows of it and what it hides alike) or wholly beneath it,
// where the root shows nothing of it at all, also as a client inside a frame; so does one that
// appears or moves beneath it.
TEST(KeptOutWindows, ARecordedWindowChangingBesideOrBeneathOneIsCaptured) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    // The kept-out window lies at (80, 40)-(200, 120) of the area.
    constexpr int kKeptX = 80, kKeptY = 40;
    enum class Change { repaint, appear, move };
    struct Case {
        const char* name;
        PixelRect window;  // within the area
        std::vector<std::pair<int, int>> points;
        Change change;
        bool inFrame = false;  // the window changing is a client inside a frame window of its size + 10
    };
    const Case cases[] = {
        {"beside", {10, 10, 50, 50}, {{35, 35}}, Change::repaint},
        {"partly beneath", {40, 60, 100, 60}, {{50, 90}, {120, 90}}, Change::repaint},
        {"wholly beneath", {100, 60, 60, 40}, {{130, 80}, {102, 62}}, Change::repaint},
        {"a client in a frame wholly beneath",
         {100, 60, 60, 40},
         {{130, 80}, {102, 62}},
         Change::repaint,
         true},
        {"appearing beneath", {100, 60, 60, 40}, {{130, 80}}, Change::appear},
        {"moving beneath", {84, 60, 30, 30}, {{90, 70}}, Change::move},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWindow keptOut(kArea.x + kKeptX, kArea.y + kKeptY, 120, 80, kKeptOutRed.r, kKeptOutRed.g,
                                 kKeptOutRed.b, true);
        std::optional<test::TestWindow> frame, window;
        if (c.inFrame) {
            frame.emplace(kArea.x + c.window.x - 5, kArea.y + c.window.y - 5, c.window.width + 10,
                          c.window.height + 10, 60, 60, 60);
            window.emplace(5, 5, c.window.width, c.window.height, 0, 0, 90, false, frame->id());
        } else if (c.change != Change::appear) {
            window.emplace(kArea.x + c.window.x, kArea.y + c.window.y, c.window.width, c.window.height, 0, 0,
                           90);
        }
        RecordedArea recording(kArea);
        ASSERT_TRUE(recording.waitForPictures(1));
        ASSERT_TRUE(recording.waitForTicks());

        for (int i = 1; i <= 4; ++i) {
            Colour colour{30 * i, 250 - 40 * i, 60};
            int shift = 0;  // how far right of its first place the window now lies
            const std::size_t before = recording.count();
            switch (c.change) {
                case Change::repaint:
                    window->fill(colour.r, colour.g, colour.b);
                    break;
                case Change::appear:
                    window.reset();
                    window.emplace(kArea.x + c.window.x, kArea.y + c.window.y, c.window.width,
                                   c.window.height, colour.r, colour.g, colour.b);
                    break;
                case Change::move:  // the same pixels, elsewhere
                    colour = {0, 0, 90};
                    shift = 20 * i;
                    window->move(kArea.x + c.window.x + shift, kArea.y + c.window.y);
                    break;
            }
            ASSERT_TRUE(recording.waitForPictures(before + 1)) << "step " << i;
            ASSERT_TRUE(recording.waitForTicks());
            const Picture picture = recording.last();
            for (auto [x, y] : c.points)
                EXPECT_EQ(picture.at(x + shift, y), colour.rgb())
                    << "step " << i << " at (" << x + shift << ", " << y << ")";
            if (shift > 0) {
                EXPECT_EQ(picture.at(c.points[0].first + shift - 20, c.points[0].second), 0u)
                    << "step " << i << ": the place it left, bare";
            }
        }
    }
}

// A kept-out window that moves, closes, or is marked only once it is shown: the recording shows
// what lies beneath it throughout, and gets a new picture only when that changes.
TEST(KeptOutWindows, OneMovingOrClosingLeavesThePictureAsTheRecordingShowsIt) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr Colour kStillBlue{20, 40, 200};
    const std::vector<std::pair<int, int>> positions = {{10, 10}, {120, 20}, {60, 90}, {150, 100}, {-40, 50}};
    auto showsOnly = [](const Picture& picture, Colour colour) {
        for (int y = 0; y < kArea.height; y += 4)
            for (int x = 0; x < kArea.width; x += 4)
                if (picture.at(x, y) != colour.rgb()) return false;
        return true;
    };

    {
        SCOPED_TRACE("moving over a still window, then closing");
        test::TestWindow still(kArea.x, kArea.y, kArea.width, kArea.height, kStillBlue.r, kStillBlue.g,
                               kStillBlue.b);
        auto keptOut = std::make_unique<test::TestWindow>(kArea.x + 30, kArea.y + 30, 80, 50, kKeptOutRed.r,
                                                          kKeptOutRed.g, kKeptOutRed.b, true);
        RecordedArea recording(kArea);
        ASSERT_TRUE(recording.waitForPictures(1));
        for (auto [x, y] : positions) {
            keptOut->move(kArea.x + x, kArea.y + y);
            ASSERT_TRUE(recording.waitForTicks());
        }
        EXPECT_EQ(recording.count(), 1u) << "nothing the recording shows has moved";
        keptOut.reset();
        ASSERT_TRUE(recording.waitForTicks());
        EXPECT_TRUE(showsOnly(recording.last(), kStillBlue));
        EXPECT_LE(recording.count(), 2u);
    }
    {
        SCOPED_TRACE("moving over a changing window, then closing");
        test::TestWindow changing(kArea.x, kArea.y, kArea.width, kArea.height, kStillBlue.r, kStillBlue.g,
                                  kStillBlue.b);
        auto keptOut = std::make_unique<test::TestWindow>(kArea.x + 30, kArea.y + 30, 80, 50, kKeptOutRed.r,
                                                          kKeptOutRed.g, kKeptOutRed.b, true);
        RecordedArea recording(kArea);
        ASSERT_TRUE(recording.waitForPictures(1));
        Colour colour = kStillBlue;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            colour = Colour{20 + 40 * static_cast<int>(i), 200 - 30 * static_cast<int>(i), 90};
            const std::size_t before = recording.count();
            changing.fill(colour.r, colour.g, colour.b);
            keptOut->move(kArea.x + positions[i].first, kArea.y + positions[i].second);
            ASSERT_TRUE(recording.waitForPictures(before + 1)) << "step " << i;
            ASSERT_TRUE(recording.waitForTicks());
            EXPECT_TRUE(showsOnly(recording.last(), colour)) << "step " << i;
        }
        keptOut.reset();
        changing.fill(kStillBlue.r, kStillBlue.g, kStillBlue.b);
        ASSERT_TRUE(recording.waitForTicks());
        EXPECT_TRUE(showsOnly(recording.last(), kStillBlue));
    }
    {
        SCOPED_TRACE("marked once shown");
        test::TestWindow still(kArea.x, kArea.y, kArea.width, kArea.height, kStillBlue.r, kStillBlue.g,
                               kStillBlue.b);
        test::TestWindow late(kArea.x + 30, kArea.y + 30, 80, 50, kKeptOutRed.r, kKeptOutRed.g,
                              kKeptOutRed.b);
        RecordedArea recording(kArea);
        ASSERT_TRUE(recording.waitForPictures(1));
        EXPECT_EQ(recording.last().at(60, 50), kKeptOutRed.rgb()) << "recorded until marked";
        late.markExcluded();
        ASSERT_TRUE(recording.waitForPictures(2));
        EXPECT_TRUE(showsOnly(recording.last(), kStillBlue));
    }
}

// A compositing manager shows a window's change only once it has drawn it, so for a moment the
// screen may show a kept-out window where it no longer is: the recorder bar that shrank to its
// recording face just before the recording started, a popover that just closed. No picture
// shows any of it.
TEST(KeptOutWindows, WithACompositingManagerOneThatJustChangedShowsNowhere) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::TestCompositor compositor;
    ASSERT_TRUE(compositor.running()) << "xcompmgr is not installed (scripts/deps installs it)";
    constexpr Colour kStillBlue{20, 40, 200};
    auto showsRed = [](const Picture& picture) {
        return std::find(picture.pixels.begin(), picture.pixels.end(), kKeptOutRed.rgb()) !=
               picture.pixels.end();
    };
    test::TestWindow still(kArea.x, kArea.y, kArea.width, kArea.height, kStillBlue.r, kStillBlue.g,
                           kStillBlue.b);
    auto keptOut = std::make_unique<test::TestWindow>(kArea.x + 20, kArea.y + 20, 200, 120, kKeptOutRed.r,
                                                      kKeptOutRed.g, kKeptOutRed.b, true);
    test::readStillScreen(kArea.x, kArea.y, kArea.width, kArea.height);  // drawn, all of it

    compositor.pause();  // the screen shows the window as it was until the manager draws again
    keptOut->resize(60, 40);
    RecordedArea recording(kArea);
    ASSERT_TRUE(recording.waitForPictures(1));
    EXPECT_FALSE(showsRed(recording.last())) << "where it was before it shrank";
    compositor.resume();
    for (int i = 1; i <= 4; ++i) {
        keptOut->move(kArea.x + 40 * i, kArea.y + 25 * i);
        still.fill(kStillBlue.r, kStillBlue.g + 10 * i, kStillBlue.b);
        ASSERT_TRUE(recording.waitForPictures(1 + i)) << "step " << i;
        EXPECT_FALSE(showsRed(recording.last())) << "step " << i;
    }
    keptOut.reset();
    still.fill(kStillBlue.r, kStillBlue.g, kStillBlue.b);
    ASSERT_TRUE(recording.waitForPictures(6));
    ASSERT_TRUE(recording.waitForTicks());
    EXPECT_FALSE(showsRed(recording.last())) << "once closed";
}

// The compositing managers a desktop runs: one that draws shadows, one that also fades windows
// in and out.
const std::vector<std::vector<std::string>> kManagers = {
    {"xcompmgr", "-c"},
    {"picom", "-c", "-f", "--config", "/dev/null"},
};

PixelRect grown(const PixelRect& rect, int by) {
    return {rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

// The pixels of `picture` (the area) unlike `screen` where `compared` holds for the root point:
// how many, and the first.
std::string unlike(const Picture& picture, const std::vector<std::uint32_t>& screen,
                   const std::function<bool(const PixelRect& point)>& compared, int* count = nullptr) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kArea.height; ++y) {
        for (int x = 0; x < kArea.width; ++x) {
            if (!compared({kArea.x + x, kArea.y + y, 1, 1})) continue;
            const std::uint32_t expected = screen[static_cast<std::size_t>(y) * kArea.width + x];
            if (picture.at(x, y) == expected) continue;
            if (wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x instead of %06x", x, y, picture.at(x, y),
                              expected);
                first = text;
            }
        }
    }
    if (count) *count = wrong;
    return wrong ? std::to_string(wrong) + " pixels, the first at " + first : std::string();
}

// With a compositing manager the screen shows what the manager makes of the windows: a window at
// half opacity over what lies beneath it, shadows beside windows. The recording shows the same,
// pixel for pixel, everywhere but the kept-out window and the room around it where the manager
// draws its shadow; there it shows what the screen shows without it: no shadow, no window.
TEST(KeptOutWindows, WithACompositingManagerThePictureIsTheScreenWithItsEffectsOutsideThem) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kSlate = 0x4a6078, kBlue = 0x1428c8, kGreen = 0x28a03c;
    // Shadows reach 15 pixels left and above a window and 21 right and below: the recorded
    // windows' shadows stay clear of the room around the kept-out window.
    const PixelRect translucentWindow{kArea.x + 10, kArea.y + 10, 70, 50};
    const PixelRect shadowedWindow{kArea.x + 10, kArea.y + 90, 80, 50};
    const PixelRect keptOutWindow{kArea.x + 170, kArea.y + 50, 60, 50};
    const PixelRect keptOutRoom = grown(keptOutWindow, 32);
    const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y - kArea.y) * kArea.width + (x - kArea.x)];
    };
    for (const auto& manager : kManagers) {
        SCOPED_TRACE(manager.front());
        const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
        test::TestCompositor compositor(manager);
        if (!compositor.running()) {
            ADD_FAILURE() << manager.front() << " is not installed (scripts/deps installs it)";
            continue;
        }
        test::TestWindow translucent(translucentWindow.x, translucentWindow.y, translucentWindow.width,
                                     translucentWindow.height, kBlue >> 16, kBlue >> 8 & 0xff, kBlue & 0xff);
        translucent.setOpacity(0.5);
        test::TestWindow shadowed(shadowedWindow.x, shadowedWindow.y, shadowedWindow.width,
                                  shadowedWindow.height, kGreen >> 16, kGreen >> 8 & 0xff, kGreen & 0xff);
        auto keptOut = std::make_unique<test::TestWindow>(keptOutWindow.x, keptOutWindow.y,
                                                          keptOutWindow.width, keptOutWindow.height,
                                                          kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
        // The manager's effects as the screen shows them, once it is still: the translucent
        // window blended with the desktop, a shadow below the green one.
        const int translucentX = translucentWindow.x + 30, translucentY = translucentWindow.y + 20;
        const int shadowX = shadowedWindow.x + 40, shadowY = shadowedWindow.y + shadowedWindow.height + 5;
        const std::vector<std::uint32_t> screen = test::readStillScreen(
            kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                return at(pixels, keptOutWindow.x + 30, keptOutWindow.y + 25) == kKeptOutRed.rgb() &&
                       at(pixels, translucentX, translucentY) != kBlue &&
                       at(pixels, shadowedWindow.x + 40, shadowedWindow.y + 20) == kGreen;
            });
        ASSERT_NE(at(screen, translucentX, translucentY), kBlue)
            << "the manager shows the window translucent";
        const std::uint32_t desktopShown = at(screen, kArea.x + 120, kArea.y + 150);
        ASSERT_NE(at(screen, shadowX, shadowY), desktopShown) << "the manager draws a shadow";

        RecordedArea recording(kArea);
        const auto outsideRoom = [&](const PixelRect& point) {
            return !platform::intersects(keptOutRoom, point);
        };
        // The first pictures may be composed while the manager catches up with the recording's start.
        EXPECT_TRUE(recording.waitForPicture([&](const Picture& picture) {
            return unlike(picture, screen, outsideRoom).empty();
        })) << "outside the kept-out window's room: "
            << unlike(recording.last(), screen, outsideRoom);
        const Picture picture = recording.last();

        keptOut.reset();
        compositor.redraw();
        const std::vector<std::uint32_t> without = test::readStillScreen(
            kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                return at(pixels, keptOutWindow.x + 30, keptOutWindow.y + 25) != kKeptOutRed.rgb();
            });
        const auto withinRoom = [&](const PixelRect& point) {
            return platform::intersects(keptOutRoom, point);
        };
        EXPECT_EQ(unlike(picture, without, withinRoom), "") << "within it, the screen without the window";
    }
}

// Windows cover all of the area but the kept-out window's place, so the desktop shows nowhere
// else. Beneath the kept-out window the recording still shows the desktop as the screen does
// without it: the root's own colour or wallpaper, or what a compositing manager paints there.
TEST(KeptOutWindows, BeneathOneOnAnOtherwiseCoveredDesktopTheDesktopShows) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr int kTile = 16;
    constexpr std::uint32_t kSlate = 0x4a6078, kGreen = 0x28a03c;
    const PixelRect hole{kArea.x + 80, kArea.y + 40, 80, 60};
    const PixelRect covers[] = {
        {kArea.x, kArea.y, kArea.width, 40},
        {kArea.x, kArea.y + 100, kArea.width, 60},
        {kArea.x, kArea.y + 40, 80, 60},
        {kArea.x + 160, kArea.y + 40, 80, 60},
    };
    // The covering windows' shadows fall into the hole's top and left; the recording shows no
    // shadows beneath a kept-out window, so the hole is compared beyond their reach.
    const PixelRect beyondShadows{hole.x + 24, hole.y + 24, hole.width - 24, hole.height - 24};
    for (const bool wallpaper : {false, true}) {
        for (const bool compositing : {false, true}) {
            SCOPED_TRACE(std::string(wallpaper ? "a wallpaper" : "a colour") +
                         (compositing ? ", with a compositing manager" : ""));
            const test::TestDesktop desktop =
                wallpaper ? test::TestDesktop::wallpaper(kTile) : test::TestDesktop::colour(kSlate);
            std::optional<test::TestCompositor> compositor;
            if (compositing) {
                compositor.emplace();
                if (!compositor->running()) {
                    ADD_FAILURE() << "xcompmgr is not installed (scripts/deps installs it)";
                    continue;
                }
            }
            std::vector<std::unique_ptr<test::TestWindow>> windows;
            for (const PixelRect& cover : covers)
                windows.push_back(std::make_unique<test::TestWindow>(cover.x, cover.y, cover.width,
                                                                     cover.height, kGreen >> 16,
                                                                     kGreen >> 8 & 0xff, kGreen & 0xff));
            auto keptOut = std::make_unique<test::TestWindow>(
                hole.x, hole.y, hole.width, hole.height, kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
            const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
                return pixels[static_cast<std::size_t>(y - kArea.y) * kArea.width + (x - kArea.x)];
            };
            test::readStillScreen(kArea.x, kArea.y, kArea.width, kArea.height,
                                  [&](const std::vector<std::uint32_t>& pixels) {
                                      return at(pixels, hole.x + 40, hole.y + 30) == kKeptOutRed.rgb();
                                  });
            RecordedArea recording(kArea);
            ASSERT_TRUE(recording.waitForPictures(1));
            ASSERT_TRUE(recording.waitForTicks());
            const Picture picture = recording.last();
            keptOut.reset();
            if (compositor) compositor->redraw();
            const std::vector<std::uint32_t> without = test::readStillScreen(
                kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                    return at(pixels, hole.x + 40, hole.y + 30) != kKeptOutRed.rgb();
                });
            const PixelRect compared = compositing ? beyondShadows : hole;
            EXPECT_EQ(unlike(picture, without,
                             [&](const PixelRect& point) { return platform::intersects(compared, point); }),
                      "");
        }
    }
}

// A kept-out window's edges of time: a compositing manager starting and stopping while it lies
// over the recording, the window moving, shrinking, closing (the manager fades it out) and
// another opening, while the recorded window beneath keeps changing so that pictures are taken
// all along. No picture shows any of its colour, nor a black stand-in for what lies beneath.
TEST(KeptOutWindows, NoPictureShowsOneAsManagersComeAndGoAndItMovesShrinksClosesOrOpens) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    const PixelRect start{kArea.x + 30, kArea.y + 30, 120, 80};
    for (auto manager : kManagers) {
        if (manager.front() == "xcompmgr") manager.push_back("-f");  // fading too
        SCOPED_TRACE(manager.front());
        test::TestWindow changing(kArea.x, kArea.y, kArea.width, kArea.height, 20, 40, 200);
        auto keptOut = std::make_unique<test::TestWindow>(start.x, start.y, start.width, start.height,
                                                          kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
        RecordedArea recording(kArea);
        ASSERT_TRUE(recording.waitForPictures(1));
        int shade = 0;
        // The pictures each step began with, by name.
        std::vector<std::pair<std::size_t, std::string>> steps;
        // Pictures while the screen settles: each a change of the recorded window, taken once it shows.
        const auto recordAWhile = [&](const std::string& step) {
            steps.emplace_back(recording.count(), step);
            for (int i = 0; i < 16; ++i) {
                const std::size_t before = recording.count();
                shade = (shade + 7) % 120;
                changing.fill(20, 40 + shade, 200);
                ASSERT_TRUE(recording.waitForPictures(before + 1));
            }
        };
        std::optional<test::TestCompositor> compositor;
        compositor.emplace(manager);
        if (!compositor->running()) {
            ADD_FAILURE() << manager.front() << " is not installed (scripts/deps installs it)";
            continue;
        }
        recordAWhile("the manager started");
        keptOut->move(start.x + 60, start.y + 40);
        recordAWhile("moved");
        keptOut->resize(40, 30);
        recordAWhile("shrunk");
        keptOut.reset();
        recordAWhile("closed");
        keptOut = std::make_unique<test::TestWindow>(start.x, start.y, start.width, start.height,
                                                     kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
        recordAWhile("opened");
        compositor.reset();
        recordAWhile("the manager stopped");
        keptOut->move(start.x + 40, start.y + 20);
        recordAWhile("moved without it");

        int withRed = 0, withBlack = 0;
        std::string first;
        const std::vector<Picture> pictures = recording.all();
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const Picture& picture = pictures[i];
            const auto red = std::find(picture.pixels.begin(), picture.pixels.end(), kKeptOutRed.rgb());
            withRed += red != picture.pixels.end();
            withBlack += std::count(picture.pixels.begin(), picture.pixels.end(), 0u) > 0;
            if (red == picture.pixels.end() || !first.empty()) continue;
            std::string step = "before the manager started";
            for (const auto& [from, name] : steps)
                if (i >= from) step = name;
            const auto at = static_cast<int>(red - picture.pixels.begin());
            first = "picture " + std::to_string(i) + ", after: " + step + ", at (" +
                    std::to_string(at % kArea.width) + ", " + std::to_string(at / kArea.width) + ")";
        }
        EXPECT_EQ(withRed, 0) << "pictures showing the kept-out window, of " << pictures.size()
                              << "; the first " << first;
        EXPECT_EQ(withBlack, 0) << "pictures with black for what lies beneath, of " << recording.count();
    }
}

// The server gives a window a picture of its own each time it is mapped, a copy of the screen
// where it lies (the kept-out window included), which it holds until its client paints it. A
// window of another client mapped over or under a kept-out window, whose client paints only
// when the test lets it, and mapped again after that: until it paints, the recording shows what
// lay beneath it there; once painted, the window. No picture shows the kept-out window's colour.
TEST(KeptOutWindows, AWindowMappedOverOrUnderOneShowsOnlyWhatItsClientPainted) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    const PixelRect keptOutPlace{kArea.x + 60, kArea.y + 40, 120, 80};
    const PixelRect opening{kArea.x + 100, kArea.y + 60, 120, 80};  // over part of it and past it
    // Where the window lies over the kept-out one, in the area's pixels.
    const int x = opening.x - kArea.x + 30, y = opening.y - kArea.y + 30;
    constexpr Colour kGreen{40, 160, 60};
    std::vector<std::vector<std::string>> desktops = {{}};
    desktops.insert(desktops.end(), kManagers.begin(), kManagers.end());
    for (const auto& manager : desktops) {
        for (const bool below : {false, true}) {
            SCOPED_TRACE((manager.empty() ? std::string("no compositing manager") : manager.front()) +
                         (below ? ", under it" : ", over it"));
            std::optional<test::TestCompositor> compositor;
            if (!manager.empty()) {
                compositor.emplace(manager);
                if (!compositor->running()) {
                    ADD_FAILURE() << manager.front() << " is not installed (scripts/deps installs it)";
                    continue;
                }
            }
            test::TestWindow changing(kArea.x, kArea.y, kArea.width, kArea.height, 20, 40, 200);
            test::TestWindow keptOut(keptOutPlace.x, keptOutPlace.y, keptOutPlace.width, keptOutPlace.height,
                                     kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
            const auto showsKeptOut = [&](const std::vector<std::uint32_t>& pixels) {
                return pixels[static_cast<std::size_t>(y) * kArea.width + x] == kKeptOutRed.rgb();
            };
            RecordedArea recording(kArea);
            ASSERT_TRUE(recording.waitForPictures(1));
            int shade = 0;
            const auto recordAWhile = [&] {
                for (int i = 0; i < 6; ++i) {
                    const std::size_t before = recording.count();
                    shade = (shade + 9) % 120;
                    changing.fill(20, 40 + shade, 200);
                    ASSERT_TRUE(recording.waitForPictures(before + 1)) << "step " << i;
                }
            };
            std::unique_ptr<test::TestWindow> window;
            for (const char* round : {"mapped", "mapped again"}) {
                SCOPED_TRACE(round);
                // The screen shows the kept-out window where the window will lie.
                test::readStillScreen(kArea.x, kArea.y, kArea.width, kArea.height, showsKeptOut);
                if (window)
                    window->map();
                else
                    window = test::TestWindow::unpainted(opening.x, opening.y, opening.width, opening.height,
                                                         below ? keptOut.id() : 0);
                recordAWhile();
                window->paint(kGreen.r, kGreen.g, kGreen.b);
                EXPECT_TRUE(recording.waitForPicture([&](const Picture& p) {
                    return p.at(x, y) == kGreen.rgb();
                })) << "once painted, it shows: "
                    << std::hex << recording.last().at(x, y);
                window->unmap();
                recordAWhile();
            }
            int withRed = 0, withBlack = 0;
            for (const Picture& picture : recording.all()) {
                withRed += std::find(picture.pixels.begin(), picture.pixels.end(), kKeptOutRed.rgb()) !=
                           picture.pixels.end();
                withBlack += std::count(picture.pixels.begin(), picture.pixels.end(), 0u) > 0;
            }
            EXPECT_EQ(withRed, 0) << "pictures showing the kept-out window, of " << recording.count();
            EXPECT_EQ(withBlack, 0) << "pictures with black for what lies beneath, of " << recording.count();
        }
    }
}

// Every compositing manager the pictures are checked under, each named: xcompmgr drawing shadows,
// and fading too; picom drawing shadows and fading with either of its back ends (GLX where the X
// server offers it; picom says so by not starting).
struct Manager {
    std::string name;
    std::vector<std::string> command;
    bool mayNotRun = false;
    // It draws a translucent window's shadow beneath the window too, where it shows through it.
    bool shadowBeneathTranslucent = false;
};
const std::vector<Manager> kEveryManager = {
    {"xcompmgr -c", {"xcompmgr", "-c"}, false, true},
    {"xcompmgr -cf", {"xcompmgr", "-c", "-f"}, false, true},
    {"picom xrender", {"picom", "-c", "-f", "--backend", "xrender", "--config", "/dev/null"}},
    {"picom glx", {"picom", "-c", "-f", "--backend", "glx", "--config", "/dev/null"}, true},
};

// Starts `manager` for the life of the value; false (with a failure when it must run) when it
// did not start.
bool start(std::optional<test::TestCompositor>& compositor, const Manager& manager) {
    compositor.emplace(manager.command);
    if (compositor->running()) return true;
    if (!manager.mayNotRun) ADD_FAILURE() << manager.name << " is not installed (scripts/deps installs it)";
    return false;
}

// The mean difference of `picture` from `screen` (pixels of the area) per colour channel, in
// levels, over the area's pixels within `rect`.
double meanError(const std::vector<std::uint32_t>& picture, const std::vector<std::uint32_t>& screen,
                 const PixelRect& rect) {
    const PixelRect within = platform::intersection(rect, kArea);
    double sum = 0;
    for (int y = within.y - kArea.y; y < within.y - kArea.y + within.height; ++y) {
        for (int x = within.x - kArea.x; x < within.x - kArea.x + within.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kArea.width + x;
            const std::uint32_t a = picture[i], b = screen[i];
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff));
        }
    }
    return sum / (3.0 * within.width * within.height);
}

// The first picture of a recording under a compositing manager is the screen as it was at the
// start, with the manager's effects (a translucent window, a shadow), everywhere but the kept-out
// window and the room around it.
TEST(KeptOutWindows, WithACompositingManagerTheFirstPictureIsTheScreenWithItsEffects) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kSlate = 0x4a6078, kBlue = 0x1428c8, kGreen = 0x28a03c;
    const PixelRect translucentWindow{kArea.x + 10, kArea.y + 10, 70, 50};
    const PixelRect shadowedWindow{kArea.x + 10, kArea.y + 90, 80, 50};
    const PixelRect keptOutRoom = grown({kArea.x + 170, kArea.y + 50, 60, 50}, 32);
    const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y - kArea.y) * kArea.width + (x - kArea.x)];
    };
    for (const Manager& manager : kEveryManager) {
        SCOPED_TRACE(manager.name);
        const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
        std::optional<test::TestCompositor> compositor;
        if (!start(compositor, manager)) continue;
        test::TestWindow translucent(translucentWindow.x, translucentWindow.y, translucentWindow.width,
                                     translucentWindow.height, kBlue >> 16, kBlue >> 8 & 0xff, kBlue & 0xff);
        translucent.setOpacity(0.5);
        test::TestWindow shadowed(shadowedWindow.x, shadowedWindow.y, shadowedWindow.width,
                                  shadowedWindow.height, kGreen >> 16, kGreen >> 8 & 0xff, kGreen & 0xff);
        test::TestWindow keptOut(keptOutRoom.x + 32, keptOutRoom.y + 32, 60, 50, kKeptOutRed.r, kKeptOutRed.g,
                                 kKeptOutRed.b, true);
        const std::vector<std::uint32_t> screen = test::readStillScreen(
            kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                return at(pixels, keptOutRoom.x + 60, keptOutRoom.y + 55) == kKeptOutRed.rgb() &&
                       at(pixels, translucentWindow.x + 30, translucentWindow.y + 20) != kBlue &&
                       at(pixels, shadowedWindow.x + 40, shadowedWindow.y + 20) == kGreen;
            });

        RecordedArea recording(kArea);
        ASSERT_TRUE(recording.waitForPictures(1));
        EXPECT_EQ(unlike(recording.all().front(), screen,
                         [&](const PixelRect& point) { return !platform::intersects(keptOutRoom, point); }),
                  "")
            << "outside the kept-out window's room";
    }
}

// A manager that has not caught up by the start's bound (hung, or starved on a busy machine) does
// not hold the recording up: the first picture comes then, composed from the windows as the
// manager draws them, at their opacity over the desktop as it paints it, without the shadows it
// draws by its own rules; once it draws again, the pictures show the screen.
TEST(KeptOutWindows, WithACompositingManagerBehindAtTheStartTheFirstPictureIsComposedFromTheWindows) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kSlate = 0x4a6078, kBlue = 0x1428c8;
    const PixelRect translucentWindow{kArea.x + 10, kArea.y + 10, 70, 50};
    const PixelRect keptOutWindow{kArea.x + 150, kArea.y + 80, 60, 50};
    const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y - kArea.y) * kArea.width + (x - kArea.x)];
    };
    for (const Manager& manager : kEveryManager) {
        SCOPED_TRACE(manager.name);
        const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
        std::optional<test::TestCompositor> compositor;
        if (!start(compositor, manager)) continue;
        test::TestWindow translucent(translucentWindow.x, translucentWindow.y, translucentWindow.width,
                                     translucentWindow.height, kBlue >> 16, kBlue >> 8 & 0xff, kBlue & 0xff);
        translucent.setOpacity(0.5);
        test::TestWindow keptOut(keptOutWindow.x, keptOutWindow.y, keptOutWindow.width, keptOutWindow.height,
                                 kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
        // The manager draws all of it: its desktop, ours, the window translucent.
        const std::vector<std::uint32_t> screen = test::readStillScreen(
            kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                return at(pixels, kArea.x + 120, kArea.y + 5) != kSlate &&
                       at(pixels, keptOutWindow.x + 30, keptOutWindow.y + 25) == kKeptOutRed.rgb() &&
                       at(pixels, translucentWindow.x + 35, translucentWindow.y + 25) != kBlue;
            });
        compositor->pause();
        RecordedArea recording(kArea);
        const bool pictured = recording.waitForPictures(1);
        compositor->resume();
        ASSERT_TRUE(pictured);
        // Away from the shadows' reach around the windows: the desktop; and the translucent window
        // where no shadow of its own shows through it.
        const auto compared = [&](const PixelRect& point) {
            if (platform::intersects(grown(keptOutWindow, 32), point)) return false;
            if (!platform::intersects(grown(translucentWindow, 32), point)) return true;
            return !manager.shadowBeneathTranslucent &&
                   platform::intersects(grown(translucentWindow, -4), point);
        };
        EXPECT_EQ(unlike(recording.all().front(), screen, compared), "") << "the first picture";
        EXPECT_TRUE(recording.waitForPicture([&](const Picture& picture) {
            return unlike(picture, screen,
                          [&](const PixelRect& point) {
                              return !platform::intersects(grown(keptOutWindow, 32), point);
                          })
                .empty();
        })) << "once the manager draws, the screen: "
            << unlike(recording.last(), screen, [&](const PixelRect& point) {
                   return !platform::intersects(grown(keptOutWindow, 32), point);
               });
    }
}

// A kept-out window closed just before the recording starts (the menu whose item started it, a
// popover closed by a shortcut) may still show on the screen: a compositing manager that fades
// fades it out over a few hundred milliseconds, one unmapped as one destroyed (of which it keeps
// the last picture). No picture shows any of it or its shadow, whether the recorder bar (a
// kept-out window that stays) shows or not; nor without a manager or with one that does not fade.
// (A manager that gets no processor for a while stops its fade midway on the screen: a picture
// taken while the screen stood still so may show it as the screen does.)
TEST(KeptOutWindows, OneClosedJustBeforeTheStartShowsInNoPicture) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kSlate = 0x4a6078;
    constexpr Colour kMagenta{200, 40, 200};
    // Within the area: the windows that close at the left, the bar at the top right and a window
    // that keeps changing (so that pictures are taken all along) at the bottom right, each clear
    // of the others' shadows.
    const PixelRect unmapped{kArea.x + 24, kArea.y + 20, 40, 30};
    const PixelRect destroyed{kArea.x + 24, kArea.y + 100, 40, 30};
    const PixelRect bar{kArea.x + 150, kArea.y + 16, 60, 30};
    const PixelRect changing{kArea.x + 150, kArea.y + 110, 60, 40};
    const PixelRect rooms[] = {grown(unmapped, 32), grown(destroyed, 32)};
    const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y - kArea.y) * kArea.width + (x - kArea.x)];
    };
    std::vector<Manager> managers = {{"no compositing manager", {}}};
    managers.insert(managers.end(), kEveryManager.begin(), kEveryManager.end());
    for (const Manager& manager : managers) {
        for (const bool barShows : {true, false}) {
            SCOPED_TRACE(manager.name + (barShows ? ", the bar showing" : ", nothing kept out showing"));
            const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
            std::optional<test::TestCompositor> compositor;
            if (!manager.command.empty() && !start(compositor, manager)) break;
            test::TestWindow recorded(changing.x, changing.y, changing.width, changing.height, 20, 40, 200);
            std::optional<test::TestWindow> keptOutBar;
            if (barShows)
                keptOutBar.emplace(bar.x, bar.y, bar.width, bar.height, kKeptOutRed.r, kKeptOutRed.g,
                                   kKeptOutRed.b, true);
            test::TestWindow closing(unmapped.x, unmapped.y, unmapped.width, unmapped.height, kKeptOutRed.r,
                                     kKeptOutRed.g, kKeptOutRed.b, true);
            test::TestWindow gone(destroyed.x, destroyed.y, destroyed.width, destroyed.height, kMagenta.r,
                                  kMagenta.g, kMagenta.b, true);
            // Both shown whole (a manager may fade windows in), and the desktop as the screen shows
            // it (a manager draws one of its own, once it has drawn there).
            const int bareX = kArea.x + 110, bareY = kArea.y + 80;
            const std::vector<std::uint32_t> shown = test::readStillScreen(
                kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                    return at(pixels, unmapped.x + 20, unmapped.y + 15) == kKeptOutRed.rgb() &&
                           at(pixels, destroyed.x + 20, destroyed.y + 15) == kMagenta.rgb() &&
                           (manager.command.empty() || at(pixels, bareX, bareY) != kSlate);
                });
            const std::uint32_t desk = at(shown, bareX, bareY);
            // Where a picture shows something else than the desktop within their rooms: how many
            // pixels, and the first.
            const auto traces = [&](const std::function<std::uint32_t(int x, int y)>& pixel,
                                    std::string* first) {
                int count = 0;
                for (const PixelRect& room : rooms) {
                    const PixelRect within = platform::intersection(room, kArea);
                    for (int y = within.y; y < within.y + within.height; ++y)
                        for (int x = within.x; x < within.x + within.width; ++x) {
                            if (pixel(x, y) == desk) continue;
                            if (count++ == 0 && first) {
                                char text[64];
                                std::snprintf(text, sizeof text, "(%d, %d): %06x", x - kArea.x, y - kArea.y,
                                              pixel(x, y));
                                *first = text;
                            }
                        }
                }
                return count;
            };

            closing.unmap();
            gone.destroy();
            RecordedArea recording(kArea);
            // Pictures while the screen settles, a change of the recorded window each, until the
            // screen no longer shows the closed windows (a manager fades them out), and a few after.
            int shade = 0, afterwards = 0;
            // What the screen showed within their rooms at each read, and from which picture on the
            // recording took its pictures after that read.
            struct Read {
                std::size_t taken;
                std::vector<std::uint32_t> rooms;
            };
            std::vector<Read> reads;
            const auto inRooms = [&](const std::function<std::uint32_t(int x, int y)>& pixel) {
                std::vector<std::uint32_t> pixels;
                for (const PixelRect& room : rooms) {
                    const PixelRect within = platform::intersection(room, kArea);
                    for (int y = within.y; y < within.y + within.height; ++y)
                        for (int x = within.x; x < within.x + within.width; ++x)
                            pixels.push_back(pixel(x, y));
                }
                return pixels;
            };
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (afterwards < 3) {
                const std::size_t taken = recording.count();
                const std::vector<std::uint32_t> screen =
                    test::readScreen(kArea.x, kArea.y, kArea.width, kArea.height);
                std::string where;
                const bool cleared = traces([&](int x, int y) { return at(screen, x, y); }, &where) == 0;
                reads.push_back({taken, inRooms([&](int x, int y) { return at(screen, x, y); })});
                ASSERT_TRUE(std::chrono::steady_clock::now() < deadline)
                    << "the screen still shows them at " << where << " (the desktop: " << std::hex << desk
                    << ")";
                const std::size_t before = recording.count();
                shade = (shade + 7) % 120;
                recorded.fill(20, 40 + shade, 200);
                ASSERT_TRUE(recording.waitForPictures(before + 1));
                if (cleared) ++afterwards;
            }
            // A manager that gets no processor for a while (a busy machine) leaves its fade stopped
            // midway on the screen, longer than the recording waits for it to stop drawing there: a
            // picture may show the fade as the screen showed it, unchanged, just before and just
            // after the picture. One that shows anything else of them is wrong.
            const auto asTheScreenStoodStill = [&](std::size_t picture,
                                                   const std::vector<std::uint32_t>& shows) {
                for (std::size_t r = 0; r + 1 < reads.size(); ++r)
                    if (reads[r].taken <= picture && picture < reads[r + 1].taken)
                        return reads[r].rooms == shows && reads[r + 1].rooms == shows;
                return false;
            };
            const std::vector<Picture> pictures = recording.all();
            int showing = 0;
            std::string first;
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                std::string where;
                const auto pixel = [&](int x, int y) { return pictures[i].at(x - kArea.x, y - kArea.y); };
                if (traces(pixel, &where) == 0 || asTheScreenStoodStill(i, inRooms(pixel))) continue;
                if (showing++ == 0) first = "picture " + std::to_string(i) + ", at " + where;
            }
            EXPECT_EQ(showing, 0) << "pictures showing a closed window, of " << pictures.size()
                                  << "; the first " << first;
        }
    }
}

// Beneath and around a kept-out window, a window that asks the compositing manager for
// translucency (_NET_WM_WINDOW_OPACITY, as transset sets it) is composed at that opacity over
// what lies beneath it, as the manager draws it: within a few levels of the window's colour
// blended with the desktop's, and so of the screen without the kept-out window. The managers'
// shadows are not composed: xcompmgr draws a translucent window's own shadow beneath it too, and
// the screen shows it through the window. A window of 32 bits whose pixels have alpha is drawn
// so too. Without a manager nothing draws either: the screen shows the window opaque (the 32-bit
// one with its colours as they are), and so does every picture from the first on. A window
// reaching past the room, and one over the whole area.
TEST(KeptOutWindows, BeneathOneATranslucentWindowShowsAtItsOpacity) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kSlate = 0x4a6078;
    constexpr Colour kPaper{235, 235, 225};
    const PixelRect keptOutWindow{kArea.x + 90, kArea.y + 50, 80, 40};
    const PixelRect keptOutRoom = grown(keptOutWindow, 32);
    // Half of kPaper, premultiplied, at alpha 0x80.
    constexpr std::uint32_t kHalfPaper = 0x80767671;
    struct Case {
        const char* name;
        PixelRect place;
        bool alpha;  // 32 bits with alpha, rather than asking for an opacity
    };
    const Case cases[] = {
        {"reaching past the room", {kArea.x + 40, kArea.y + 10, 190, 140}, false},
        {"over the whole area", {kArea.x - 20, kArea.y - 20, kArea.width + 40, kArea.height + 40}, false},
        {"of 32 bits with alpha, reaching past the room", {kArea.x + 40, kArea.y + 10, 190, 140}, true},
    };
    const auto at = [](const std::vector<std::uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y - kArea.y) * kArea.width + (x - kArea.x)];
    };
    std::vector<Manager> managers = {{"no compositing manager", {}}};
    managers.insert(managers.end(), kEveryManager.begin(), kEveryManager.end());
    for (const Manager& manager : managers) {
        const bool drawsOpacity = !manager.command.empty();
        for (const auto& [name, place, alpha] : cases) {
            SCOPED_TRACE(manager.name + ", " + name);
            const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
            std::optional<test::TestCompositor> compositor;
            if (drawsOpacity && !start(compositor, manager)) break;
            std::unique_ptr<test::TestWindow> translucent;
            if (alpha) {
                translucent =
                    test::TestWindow::withAlpha(place.x, place.y, place.width, place.height, kHalfPaper);
            } else {
                translucent = std::make_unique<test::TestWindow>(place.x, place.y, place.width, place.height,
                                                                 kPaper.r, kPaper.g, kPaper.b);
                // Shown again with its opacity: xcompmgr fading a window in may end at full opacity
                // when it changes meanwhile.
                translucent->setOpacity(0.5);
                translucent->unmap();
                translucent->map();
            }
            // What the screen shows of it where nothing draws its opacity.
            const std::uint32_t opaque = alpha ? kHalfPaper & 0xffffff : kPaper.rgb();
            // xcompmgr draws no shadow for a window of 32 bits.
            const bool shadowBeneath = manager.shadowBeneathTranslucent && !alpha;
            auto keptOut = std::make_unique<test::TestWindow>(
                keptOutWindow.x, keptOutWindow.y, keptOutWindow.width, keptOutWindow.height, kKeptOutRed.r,
                kKeptOutRed.g, kKeptOutRed.b, true);
            const int insideX = keptOutWindow.x + 40, insideY = keptOutWindow.y + 20;
            // A manager shows the window translucent beside the kept-out window's room too (under
            // load a manager may miss a window that was mapped again at once: it is shown again);
            // without one the screen shows it opaque.
            // The desktop beside the area (where a manager has drawn its own over the root's, which
            // the server paints where a window left until the manager draws there again).
            const std::uint32_t bare =
                test::readStillScreen(kArea.x - 60, kArea.y + 80, 1, 1,
                                      [&](const std::vector<std::uint32_t>& pixel) {
                                          return !drawsOpacity || pixel.front() != kSlate;
                                      })
                    .front();
            const auto shown = [&](const std::vector<std::uint32_t>& pixels) {
                const std::uint32_t beside = at(pixels, kArea.x + 45, kArea.y + 15);
                if (at(pixels, insideX, insideY) != kKeptOutRed.rgb()) return false;
                if (!drawsOpacity) return beside == opaque;
                return at(pixels, insideX, keptOutRoom.y + 2) != opaque && beside != opaque && beside != bare;
            };
            for (int attempt = 0; attempt < 3 && !shown(test::readStillScreen(kArea.x, kArea.y, kArea.width,
                                                                              kArea.height, shown));
                 ++attempt) {
                translucent->unmap();
                translucent->map();
            }
            RecordedArea recording(kArea);
            ASSERT_TRUE(recording.waitForPictures(1));
            ASSERT_TRUE(recording.waitForTicks());
            const std::vector<Picture> pictures = recording.all();

            // The window at half opacity over the desktop as the manager paints it (seen beside it).
            const auto blend = [&](int shift, int paper) {
                return static_cast<std::uint32_t>((paper + static_cast<int>(bare >> shift & 0xff) + 1) / 2)
                       << shift;
            };
            const std::vector<std::uint32_t> blended(
                static_cast<std::size_t>(kArea.width) * kArea.height,
                blend(16, kPaper.r) | blend(8, kPaper.g) | blend(0, kPaper.b));

            // The screen once the kept-out window has gone from it: a manager that fades it out
            // draws it a while longer (on a busy machine, two reads in a row may come alike
            // meanwhile); where it draws no shadow beneath, the screen then shows the blend.
            keptOut.reset();
            if (compositor) compositor->redraw();
            const std::vector<std::uint32_t> without = test::readStillScreen(
                kArea.x, kArea.y, kArea.width, kArea.height, [&](const std::vector<std::uint32_t>& pixels) {
                    const std::uint32_t inside = at(pixels, insideX, insideY);
                    if (inside == kKeptOutRed.rgb() || inside == bare) return false;
                    return !drawsOpacity || shadowBeneath || meanError(pixels, blended, keptOutRoom) <= 2.0;
                });
            if (!drawsOpacity) {
                ASSERT_EQ(at(without, insideX, insideY), opaque) << "the screen shows the window opaque";
                for (std::size_t i = 0; i < pictures.size(); ++i)
                    EXPECT_EQ(unlike(pictures[i], without,
                                     [&](const PixelRect& point) {
                                         return platform::intersects(keptOutRoom, point);
                                     }),
                              "")
                        << "picture " << i << " of " << pictures.size() << ", in the kept-out window's room";
                continue;
            }
            ASSERT_NE(at(without, insideX, insideY), opaque) << "the manager shows the window translucent";
            if (shadowBeneath) {
                EXPECT_GT(meanError(without, blended, keptOutRoom), 5.0)
                    << "the screen shows a shadow beneath";
            }
            // Where the kept-out window lay, and in the room above it.
            const auto seen = [&](const std::vector<std::uint32_t>& pixels) {
                char text[64];
                std::snprintf(text, sizeof text, "%06x and %06x", at(pixels, insideX, insideY),
                              at(pixels, insideX, keptOutRoom.y + 2));
                return std::string(text);
            };
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                SCOPED_TRACE("picture " + std::to_string(i) + " of " + std::to_string(pictures.size()) +
                             " shows " + seen(pictures[i].pixels) + ", the screen " + seen(without) +
                             ", the blend " + seen(blended));
                EXPECT_LE(meanError(pictures[i].pixels, blended, keptOutRoom), 2.0)
                    << "levels from the window blended with the desktop, in the kept-out window's room";
                if (!shadowBeneath) {
                    EXPECT_LE(meanError(pictures[i].pixels, without, keptOutRoom), 5.0)
                        << "levels from the screen, in the kept-out window's room";
                }
            }
        }
    }
}

// A window dragged beneath a kept-out window: where the picture composes it (the kept-out window
// and the room around it) and where it shows the screen, it shows the window at the same place,
// also when the manager is late to draw a step (as on a busy machine): every picture shows the
// window once and whole, never doubled, never with a hole.
TEST(KeptOutWindows, AWindowDraggedBeneathOneShowsOnceInEachPicture) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kSlate = 0x4a6078;
    constexpr Colour kGreen{40, 160, 60};
    const PixelRect keptOutWindow{kArea.x + 100, kArea.y + 60, 50, 30};
    constexpr int kWidth = 40, kHeight = 30, kSteps = 12;
    // Where the window is in a picture: how many pixels show it, and their bounds.
    const auto shown = [&](const Picture& picture) {
        int count = 0;
        PixelRect box;
        for (int y = 0; y < kArea.height; ++y)
            for (int x = 0; x < kArea.width; ++x)
                if (picture.at(x, y) == kGreen.rgb()) {
                    ++count;
                    box = platform::bounds(box, {x, y, 1, 1});
                }
        return std::pair{count, box};
    };
    for (const Manager& manager : kEveryManager) {
        SCOPED_TRACE(manager.name);
        const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
        std::optional<test::TestCompositor> compositor;
        if (!start(compositor, manager)) continue;
        const int y = keptOutWindow.y + 10;
        int x = kArea.x + 20;
        test::TestWindow dragged(x, y, kWidth, kHeight, kGreen.r, kGreen.g, kGreen.b);
        test::TestWindow keptOut(keptOutWindow.x, keptOutWindow.y, keptOutWindow.width, keptOutWindow.height,
                                 kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
        RecordedArea recording(kArea);
        // The drag begins once the pictures show the screen beside the kept-out window (a busy
        // manager may not have drawn the window yet, or all of the screen).
        const PixelRect keptOutRoom = grown(keptOutWindow, 32);
        const auto outsideRoom = [&](const PixelRect& point) {
            return !platform::intersects(keptOutRoom, point);
        };
        std::string unlikeTheScreen;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const auto screen = test::readStillScreen(
                    kArea.x, kArea.y, kArea.width, kArea.height,
                    [&](const std::vector<std::uint32_t>& pixels) {
                        return pixels[static_cast<std::size_t>(y + 1 - kArea.y) * kArea.width + x + 1 -
                                      kArea.x] == kGreen.rgb();  // not fading in
                    });
                unlikeTheScreen =
                    recording.count() ? unlike(recording.last(), screen, outsideRoom) : "no picture";
                return unlikeTheScreen.empty();
            },
            20s))
            << unlikeTheScreen;
        const std::size_t dragFrom = recording.count() - 1;  // those before may show the window fading in
        for (int step = 1; step <= kSteps; ++step) {
            x += 13;
            // Every third step the manager is late: the stream looks at the screen before it drew it.
            const bool late = step % 3 == 0;
            if (late) compositor->pause();
            dragged.move(x, y);
            if (late) {
                ASSERT_TRUE(recording.waitForTicks());
                compositor->resume();
            }
            EXPECT_TRUE(recording.waitForPicture([&](const Picture& picture) {
                return picture.at(x - kArea.x + 1, y - kArea.y + 1) == kGreen.rgb() &&
                       picture.at(x - kArea.x + kWidth - 2, y - kArea.y + kHeight - 2) == kGreen.rgb();
            })) << "step "
                << step;
        }
        int wrong = 0;
        std::string first;
        const std::vector<Picture> pictures = recording.all();
        for (std::size_t i = dragFrom; i < pictures.size(); ++i) {
            const auto [count, box] = shown(pictures[i]);
            if (count == kWidth * kHeight && box.width == kWidth && box.height == kHeight) continue;
            if (wrong++ == 0)
                first = "picture " + std::to_string(i) + ": " + std::to_string(count) + " pixels within " +
                        std::to_string(box.width) + " x " + std::to_string(box.height) + " at (" +
                        std::to_string(box.x) + ", " + std::to_string(box.y) + ")";
        }
        EXPECT_EQ(wrong, 0) << "pictures not showing the window once and whole, of " << pictures.size()
                            << "; the first " << first;
    }
}

// Three windows of another client across a kept-out one, restacked among themselves without
// pause (each in turn put on top of the others, the kept-out one staying over all): every try at
// a picture meets a restack on its way, the screen beside then showing another window on top than
// the part composed from the server's windows. No such picture is given: each picture shows in
// the kept-out window's place the window it shows on top beside it, and once the restacks stop,
// the last one on top.
TEST(KeptOutWindows, WindowsRestackedWithoutPauseBeneathOneShowInEachPictureAsBesideIt) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr std::uint32_t kColours[] = {0x9a9a9a, 0xe6dc28, 0x3c8cc8};
    constexpr std::uint32_t kSlate = 0x4a6078;
    const test::TestDesktop desktop = test::TestDesktop::colour(kSlate);
    // All three lie over the kept-out window and over the point beside it.
    const PixelRect body{kArea.x + 20, kArea.y + 40, 160, 70};
    const PixelRect keptOutWindow{kArea.x + 90, kArea.y + 55, 60, 30};
    const int besideX = body.x + 4, besideY = body.y + 4;
    std::vector<std::unique_ptr<test::TestWindow>> windows;
    for (const std::uint32_t rgb : kColours)
        windows.push_back(std::make_unique<test::TestWindow>(body.x, body.y, body.width, body.height,
                                                             rgb >> 16, rgb >> 8 & 0xff, rgb & 0xff));
    test::TestWindow keptOut(keptOutWindow.x, keptOutWindow.y, keptOutWindow.width, keptOutWindow.height,
                             kKeptOutRed.r, kKeptOutRed.g, kKeptOutRed.b, true);
    RecordedArea recording(kArea);
    ASSERT_TRUE(recording.waitForPicture([&](const Picture& picture) {
        return picture.at(besideX - kArea.x, besideY - kArea.y) == kColours[2];
    }));
    const std::size_t first = recording.count();
    std::size_t onTop = 2;
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        const std::uint64_t ticks = recording.statistics().ticks;
        std::jthread restacker([&](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                const std::size_t next = (onTop + 1) % windows.size();
                const std::uint32_t above[] = {windows[onTop]->id(), XCB_STACK_MODE_ABOVE};
                xcb_configure_window(c, windows[next]->id(),
                                     XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, above);
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                onTop = next;
            }
        });
        EXPECT_TRUE(test::waitUntil([&] { return recording.statistics().ticks >= ticks + 20; }, 20s));
        restacker.request_stop();
        restacker.join();
        xcb_disconnect(c);
    }
    const std::uint32_t last = kColours[onTop];
    EXPECT_TRUE(recording.waitForPicture([&](const Picture& picture) {
        return picture.at(besideX - kArea.x, besideY - kArea.y) == last &&
               picture.at(keptOutWindow.x - kArea.x + 5, keptOutWindow.y - kArea.y + 5) == last;
    })) << "the last restack shows";
    const std::vector<Picture> pictures = recording.all();
    int wrong = 0;
    std::string firstWrong;
    for (std::size_t i = first; i < pictures.size(); ++i) {
        const std::uint32_t beside = pictures[i].at(besideX - kArea.x, besideY - kArea.y);
        int unlike = 0;
        for (int y = keptOutWindow.y; y < keptOutWindow.y + keptOutWindow.height; ++y)
            for (int x = keptOutWindow.x; x < keptOutWindow.x + keptOutWindow.width; ++x)
                unlike += pictures[i].at(x - kArea.x, y - kArea.y) != beside;
        if (unlike > 0 && wrong++ == 0) {
            char text[128];
            std::snprintf(text, sizeof text, "picture %zu: %d pixels not %06x (at the corner %06x)",
                          i - first, unlike, beside,
                          pictures[i].at(keptOutWindow.x - kArea.x, keptOutWindow.y - kArea.y));
            firstWrong = text;
        }
    }
    EXPECT_EQ(wrong, 0) << "pictures showing another window beneath the kept-out one than beside it, of "
                        << pictures.size() - first << "; the first " << firstWrong;
}

// A window of another client that has not painted yet holds the copy of the screen the server
// gave it when it was mapped: with a compositing manager, the screen as the manager drew it, our
// windows and the shadows it draws around them included. Mapped over or under one of ours, such a
// window shows the recording what lies beneath it there until its client paints, as a new window
// framed by the window manager or as one placed by its client alone; so also when ours has just
// appeared, before the recording has looked at the screen there again. The recording is compared,
// in the place of ours and the room around it where a manager draws, with the screen without our
// window once the late window has painted: each pixel shows that, the late window painted, or
// what lies beneath the late window.
struct Desktop {
    const char* name;
    std::vector<std::string> manager;             // none: no compositing manager
    // The window manager: a desktop of test::linuxDesktops() without a compositing manager, as
    // that table starts it (fluxbox with a style that sets no wallpaper).
    const char* windowManager = "Openbox";
};
void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

// A 640 × 480 display of its own with the desktop's window manager.
test::PrivateDisplay::Options displayFor(const Desktop& desktop) {
    return test::displayOptions(test::linuxDesktop(desktop.windowManager), 640, 480);
}

class AWindowThatPaintsLate : public ::testing::TestWithParam<Desktop> {};

TEST_P(AWindowThatPaintsLate, ShowsWhatLiesBeneathItAndNeverOurWindows) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateDisplay display(displayFor(GetParam()));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const test::DisplaySwitch onIt(display.name());
    constexpr PixelRect area{40, 40, 400, 300};
    constexpr std::uint32_t kRootColour = 0x2850a0;
    const test::TestDesktop desktop = test::TestDesktop::colour(kRootColour);
    std::optional<test::TestCompositor> compositor;
    if (!GetParam().manager.empty()) {
        compositor.emplace(GetParam().manager);
        ASSERT_TRUE(compositor->running()) << GetParam().manager.front() << " did not start";
        // Drawing the screen: its desktop is its own (one that takes a while to start has
        // taken the screen before it draws).
        EXPECT_NE(test::readStillScreen(
                      area.x, area.y, 1, 1,
                      [&](const std::vector<std::uint32_t>& pixel) { return pixel.front() != kRootColour; })
                      .front(),
                  kRootColour);
    }

    // Ours, and the late window over part of it and past it, reaching above and below the room
    // around ours (where a window manager's frame has decorations that change as the keyboard
    // comes and goes).
    const PixelRect ours{area.x + 120, area.y + 80, 160, 90};
    const PixelRect late{area.x + 210, area.y + 10, 150, 240};
    constexpr std::uint32_t kOurs = 0xdc1e1e, kPainted = 0x28a03c;
    using Shown = test::TestWindow::Shown;
    // Its changes give the recording pictures; it lies clear of our window's room.
    const auto changing = test::TestWindow::filled(area.x, area.y + area.height - 30, 30, 30, 0xc8c828,
                                                   Shown::overrideRedirect);
    RecordedArea recording(area);
    ASSERT_TRUE(recording.waitForPictures(1));
    int shade = 0;
    const auto recordAWhile = [&] {
        for (int i = 0; i < 4; ++i) {
            const std::size_t before = recording.count();
            shade = (shade + 16) % 200;
            changing->fill(200, 200 - shade, 40);
            ASSERT_TRUE(recording.waitForPictures(before + 1)) << "step " << i;
        }
    };
    const auto index = [&](int x, int y) {
        return static_cast<std::size_t>(y - area.y) * area.width + (x - area.x);
    };

    struct Case {
        const char* name;
        bool managed;
        bool over;
    };
    const Case cases[] = {
        {"placed by its client, over ours", false, true},
        {"placed by its client, under ours", false, false},
        {"framed by the window manager, over ours", true, true},
        {"framed by the window manager, under ours", true, false},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            // The desktop as the screen shows it where no window lies, as the recording takes it
            // (a manager paints one of its own, and on a busy machine may leave a window that has
            // gone there).
            const std::uint32_t beneath = test::readScreen(area.x, area.y, 1, 1).front();
            const std::size_t first = recording.count();
            // Ours appears, and the late window is mapped as soon as the screen shows ours. Framed,
            // ours lies in the layer above normal windows (as the recorder bar asks) or below them,
            // and the late window is a normal one. (xcompmgr now and then misses a new window's
            // first picture, or the window: ours is drawn again, or made again.)
            std::unique_ptr<test::TestWindow> keptOut;
            int oursX = 0, oursY = 0;
            for (int attempt = 0; attempt < 3; ++attempt) {
                keptOut = test::TestWindow::filled(ours.x, ours.y, ours.width, ours.height, kOurs,
                                                   !c.managed ? Shown::overrideRedirect
                                                   : c.over   ? Shown::managedBelow
                                                              : Shown::managedAbove,
                                                   true);
                std::tie(oursX, oursY) = keptOut->rootPosition();
                if (test::waitForScreenColour({oursX, oursY, ours.width, ours.height}, kOurs, [&] {
                        keptOut->fill(kOurs >> 16, kOurs >> 8 & 0xff, kOurs & 0xff);
                    }))
                    break;
                ASSERT_LT(attempt, 2) << "the screen never showed ours";
            }
            // Where the recording composes what lies beneath ours: its frame, and with a manager
            // the room around it where the manager draws a shadow.
            const PixelRect frame = keptOut->outerFrame();
            const PixelRect room = platform::intersection(grown(frame, 32), area);
            auto window = test::TestWindow::unpainted(late.x, late.y, late.width, late.height,
                                                      c.over || c.managed ? 0 : keptOut->id(),
                                                      c.managed ? Shown::managed : Shown::overrideRedirect);
            recordAWhile();
            // Where the late window lies within ours (a client lies lower in its frame).
            const auto [lateX, lateY] = window->rootPosition();
            const int pointX = std::max(lateX, oursX) + 5, pointY = std::max(lateY, oursY) + 5;
            ASSERT_LT(pointY, oursY + ours.height) << "the late window lies over ours";
            window->paint(kPainted >> 16, kPainted >> 8 & 0xff, kPainted & 0xff);
            EXPECT_TRUE(recording.waitForPicture([&](const Picture& p) {
                return p.at(pointX - area.x, pointY - area.y) == kPainted;
            })) << "once painted, it shows";
            const std::size_t end = recording.count();
            EXPECT_EQ(window->isAbove(*keptOut), c.over)
                << "stacked " << (c.over ? "over" : "under") << " ours";

            keptOut.reset();
            if (compositor) compositor->redraw();
            const std::vector<std::uint32_t> without = test::readStillScreen(
                area.x, area.y, area.width, area.height, [&](const std::vector<std::uint32_t>& pixels) {
                    return pixels[index(pointX, pointY)] == kPainted;
                });
            const std::vector<Picture> pictures = recording.all();
            // A manager fading the late window in (and its frame) shows it blended with what lies
            // beneath it, and so do the pictures beneath ours.
            const std::vector<std::string>& manager = GetParam().manager;
            const bool managerFades = std::find(manager.begin(), manager.end(), "-f") != manager.end();
            const auto between = [](std::uint32_t shows, std::uint32_t a, std::uint32_t b) {
                for (int shift = 0; shift < 24; shift += 8) {
                    const int value = static_cast<int>(shows >> shift & 0xff),
                              from = static_cast<int>(a >> shift & 0xff),
                              to = static_cast<int>(b >> shift & 0xff);
                    if (value < std::min(from, to) - 2 || value > std::max(from, to) + 2) return false;
                }
                return true;
            };
            int wrong = 0;
            std::string firstWrong;
            for (std::size_t i = first; i < end; ++i) {
                bool unlike = false;
                for (int y = room.y; y < room.y + room.height && !unlike; ++y)
                    for (int x = room.x; x < room.x + room.width && !unlike; ++x) {
                        const std::uint32_t shows = pictures[i].at(x - area.x, y - area.y);
                        const bool inLate =
                            platform::intersects({lateX, lateY, late.width, late.height}, {x, y, 1, 1});
                        if (shows == beneath || shows == without[index(x, y)] ||
                            (shows == kPainted && inLate) ||
                            (managerFades && (between(shows, without[index(x, y)], beneath) ||
                                              (inLate && between(shows, kPainted, beneath)))))
                            continue;
                        unlike = true;
                        if (firstWrong.empty()) {
                            char text[128];
                            std::snprintf(text, sizeof text, "picture %zu, (%d, %d): %06x, not %06x nor %06x",
                                          i - first, x, y, shows, without[index(x, y)], beneath);
                            firstWrong = text;
                        }
                    }
                wrong += unlike;
            }
            EXPECT_EQ(wrong, 0) << "pictures unlike the screen without ours, of " << end - first
                                << "; the first " << firstWrong;
            window.reset();
            if (compositor) compositor->redraw();
            ASSERT_TRUE(recording.waitForTicks());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, AWindowThatPaintsLate,
    ::testing::Values(Desktop{"NoManager", {}}, Desktop{"XcompmgrShadows", {"xcompmgr", "-c"}},
                      Desktop{"XcompmgrShadowsAndFades", {"xcompmgr", "-c", "-f"}},
                      Desktop{"PicomXrender",
                              {"picom", "-c", "--backend", "xrender", "--config", "/dev/null"}},
                      Desktop{"PicomGlx", {"picom", "-c", "--backend", "glx", "--config", "/dev/null"}}),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// Two windows of another client across ours (a translucent face in the layer above normal windows,
// as the recorder bar is), the wider over the other, and a third beneath both (an image viewer's),
// opened one after the other while the recording runs, as a compositing manager still fades the
// one before in; all framed by the window manager. They are restacked as a user restacks windows
// while recording: raised and lowered by their client, activated (_NET_ACTIVE_WINDOW, as a taskbar
// does), raised by a click, put in the layer below normal windows and back (_NET_WM_STATE_BELOW);
// then the upper one is closed and the other moved sideways; meanwhile a small window elsewhere
// keeps changing (a clock, a movie), so that pictures are taken all along. Every picture shows
// beneath ours and in the room around it the window that it shows on top beside that room (but
// those taken ahead of the manager, and at most the one after a restack), and once a restack is
// done, the one the server has on top.
class WindowsRestackedBeneathOurs : public ::testing::TestWithParam<Desktop> {};

TEST_P(WindowsRestackedBeneathOurs, ShowTheWindowOnTopBeneathOursAsBesideIt) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateDisplay display(displayFor(GetParam()));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const test::DisplaySwitch onIt(display.name());
    constexpr PixelRect area{40, 40, 480, 320};
    const test::TestDesktop desktop = test::TestDesktop::wallpaper(24);
    std::optional<test::TestCompositor> compositor;
    if (!GetParam().manager.empty()) {
        compositor.emplace(GetParam().manager);
        ASSERT_TRUE(compositor->running()) << GetParam().manager.front() << " did not start";
    }
    using Shown = test::TestWindow::Shown;
    constexpr std::uint32_t kGrey = 0x9a9a9a, kYellow = 0xe6dc28, kImage = 0x3c8cc8;
    constexpr int kGreyWidth = 200, kYellowWidth = 300, kHeight = 140;
    // Ours: the recorder bar's dark face at 78 % (premultiplied), shown whole before anything else.
    const PixelRect bar{area.x + 150, area.y + 100, 120, 40};
    const auto ours =
        test::TestWindow::withAlpha(bar.x, bar.y, bar.width, bar.height, 0xc7161618, Shown::barAbove, true);
    const PixelRect frame = ours->outerFrame();
    const auto dark = [](const std::vector<std::uint32_t>& pixel) {
        return (pixel.front() >> 16 & 0xff) < 0x50 && (pixel.front() >> 8 & 0xff) < 0x50 &&
               (pixel.front() & 0xff) < 0x50;
    };
    ASSERT_TRUE(
        dark(test::readStillScreen(frame.x + frame.width / 2, frame.y + frame.height / 2, 1, 1, dark)));
    // It changes all the while, as a clock or a movie playing elsewhere on the screen does, so the
    // recording takes pictures all the while; it lies clear of the others.
    const auto changing = test::TestWindow::filled(area.x, area.y + area.height - 30, 30, 30, 0xc8c828,
                                                   Shown::overrideRedirect);
    const std::jthread changer([&](const std::stop_token& stop) {
        for (int shade = 0; !stop.stop_requested(); shade = (shade + 8) % 200) {
            changing->fill(200, 200 - shade, 40);
            std::this_thread::sleep_for(10ms);
        }
    });
    RecordedArea recording(area);
    ASSERT_TRUE(recording.waitForPictures(1));
    const auto image = test::TestWindow::filled(bar.x - 80, bar.y - 70, 360, 200, kImage, Shown::managed);
    auto grey = test::TestWindow::filled(bar.x - 60, bar.y - 40, kGreyWidth, kHeight, kGrey, Shown::managed);
    auto yellow =
        test::TestWindow::filled(bar.x - 60, bar.y - 40, kYellowWidth, kHeight, kYellow, Shown::managed);
    const auto [greyX, greyY] = grey->rootPosition();
    // Beside our room (a compositing manager's shadow reaches 32 pixels), within both windows.
    const int besideX = greyX + 6, besideY = frame.y + frame.height / 2;
    const PixelRect room = platform::intersection(grown(frame, 32), area);
    ASSERT_LT(besideX, room.x);
    const auto onTop = [&] { return grey->isAbove(*yellow) ? kGrey : kYellow; };

    const auto recordAWhile = [&] { ASSERT_TRUE(recording.waitForPictures(recording.count() + 8)); };
    const auto run = [](const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    };
    const auto id = [](const std::unique_ptr<test::TestWindow>& window) {
        return std::to_string(window->id());
    };
    struct Restack {
        const char* name;
        std::function<void()> act;
        std::uint32_t top;  // the window on top once done; 0: as the window manager puts it
        // The window it closes: a manager that fades it out still draws it beside for a while.
        std::uint32_t closes = 0;
    };
    const Restack restacks[] = {
        {"grey raised", [&] { grey->raise(); }, kGrey},
        {"yellow raised", [&] { run("xdotool windowraise " + id(yellow)); }, kYellow},
        {"yellow lowered", [&] { yellow->lower(); }, kGrey},
        {"yellow activated", [&] { run("xdotool windowactivate " + id(yellow)); }, kYellow},
        {"grey raised again", [&] { run("xdotool windowraise " + id(grey)); }, kGrey},
        {"yellow clicked beside grey",
         [&] {
             run("xdotool mousemove " + std::to_string(greyX + kGreyWidth + 30) + " " +
                 std::to_string(besideY) + " click 1");
         },
         kYellow},
        {"yellow put below normal windows", [&] { run("wmctrl -i -r " + id(yellow) + " -b add,below"); },
         kGrey},
        {"yellow back among them", [&] { run("wmctrl -i -r " + id(yellow) + " -b remove,below"); }, 0},
        {"grey raised once more", [&] { grey->raise(); }, kGrey},
        {"grey closed above yellow", [&] { grey.reset(); }, kYellow, kGrey},
        {"yellow moved sideways",
         [&] {
             // Where its frame lies: the window manager places the frame where the client asks.
             const PixelRect was = yellow->outerFrame();
             const int x = yellow->rootPosition().first;
             yellow->move(was.x - 40, was.y);
             ASSERT_TRUE(test::waitUntil([&] { return yellow->rootPosition().first == x - 40; }, 10s));
         },
         kYellow},
    };
    // Where a picture shows something else than `top` within `rect` (root pixels): how many
    // pixels, and the first.
    const auto unlikeTop = [&](const Picture& picture, const PixelRect& rect, std::uint32_t top) {
        int count = 0;
        std::string first;
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                if (const std::uint32_t shows = picture.at(x - area.x, y - area.y);
                    shows != top && count++ == 0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "(%d, %d): %06x, not %06x", x, y, shows, top);
                    first = text;
                }
        return std::pair{count, first};
    };
    for (const Restack& restack : restacks) {
        SCOPED_TRACE(restack.name);
        const std::size_t first = recording.count();
        restack.act();
        std::uint32_t top = restack.top;
        if (grey && top)
            ASSERT_TRUE(test::waitUntil([&] { return onTop() == top; }, 10s)) << "the server has it on top";
        else if (grey)
            top = onTop();
        // The windows' bodies (without their frames) where both lie, or the one left, within our room.
        const auto [x, y] = yellow->rootPosition();
        const PixelRect body =
            platform::intersection({x, y, grey ? kGreyWidth : kYellowWidth, kHeight}, room);
        const auto shownOnTop = [&](const Picture& picture) {
            return picture.at(besideX - area.x, besideY - area.y) == top &&
                   unlikeTop(picture, body, top).first == 0;
        };
        EXPECT_TRUE(recording.waitForPicture(shownOnTop))
            << "the last picture shows beneath ours " << unlikeTop(recording.last(), body, top).second;
        recordAWhile();
        const std::vector<Picture> pictures = recording.all();
        // A picture taken ahead of the manager shows beneath ours the windows as the server has
        // them, beside them what the manager drew last: it is left out. One more may lag, drawn by
        // the manager in a repaint it began before the restack (a starved machine).
        int wrong = 0, ahead = 0;
        std::string firstWrong;
        for (std::size_t i = first; i < pictures.size(); ++i) {
            const std::uint32_t beside = pictures[i].at(besideX - area.x, besideY - area.y);
            if ((beside != kGrey && beside != kYellow) || beside == restack.closes) continue;
            if (pictures[i].ahead) {
                ++ahead;
                continue;
            }
            const auto [count, where] = unlikeTop(pictures[i], body, beside);
            if (count > 0 && wrong++ == 0)
                firstWrong = "picture " + std::to_string(i - first) + ": " + std::to_string(count) +
                             " pixels, at " + where;
        }
        EXPECT_LE(wrong, 1) << "pictures showing beneath ours another window on top than beside, of "
                            << pictures.size() - first << " (" << ahead << " taken ahead); the first "
                            << firstWrong;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowsRestackedBeneathOurs,
    ::testing::Values(
        Desktop{"NoManager", {}}, Desktop{"XcompmgrShadows", {"xcompmgr", "-c"}},
        Desktop{"XcompmgrShadowsAndFades", {"xcompmgr", "-c", "-f"}},
        Desktop{"PicomXrender", {"picom", "-c", "-f", "--backend", "xrender", "--config", "/dev/null"}},
        Desktop{"PicomGlx", {"picom", "-c", "-f", "--backend", "glx", "--config", "/dev/null"}}),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// Ours on a wallpaper, over a window of another client, lying in the layer above normal windows
// as the recorder bar does, with a dot that pulses as the bar's does while it records: a new
// colour every few milliseconds, each in ours alone (all of ours have this blue and nothing else
// has). A window mapped over or beneath it holds the screen as it was at its map, the dot at
// that moment; a terminal opened beneath it paints at once; the window manager restacks ours as
// it maps one. A small window elsewhere changes so that pictures are taken.
class OursWithAPulsingDot : public ::testing::TestWithParam<Desktop> {
protected:
    static constexpr PixelRect kArea{40, 40, 480, 320};
    static constexpr std::uint32_t kOursBlue = 0x7b;
    static constexpr std::uint32_t kOurs = 0x2c2c00 | kOursBlue;
    // Ours' face, or its dot (a red of 0x80 or more). Not any pixel with ours' blue: a title's
    // smoothed text, a shadow or a fade over the wallpaper has it now and then.
    static bool isOurs(std::uint32_t pixel) {
        pixel &= 0xffffff;
        return pixel == kOurs || ((pixel & 0xff) == kOursBlue && (pixel >> 16 & 0xff) >= 0x80);
    }
    static constexpr std::uint32_t kBeneath = 0x3c8cc8;

    void SetUp() override {
        if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
        display_.emplace(displayFor(GetParam()));
        ASSERT_FALSE(display_->name().empty()) << display_->error();
        onIt_.emplace(display_->name());
        desktop_.emplace(test::TestDesktop::wallpaper(24));
        if (!GetParam().manager.empty()) {
            compositor_.emplace(GetParam().manager);
            ASSERT_TRUE(compositor_->running()) << GetParam().manager.front() << " did not start";
        }
        using Shown = test::TestWindow::Shown;
        beneath_ = test::TestWindow::filled(ours_.x - 30, ours_.y - 20, ours_.width + 60, ours_.height + 90,
                                            kBeneath, Shown::managedBelow);
        oursWindow_ = test::TestWindow::filled(ours_.x, ours_.y, ours_.width, ours_.height, kOurs,
                                               Shown::managedAbove, true);
        ours_ = oursWindow_->outerFrame();  // with the frame the window manager gave it
        changing_ = test::TestWindow::filled(kArea.x, kArea.y + kArea.height - 30, 30, 30, 0xc8c828,
                                             Shown::overrideRedirect);
        pulsing_ = std::thread([this] { pulse(); });
        recording_.emplace(kArea);
        ASSERT_TRUE(recording_->waitForPictures(1));
    }
    void TearDown() override {
        stop_ = true;
        if (pulsing_.joinable()) pulsing_.join();
        recording_.reset();
    }

    // Pictures while the small window changes, a few.
    void recordAWhile() {
        for (int i = 0; i < 4; ++i) {
            const std::size_t before = recording_->count();
            shade_ = (shade_ + 16) % 200;
            changing_->fill(200, 200 - shade_, 40);
            ASSERT_TRUE(recording_->waitForPictures(before + 1)) << "step " << i;
        }
    }
    // Waits until the screen shows the window beneath again below ours, where a window that
    // was closed lay (a manager fading it out draws it a while longer), as a user's next window
    // comes a while later.
    void waitUntilClosedOnScreen() const {
        EXPECT_TRUE(test::waitForScreenColour({ours_.x + 30, ours_.y + ours_.height + 25, 1, 1}, kBeneath))
            << "the closed window still shows";
    }
    // The pictures from `first` on that show any pixel of ours within its frame: how many, and
    // where the first does.
    std::pair<int, std::string> showingOurs(std::size_t first) const {
        int showing = 0;
        std::string where;
        const std::vector<Picture> pictures = recording_->all();
        for (std::size_t i = first; i < pictures.size(); ++i) {
            int count = 0, left = ours_.width, top = ours_.height, right = 0, bottom = 0;
            for (int y = ours_.y; y < ours_.y + ours_.height; ++y)
                for (int x = ours_.x; x < ours_.x + ours_.width; ++x)
                    if (isOurs(pictures[i].at(x - kArea.x, y - kArea.y))) {
                        ++count;
                        left = std::min(left, x - ours_.x), right = std::max(right, x - ours_.x);
                        top = std::min(top, y - ours_.y), bottom = std::max(bottom, y - ours_.y);
                    }
            if (count == 0) continue;
            if (showing++ == 0)
                where = "picture " + std::to_string(i) + ": " + std::to_string(count) + " pixels within " +
                        std::to_string(right - left + 1) + "x" + std::to_string(bottom - top + 1) + "+" +
                        std::to_string(left) + "+" + std::to_string(top) + " of ours";
        }
        return {showing, where};
    }

    PixelRect ours_{kArea.x + 150, kArea.y + 110, 190, 80};
    std::optional<test::PrivateDisplay> display_;
    std::optional<test::DisplaySwitch> onIt_;
    std::optional<test::TestDesktop> desktop_;
    std::optional<test::TestCompositor> compositor_;
    std::unique_ptr<test::TestWindow> beneath_, oursWindow_, changing_;
    std::optional<RecordedArea> recording_;
    int shade_ = 0;

private:
    // Draws the dot of ours, a new colour of ours each step, until the test ends.
    void pulse() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t window = oursWindow_->id();
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, window, 0, nullptr);
        const xcb_rectangle_t dot{30, 30, 12, 12};
        for (std::uint32_t step = 0; !stop_; ++step) {
            const std::uint32_t colour = (0x80 + step % 120) << 16 | (step * 7 % 200) << 8 | kOursBlue;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            xcb_poly_fill_rectangle(c, window, gc, 1, &dot);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        xcb_disconnect(c);
    }

    std::thread pulsing_;
    std::atomic<bool> stop_{false};
};

// Windows mapped unpainted over ours and around it, one framed by the window manager where its
// client asks (beneath ours, in the layer of normal windows), one placed by its client (over
// ours), each painting only after pictures were taken: no picture shows any of ours meanwhile.
TEST_P(OursWithAPulsingDot, AWindowMappedThereUnpaintedShowsNoneOfOurs) {
    using Shown = test::TestWindow::Shown;
    const PixelRect late = grown(ours_, 40);
    constexpr std::uint32_t kPainted = 0x28a03c;
    for (int round = 0; round < 3; ++round) {
        for (const Shown shown : {Shown::managed, Shown::overrideRedirect}) {
            SCOPED_TRACE(std::string(shown == Shown::managed ? "framed" : "placed by its client") +
                         ", round " + std::to_string(round));
            const std::size_t first = recording_->count();
            auto window = test::TestWindow::unpainted(late.x, late.y, late.width, late.height, 0, shown);
            recordAWhile();
            window->paint(kPainted >> 16, kPainted >> 8 & 0xff, kPainted & 0xff);
            const auto [x, y] = window->rootPosition();
            EXPECT_TRUE(recording_->waitForPicture([&, x = x, y = y](const Picture& picture) {
                return picture.at(x + 2 - kArea.x, y + 2 - kArea.y) == kPainted;
            })) << "once painted, it shows";
            window.reset();
            waitUntilClosedOnScreen();
            recordAWhile();
            const auto [showing, where] = showingOurs(first);
            EXPECT_EQ(showing, 0) << "pictures showing ours, of " << recording_->count() - first
                                  << "; the first " << where;
        }
    }
}

// A window that paints at once (a terminal) opened beneath ours, reaching past it, closed and
// opened again, three times: each time every picture shows all of it beneath ours once it is
// open, whether the server gives it the id the closed one had or another. Framed by the window
// manager; or placed by its client over every window and restacked beneath ours by the same batch
// of requests as its map, as a window manager at times restacks a frame it has just mapped (its
// picture and its place stay what they were), across ours and its room, or small, within ours; or
// so and then made half translucent (as transset does), shown by a compositing manager blended with
// what lies beneath it, and opaque where none draws.
TEST_P(OursWithAPulsingDot, AWindowOpenedBeneathItAgainAndAgainShowsWhole) {
    using Shown = test::TestWindow::Shown;
    constexpr std::uint32_t kTerminal = 0xff8000;
    const PixelRect room = platform::intersection(grown(ours_, 32), kArea);
    struct Case {
        const char* name;
        bool framed;
        PixelRect place;  // from ours' top left
        bool translucent = false;
    };
    const Case cases[] = {
        {"framed by the window manager", true, {20, 20, 240, 140}},
        {"restacked beneath ours as it maps, across ours and its room",
         false,
         {-60, -50, 330, ours_.height + 100}},
        {"restacked beneath ours as it maps, small, within ours", false, {30, 8, 110, 40}},
        {"restacked beneath ours as it maps, then made half translucent", false, {-40, -30, 280, 120}, true},
    };
    const bool drawsOpacity = !GetParam().manager.empty();
    // Within a few levels in each channel (a manager rounds as it blends).
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)) > 4)
                return false;
        return true;
    };
    for (const Case& c : cases) {
        for (int opening = 0; opening < 3; ++opening) {
            SCOPED_TRACE(std::string(c.name) + ", opening " + std::to_string(opening));
            const PixelRect place{ours_.x + c.place.x, ours_.y + c.place.y, c.place.width, c.place.height};
            // What lies beneath it, as the pictures show it before it opens.
            const Picture before = recording_->last();
            auto terminal = c.framed
                                ? test::TestWindow::filled(place.x, place.y, place.width, place.height,
                                                           kTerminal, Shown::managed)
                                : test::TestWindow::filledThenRestacked(
                                      place.x, place.y, place.width, place.height, kTerminal, *oursWindow_);
            if (c.translucent) terminal->setOpacity(0.5);
            const auto [x, y] = terminal->rootPosition();
            // Its pixels beneath ours and in the room around, where pictures are composed.
            const PixelRect within = platform::intersection({x, y, place.width, place.height}, room);
            // What a picture shows of it at (px, py) of the area.
            const auto expected = [&](int px, int py) {
                if (!c.translucent || !drawsOpacity) return kTerminal;
                const std::uint32_t under = before.at(px, py);
                std::uint32_t blend = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    blend |= static_cast<std::uint32_t>(
                                 ((kTerminal >> shift & 0xff) + (under >> shift & 0xff) + 1) / 2)
                             << shift;
                return blend;
            };
            // Where a picture does not show it: how many pixels, within which rectangle.
            const auto missing = [&](const Picture& picture) {
                int count = 0, left = within.x + within.width, top = within.y + within.height, right = 0,
                    bottom = 0;
                for (int py = within.y; py < within.y + within.height; ++py)
                    for (int px = within.x; px < within.x + within.width; ++px)
                        if (!near(picture.at(px - kArea.x, py - kArea.y),
                                  expected(px - kArea.x, py - kArea.y))) {
                            ++count;
                            left = std::min(left, px), right = std::max(right, px);
                            top = std::min(top, py), bottom = std::max(bottom, py);
                        }
                return std::pair{count, count == 0 ? std::string()
                                                   : std::to_string(right - left + 1) + "x" +
                                                         std::to_string(bottom - top + 1) + "+" +
                                                         std::to_string(left) + "+" + std::to_string(top)};
            };
            const auto whole = [&](const Picture& picture) { return missing(picture).first == 0; };
            // What a picture shows in the middle of where it lies in the room, and what it should.
            const auto seen = [&](const Picture& picture) {
                const int px = within.x + within.width / 2 - kArea.x,
                          py = within.y + within.height / 2 - kArea.y;
                char text[64];
                std::snprintf(text, sizeof text, "%06x, not %06x, in its middle", picture.at(px, py),
                              expected(px, py));
                return std::string(text);
            };
            EXPECT_TRUE(recording_->waitForPicture(whole))
                << "it shows whole; the last picture lacks " << missing(recording_->last()).first
                << " pixels of it, in " << missing(recording_->last()).second << " ("
                << seen(recording_->last()) << "; it lies at " << x << "," << y << ", ours at " << ours_.x
                << "," << ours_.y << " " << ours_.width << "x" << ours_.height << ")";
            const std::size_t shown = recording_->count() - 1;
            recordAWhile();
            const std::vector<Picture> pictures = recording_->all();
            const auto holes =
                std::count_if(pictures.begin() + static_cast<std::ptrdiff_t>(shown), pictures.end(),
                              [&](const Picture& picture) { return !whole(picture); });
            EXPECT_EQ(holes, 0) << "pictures with a hole in it once it showed whole, of "
                                << pictures.size() - shown;
            EXPECT_FALSE(terminal->isAbove(*oursWindow_)) << "beneath ours";
            terminal.reset();
            waitUntilClosedOnScreen();
            // A manager fading it out shows it beside ours a while longer, and so do the
            // pictures beneath ours: until the screen shows there what it showed before.
            for (int py = place.y; py < place.y + place.height; py += 8) {
                const int px = place.x + place.width - 1;
                if (platform::intersects(room, {px, py, 1, 1}) ||
                    !platform::intersects(kArea, {px, py, 1, 1}))
                    continue;
                EXPECT_TRUE(test::waitForScreenColour({px, py, 1, 1}, before.at(px - kArea.x, py - kArea.y)))
                    << "the closed window still shows beside ours";
                break;
            }
            recordAWhile();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OursWithAPulsingDot,
    ::testing::Values(
        Desktop{"NoManager", {}}, Desktop{"FluxboxNoManager", {}, "Fluxbox"},
        Desktop{"XcompmgrShadows", {"xcompmgr", "-c"}},
        Desktop{"XcompmgrShadowsAndFades", {"xcompmgr", "-c", "-f"}},
        Desktop{"PicomXrender", {"picom", "-c", "-f", "--backend", "xrender", "--config", "/dev/null"}},
        Desktop{"PicomGlx", {"picom", "-c", "-f", "--backend", "glx", "--config", "/dev/null"}}),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// A recorded window that repaints what it shows changes no pixel: the picture read is equal to
// the last one delivered and is not delivered again; a real change after it still is.
TEST(UnchangedPictures, ARepaintThatChangesNoPixelGivesNoNewPicture) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr Colour kGrey{90, 90, 90}, kYellow{230, 220, 40};
    test::TestWindow window(kArea.x + 40, kArea.y + 40, 100, 60, kGrey.r, kGrey.g, kGrey.b);
    RecordedArea recording(kArea, false);
    ASSERT_TRUE(recording.waitForPictures(1));
    ASSERT_TRUE(recording.waitForTicks());

    for (int i = 0; i < 6; ++i) {
        window.fill(kGrey.r, kGrey.g, kGrey.b);
        ASSERT_TRUE(recording.waitForTicks());
    }
    EXPECT_EQ(recording.count(), 1u);
    EXPECT_EQ(recording.statistics().unchangedPictures, 6u) << "each repaint was read, none delivered";

    window.fill(kYellow.r, kYellow.g, kYellow.b);
    ASSERT_TRUE(recording.waitForPictures(2));
    EXPECT_EQ(recording.last().at(90, 70), kYellow.rgb());
}

}  // namespace
}  // namespace vistrel
