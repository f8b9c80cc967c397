// Camera log / LUT and colour-space overrides of assets.

#include <gtest/gtest.h>

#include <string>

#include "ElementTesting.h"
#include "cutlane/model/AssetOverrides.h"
#include "cutlane/xml/Codec.h"

using namespace cutlane;
using namespace cutlane::test;

namespace {

TEST(LUTOverrideTest, TextsParseAndPrint) {
    EXPECT_EQ(LUTOverride::arriLogC3DLUT.rawValue(), "2 (ARRI_LogC_3DLUT)");
    EXPECT_EQ(LUTOverride::fromRawValue("2 (ARRI_LogC_3DLUT)"), LUTOverride::arriLogC3DLUT);
    const auto lut = LUTOverride::fromRawValue("LUT:abc (My Look)");
    ASSERT_TRUE(lut && lut->asLUT());
    EXPECT_EQ(lut->asLUT()->id, "abc");
    EXPECT_EQ(lut->asLUT()->name, "My Look");
    EXPECT_FALSE(LUTOverride::fromRawValue("abc (My Look)"));
    EXPECT_EQ(LUTOverride::fromRawValue("+007 (x)")->rawValue(), "7 (x)");
    EXPECT_EQ(LUTOverride::fromRawValue("-3 (x)")->asLog()->id, -3);
    EXPECT_EQ(LUTOverride::fromRawValue("LUT:a (b) (c)")->asLUT()->name, "b) (c");
    for (const char* bad :
         {"LUT: (x)", "2  (x)", "2 (x", "2 ()", "", "99999999999999999999 (x)", "2 (x)\n"}) {
        EXPECT_FALSE(LUTOverride::fromRawValue(bad)) << bad;
    }
    // A log and a LUT with the same id and name differ (only one carries "LUT:").
    EXPECT_NE(LUTOverride::log(2, "x"), LUTOverride::lut("2", "x"));
    EXPECT_EQ(LUTOverride::findLogOverride("BMD_Film")->asLog()->id, 48);
    EXPECT_FALSE(LUTOverride::findLogOverride("bmd_film"));
    EXPECT_EQ(LUTOverride::findLogOverride("Sony_SLog3_SGamut3"), LUTOverride::sonySLog3SGamut3);
    EXPECT_EQ(errorOf([] { LUTOverride::fromAttributeValue("nope"); }),
              "invalid value of \"nope\" because it is not a recognised value for Cutlane.LUTOverride");
}

TEST(ColorSpaceOverrideTest, VideoOrImage) {
    const auto video = ColorSpaceOverride::fromRawValue("1-1-1 (Rec. 709)");
    ASSERT_TRUE(video.asVideo());
    EXPECT_EQ(*video.asVideo(), VideoColorSpace::rec709);
    EXPECT_EQ(ColorSpaceOverride::fromRawValue("1-1-1").asVideo()->name(), std::nullopt);
    EXPECT_TRUE(ColorSpaceOverride::fromRawValue("Rec. 709").asImage());
    EXPECT_TRUE(ColorSpaceOverride::fromRawValue("1-1-1 ()").asImage());
    // Equal by text, whatever the kind.
    EXPECT_EQ(ColorSpaceOverride(VideoColorSpace("1-1-1")), ColorSpaceOverride(ImageColorSpace("1-1-1")));
    for (const auto c : allCases<ColorSpaceOverrideV16>()) {
        EXPECT_EQ(colorSpaceOverrideV16(colorSpaceOverride(c)), c) << rawValue(c);
        EXPECT_EQ(fromRawValue<ColorSpaceOverrideV16>(rawValue(c)), c);
    }
    EXPECT_EQ(colorSpaceOverride(ColorSpaceOverrideV16::rec2020).rawValue(), "9-1-9 (Rec. 2020)");
    EXPECT_FALSE(colorSpaceOverrideV16(ColorSpaceOverride(VideoColorSpace("1-1-1"))));
    EXPECT_FALSE(colorSpaceOverrideV16(ColorSpaceOverride(ImageColorSpace("Display P3"))));
    EXPECT_FALSE(fromRawValue<ColorSpaceOverrideV16>("rec. 709"));
    EXPECT_FALSE(fromRawValue<ColorSpaceOverrideV16>("Rec.709"));
}

}  // namespace
