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

namespace vistrel {
namespace {

using platform::PixelRect;

bool setScreenSize(const std::string& display, int width, int height) {
    const std::string command =
        "DISPLAY=" + display + " xrandr -s " + std::to_string(width) + "x" + std::to_string(height) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

constexpr int kWide = 800, kTall = 600, kNarrow = 640, kShort = 480;
constexpr std::uint32_t kDesktop = 0x505a64, kEdge = 0xdc1e1e, kOurs = 0x1e3cdc;
// A window across the smaller screen's bottom right corner, and one kept out across its right
// edge; a small one inside that changes colour.
constexpr PixelRect kEdgeWindow{560, 400, 240, 200}, kOursWindow{600, 200, 200, 100}, kMarker{100, 100, 40, 40};

bool within(const PixelRect& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

// What the recording of the whole screen shows at (x, y) while the screen is `width` × `height`.
std::uint32_t expectedAt(int x, int y, int width, int height, bool keepsOut, std::uint32_t marker) {
    if (x >= width || y >= height) return 0;
    if (within(kMarker, x, y)) return marker;
    if (within(kOursWindow, x, y)) return keepsOut ? kDesktop : kOurs;
    if (within(kEdgeWindow, x, y)) return kEdge;
    return kDesktop;
}

// How many pixels of `picture` differ from the screen at `width` × `height`, and the first one.
std::string differences(const test::Picture& picture, int width, int height, bool keepsOut, std::uint32_t marker) {
    int count = 0;
    std::string first;
    for (int y = 0; y < kTall; ++y)
        for (int x = 0; x < kWide; ++x) {
            const std::uint32_t expected = expectedAt(x, y, width, height, keepsOut, marker);
            if (picture.at(x, y) == expected) continue;
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, " (first at %d, %d: %06x, not %06x)", x, y, picture.at(x, y), expected);
                first = text;
            }
        }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ" + first;
}

TEST(ScreenSizeChange, WhatLiesBeyondASmallerScreenIsBlackInEveryPicture) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateDisplay::Options options;
    options.resizable = true;
    options.width = kWide;
    options.height = kTall;
    options.otherSizes = {{kNarrow, kShort}};
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << "Xorg with the dummy driver did not start: " << display.error();
    const test::DisplaySwitch onIt(display.name());
    const test::TestDesktop desktop = test::TestDesktop::colour(kDesktop);
    test::TestWindow edge(kEdgeWindow.x, kEdgeWindow.y, kEdgeWindow.width, kEdgeWindow.height, 0xdc, 0x1e, 0x1e);
    test::TestWindow ours(kOursWindow.x, kOursWindow.y, kOursWindow.width, kOursWindow.height, 0x1e, 0x3c, 0xdc,
                          true);

    for (const bool keepsOut : {false, true}) {
        SCOPED_TRACE(keepsOut ? "windows kept out" : "nothing kept out");
        test::TestWindow marker(kMarker.x, kMarker.y, kMarker.width, kMarker.height, 0x28, 0xa0, 0x3c);
        const test::RecordedArea recording({0, 0, kWide, kTall}, keepsOut);
        auto shows = [&](int width, int height, std::uint32_t colour) {
            return [=](const test::Picture& picture) {
                return differences(picture, width, height, keepsOut, colour).empty();
            };
        };
        ASSERT_TRUE(recording.waitForPicture(shows(kWide, kTall, 0x28a03c)))
            << differences(recording.last(), kWide, kTall, keepsOut, 0x28a03c);

        ASSERT_TRUE(setScreenSize(display.name(), kNarrow, kShort));
        const std::size_t before = recording.count();
        EXPECT_TRUE(recording.waitForPicture(shows(kNarrow, kShort, 0x28a03c)))
            << "the smaller screen alone is recorded: "
            << (recording.count() > 0 ? differences(recording.last(), kNarrow, kShort, keepsOut, 0x28a03c)
                                      : std::string("no picture"));
        // A change on the smaller screen: every picture of it is black beyond the screen.
        marker.fill(0xf0, 0xc8, 0x28);
        EXPECT_TRUE(recording.waitForPicture(shows(kNarrow, kShort, 0xf0c828)))
            << differences(recording.last(), kNarrow, kShort, keepsOut, 0xf0c828);
        const std::vector<test::Picture> pictures = recording.all();
        for (std::size_t i = before; i < pictures.size(); ++i) {
            const std::uint32_t colour = pictures[i].at(kMarker.x, kMarker.y);
            if (colour != 0xf0c828) continue;
            EXPECT_EQ(differences(pictures[i], kNarrow, kShort, keepsOut, colour), "") << "picture " << i;
        }

        ASSERT_TRUE(setScreenSize(display.name(), kWide, kTall));
        EXPECT_TRUE(recording.waitForPicture(shows(kWide, kTall, 0xf0c828)))
            << "the screen as large again: " << differences(recording.last(), kWide, kTall, keepsOut, 0xf0c828);
    }
}

}  // namespace
}  // namespace vistrel
