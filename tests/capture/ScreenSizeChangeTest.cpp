// A display recording while the screen changes size (RandR, on Xorg with the dummy driver): what
// the recorded area holds beyond a smaller screen is black, as outside any screen, whatever the
// recording's buffers held before and whether windows are kept out or not; inside, the screen
// is recorded as it shows, and once the screen is as large again, all of it again.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PrivateDisplay.h"
#include "TestScreen.h"
#include "core/platform/x11/TopLevelScene.h"

namespace vistrel {
namespace {

using platform::PixelRect;

bool xrandrScreenSize(const std::string& display, int width, int height) {
    const std::string command = "DISPLAY=" + display + " xrandr -s " + std::to_string(width) + "x" +
                                std::to_string(height) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

constexpr int kLargeWidth = 800, kLargeHeight = 600, kSmallWidth = 640, kSmallHeight = 480;
constexpr std::uint32_t kShrinkingDesktop = 0x505a64, kAcrossEdge = 0xdc1e1e, kOursAcross = 0x1e3cdc,
                        kMarkerGreen = 0x28a03c, kMarkerYellow = 0xf0c828;
// A window across the smaller screen's bottom right corner, and one kept out across its right
// edge; a small one inside that changes colour.
constexpr PixelRect kAcrossEdgeWindow{560, 400, 240, 200}, kOursAcrossWindow{600, 200, 200, 100},
    kMarkerWindow{100, 100, 40, 40};

// What the recording of the whole screen shows at (x, y) while the screen is `width` × `height`.
std::uint32_t shownBeforeOrAfterShrink(int x, int y, int width, int height, bool keepsOut,
                                       std::uint32_t marker) {
    if (x >= width || y >= height) return 0;
    if (platform::intersects(kMarkerWindow, {x, y, 1, 1})) return marker;
    if (platform::intersects(kOursAcrossWindow, {x, y, 1, 1}))
        return keepsOut ? kShrinkingDesktop : kOursAcross;
    if (platform::intersects(kAcrossEdgeWindow, {x, y, 1, 1})) return kAcrossEdge;
    return kShrinkingDesktop;
}

// How many pixels of `picture` differ from the screen at `width` × `height`, and the first one.
std::string pixelsUnlikeScreen(const test::Picture& picture, int width, int height, bool keepsOut,
                               std::uint32_t marker) {
    int count = 0;
    std::string first;
    for (int y = 0; y < kLargeHeight; ++y)
        for (int x = 0; x < kLargeWidth; ++x) {
            const std::uint32_t expected = shownBeforeOrAfterShrink(x, y, width, height, keepsOut, marker);
            if (picture.at(x, y) == expected) continue;
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, " (first at %d, %d: %06x, not %06x)", x, y, picture.at(x, y),
                              expected);
                first = text;
            }
        }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ" + first;
}

TEST(ScreenSizeChange, WhatLiesBeyondASmallerScreenIsBlackInEveryPicture) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateDisplay::Options options;
    options.resizable = true;
    options.width = kLargeWidth;
    options.height = kLargeHeight;
    options.otherSizes = {{kSmallWidth, kSmallHeight}};
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << "Xorg with the dummy driver did not start: " << display.error();
    const test::DisplaySwitch onIt(display.name());
    const test::TestDesktop desktop = test::TestDesktop::colour(kShrinkingDesktop);
    test::TestWindow edge(kAcrossEdgeWindow.x, kAcrossEdgeWindow.y, kAcrossEdgeWindow.width,
                          kAcrossEdgeWindow.height, 0xdc, 0x1e, 0x1e);
    test::TestWindow ours(kOursAcrossWindow.x, kOursAcrossWindow.y, kOursAcrossWindow.width,
                          kOursAcrossWindow.height, 0x1e, 0x3c, 0xdc, true);

    for (const bool keepsOut : {false, true}) {
        SCOPED_TRACE(keepsOut ? "windows kept out" : "nothing kept out");
        test::TestWindow marker(kMarkerWindow.x, kMarkerWindow.y, kMarkerWindow.width, kMarkerWindow.height,
                                0x28, 0xa0, 0x3c);
        const test::RecordedArea recording({0, 0, kLargeWidth, kLargeHeight}, keepsOut);
        auto shows = [&](int width, int height, std::uint32_t colour) {
            return [=](const test::Picture& picture) {
                return pixelsUnlikeScreen(picture, width, height, keepsOut, colour).empty();
            };
        };
        ASSERT_TRUE(recording.waitForPicture(shows(kLargeWidth, kLargeHeight, kMarkerGreen)))
            << pixelsUnlikeScreen(recording.last(), kLargeWidth, kLargeHeight, keepsOut, kMarkerGreen);

        ASSERT_TRUE(xrandrScreenSize(display.name(), kSmallWidth, kSmallHeight));
        const std::size_t before = recording.count();
        EXPECT_TRUE(recording.waitForPicture(shows(kSmallWidth, kSmallHeight, kMarkerGreen)))
            << "the smaller screen alone is recorded: "
            << pixelsUnlikeScreen(recording.last(), kSmallWidth, kSmallHeight, keepsOut, kMarkerGreen);
        // A change on the smaller screen: every picture of it is black beyond the screen.
        marker.fill(0xf0, 0xc8, 0x28);
        EXPECT_TRUE(recording.waitForPicture(shows(kSmallWidth, kSmallHeight, kMarkerYellow)))
            << pixelsUnlikeScreen(recording.last(), kSmallWidth, kSmallHeight, keepsOut, kMarkerYellow);
        const std::vector<test::Picture> pictures = recording.all();
        for (std::size_t i = before; i < pictures.size(); ++i) {
            if (pictures[i].at(kMarkerWindow.x, kMarkerWindow.y) != kMarkerYellow) continue;
            EXPECT_EQ(pixelsUnlikeScreen(pictures[i], kSmallWidth, kSmallHeight, keepsOut, kMarkerYellow), "")
                << "picture " << i;
        }

        ASSERT_TRUE(xrandrScreenSize(display.name(), kLargeWidth, kLargeHeight));
        EXPECT_TRUE(recording.waitForPicture(shows(kLargeWidth, kLargeHeight, kMarkerYellow)))
            << "the screen as large again: "
            << pixelsUnlikeScreen(recording.last(), kLargeWidth, kLargeHeight, keepsOut, kMarkerYellow);
    }
}

}  // namespace
}  // namespace vistrel
