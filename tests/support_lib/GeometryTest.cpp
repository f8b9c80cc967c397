#include "core/support/Geometry.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vistrel
