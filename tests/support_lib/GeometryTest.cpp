#include "core/support/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/support/Json.h"

namespace vistrel {
namespace {

TEST(GeometryJsonTest, PointsSizesAndRectsAreArraysOfTwo) {
    EXPECT_EQ(json::write(json::toJson(Point{1, 2.5}), {.prettyPrinted = false}), "[1,2.5]");
    EXPECT_EQ(json::write(json::toJson(Rect{{0, 4}, {1920, 1080}}), {.prettyPrinted = false}),
              "[[0,4],[1920,1080]]");
    EXPECT_EQ(json::asPoint(json::parse("[1, 2]"), "p"), (Point{1, 2}));
    EXPECT_EQ(json::asSize(json::parse("[1920.5, 1080]"), "s"), (Size{1920.5, 1080}));
    EXPECT_EQ(json::asRect(json::parse("[[1, 2], [3, 4]]"), "r"), (Rect{{1, 2}, {3, 4}}));
    for (const char* bad : {"[1, 2, 3]", "[1]", "[]", "[1, \"2\"]", "{\"x\": 1, \"y\": 2}", "null"}) {
        EXPECT_THROW(json::asPoint(json::parse(bad), "p"), json::DecodingError) << bad;
    }
    EXPECT_THROW(json::asRect(json::parse("[[1, 2], [3, 4], [5, 6]]"), "r"), json::DecodingError);
}

TEST(GeometryTest, ASizeFittedIntoAFrameIsScaledUniformlyAndCentred) {
    const struct {
        const char* label;
        Size content, frame;
        Rect expected;
    } cases[] = {
        {"narrower: bars left and right", {640, 540}, {1920, 1080}, {{320, 0}, {1280, 1080}}},
        {"16:10 in 16:9", {1920, 1200}, {1920, 1080}, {{96, 0}, {1728, 1080}}},
        {"wider: bars above and below", {2560, 1080}, {1920, 1080}, {{0, 135}, {1920, 810}}},
        {"the same shape at another size fills the frame exactly",
         {160, 90},
         {1920, 1080},
         {{0, 0}, {1920, 1080}}},
        {"the same size", {1366, 768}, {1366, 768}, {{0, 0}, {1366, 768}}},
        {"content without area", {0, 540}, {1280, 720}, {{0, 0}, {1280, 720}}},
        {"content of no finite size", {NAN, 540}, {1280, 720}, {{0, 0}, {1280, 720}}},
        {"a frame without area", {640, 480}, {0, 0}, {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedInside(c.content, c.frame), c.expected) << c.label;
}

}  // namespace
}  // namespace vistrel
