// Format and effect resources, colour spaces and named video formats.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ElementTesting.h"
#include "cutlane/model/ColorSpace.h"
#include "cutlane/model/Effect.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/VideoFormat.h"

using namespace cutlane;
using namespace cutlane::test;
using V = FCPXMLVersion;

namespace {

Format fullFormat(Projection projection = Projection::fisheye) {
    return Format{.id = ID("r1"),
                  .name = VideoFormat::FFVideoFormat1080p2398,
                  .frameDuration = Time(1001, 24000),
                  .fieldOrder = FieldOrder::upperFirst,
                  .width = 1920,
                  .height = 1080,
                  .paspH = 1,
                  .paspV = 1.5,
                  .colorSpace = VideoColorSpace::rec709,
                  .projection = projection,
                  .stereoscopic = Stereoscopic::sideBySide,
                  .heroEye = HeroEye::right};
}

Format formatIn(Format f, V v) {
    if (v < V::v1_7) {
        f.colorSpace.reset();
        f.projection.reset();
        f.stereoscopic.reset();
    }
    if (v < V::v1_9 && (f.projection == Projection::fisheye || f.projection == Projection::backToBackFisheye))
        f.projection = std::nullopt;
    if (v < V::v1_13) f.heroEye = std::nullopt;
    return f;
}

TEST(FormatTest, RoundTripsAtEveryVersion) {
    expectRoundTrips(fullFormat(), formatIn);
    expectRoundTrips(fullFormat(Projection::cubic), formatIn);
    EXPECT_EQ(
        writeText(fullFormat(), V::v1_14),
        "<format id=\"r1\" name=\"FFVideoFormat1080p2398\" frameDuration=\"1001/24000s\" fieldOrder=\"upper "
        "first\" width=\"1920\" height=\"1080\" paspH=\"1\" paspV=\"1.5\" colorSpace=\"1-1-1 (Rec. 709)\" "
        "projection=\"fisheye\" stereoscopic=\"side by side\" heroEye=\"right\"/>");
    // Fisheye first exists in 1.9: left out before, and refused when a 1.8 document holds it.
    EXPECT_EQ(writeText(fullFormat(), V::v1_8).find("projection"), std::string::npos);
    EXPECT_EQ(errorOf([] { readText<Format>("<format id=\"r\" projection=\"fisheye\"/>", V::v1_8); }),
              "invalid value of \"projection\" because it is not supported in version 1.8");
    // Attributes of later versions are ignored in earlier documents.
    const Format old = readText<Format>("<format id=\"r\" colorSpace=\"x\" heroEye=\"up\"/>", V::v1_6);
    EXPECT_EQ(old, Format{.id = ID("r")});
}

TEST(FormatTest, ErrorTexts) {
    struct Case {
        std::string xml;
        std::string error;
    };
    const Case cases[] = {
        {"<format name=\"x\"/>", "unitialized ID attribute named \"id\""},
        {"<format id=\"r\" fieldOrder=\"Progressive\"/>",
         "invalid attribute named \"fieldOrder\" with value of \"Progressive\": invalid value of "
         "\"Progressive\" "
         "because it is not a recognised value for Cutlane.FieldOrder)"},
        {"<format id=\"r\" projection=\"sphere\"/>",
         "invalid attribute named \"projection\" with value of \"sphere\": invalid value of \"sphere\" "
         "because it "
         "is not a recognised value for Cutlane.Projection)"},
        {"<format id=\"r\" stereoscopic=\"side-by-side\"/>",
         "invalid attribute named \"stereoscopic\" with value of \"side-by-side\": invalid value of "
         "\"side-by-side\" because it is not a recognised value for Cutlane.Stereoscopic)"},
        {"<format id=\"r\" heroEye=\"both\"/>",
         "invalid attribute named \"heroEye\" with value of \"both\": invalid value of \"both\" because it "
         "is not "
         "a recognised value for Cutlane.HeroEye)"},
        {"<format id=\"r\" colorSpace=\"sRGB IEC61966-2.1\"/>",
         "invalid attribute named \"colorSpace\" with value of \"sRGB IEC61966-2.1\": invalid value of "
         "\"sRGB "
         "IEC61966-2.1\" because it is not a recognised value for Cutlane.VideoColorSpace)"},
        {"<Format id=\"r\"/>",
         "invalid element with name \"Format\" because it does not match this type: Format"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { readText<Format>(c.xml, V::v1_14); }), c.error) << c.xml;
    EXPECT_EQ(errorOf([] { writeText(Format{}, V::v1_14); }),
              "invalid attribute named \"id\" with value of <nil>");
    EXPECT_EQ(xml::debugDescription(Format{}), "format");
}

TEST(ColorSpaceTest, VideoColorSpaceTexts) {
    EXPECT_EQ(VideoColorSpace::fromRawValue("1-1-1 (Rec. 709)"), VideoColorSpace::rec709);
    EXPECT_EQ(VideoColorSpace::fromRawValue("1-1-1")->name(), std::nullopt);
    EXPECT_NE(VideoColorSpace::fromRawValue("1-1-1"), VideoColorSpace::rec709);
    for (const auto* c :
         {&VideoColorSpace::rec601NTSC, &VideoColorSpace::rec601PAL, &VideoColorSpace::rec709,
          &VideoColorSpace::rec2020, &VideoColorSpace::rec2020PQ, &VideoColorSpace::rec2020HLG}) {
        EXPECT_EQ(VideoColorSpace::fromRawValue(c->rawValue()), *c) << c->rawValue();
    }
    EXPECT_EQ(VideoColorSpace::rec2020PQ.rawValue(), "9-16-9 (Rec. 2020 PQ)");
    // The name runs from the first "(" to the last ")".
    EXPECT_EQ(VideoColorSpace::fromRawValue("1-2-3 (a) (b)")->name(), "a) (b");
    for (const char* bad : {"sRGB IEC61966-2.1", "1-1-1 ()", "1-1-1(Rec. 709)", "1-1", "1-1-1-1",
                            "1-1-1 (a\nb)", " 1-1-1", "-1-1-1"}) {
        EXPECT_FALSE(VideoColorSpace::fromRawValue(bad)) << bad;
    }
    // Equal and hashed by the text.
    EXPECT_EQ(VideoColorSpace("1-1-1", "Rec. 709").hash(), VideoColorSpace::rec709.hash());
    EXPECT_EQ(VideoColorSpace("1-1-1", "").rawValue(), "1-1-1 ()");
    EXPECT_EQ(ImageColorSpace::fromAttributeValue("sRGB IEC61966-2.1"), ImageColorSpace::sRGB);
    EXPECT_EQ(ImageColorSpace::adobeRGB.value(), "Adobe RGB (1998)");
    EXPECT_EQ(fromRawValue<RenderColorSpace>("Rec. 601 (NTSC)"), RenderColorSpace::rec601NTSC);
    EXPECT_FALSE(fromRawValue<RenderColorSpace>("Rec. 601 NTSC"));
}

TEST(VideoFormatTest, AnyTextIsAValue) {
    const Format f = readText<Format>("<format id=\"r\" name=\"FFVideoFormat1080p2398\"/>", V::v1_11);
    EXPECT_EQ(f.name, VideoFormat::FFVideoFormat1080p2398);
    for (const char* text : {"MyOwnFormat", "", "ffvideoformat1080p2398"}) {
        const std::string xmlText = std::string("<format id=\"r\" name=\"") + text + "\"/>";
        const Format g = readText<Format>(xmlText, V::v1_11);
        EXPECT_EQ(g.name->value(), text);
        EXPECT_NE(g.name, VideoFormat::FFVideoFormat1080p2398);
        EXPECT_EQ(writeText(g, V::v1_11), xmlText);
    }
    // A copy of a read value, and a value moved from, keep the text.
    VideoFormat read = *readText<Format>("<format id=\"r\" name=\"Mine\"/>", V::v1_11).name;
    VideoFormat moved = std::move(read);
    EXPECT_EQ(moved.value(), "Mine");
    EXPECT_EQ(read.value(), "Mine");  // NOLINT(bugprone-use-after-move): copies only
    EXPECT_EQ(VideoFormat::FFVideoFormatRateUndefined.value(), "FFVideoFormatRateUndefined");
    EXPECT_EQ(VideoFormat::FFVideoFormatDV720x576i50_16x9.value(), "FFVideoFormatDV720x576i50_16x9");
    EXPECT_EQ(VideoFormat::FFVideoFormat640x360p2997.value(), "FFVideoFormat640x360p2997");
}

Effect fullEffect() {
    return Effect{.id = ID("e1"), .name = "Blur", .uid = "FFGaussianBlur", .src = "file:///x"};
}

TEST(EffectTest, RoundTripsAndErrors) {
    expectRoundTrips(fullEffect(), [](Effect e, V) { return e; });
    EXPECT_EQ(writeText(Effect{.id = ID("e1"), .name = "Blur", .uid = "u"}, V::v1_14),
              "<effect id=\"e1\" name=\"Blur\" uid=\"u\"/>");
    EXPECT_EQ(errorOf([] { readText<Effect>("<effect id=\"e\"/>", V::v1_14); }),
              "unitialized String attribute named \"uid\"");
    EXPECT_EQ(errorOf([] { readText<Effect>("<effect/>", V::v1_14); }),
              "unitialized ID attribute named \"id\"");
    EXPECT_EQ(errorOf([] { writeText(Effect{.id = ID("e")}, V::v1_14); }),
              "invalid attribute named \"uid\" with value of <nil>");
    EXPECT_EQ(errorOf([] { readText<Effect>("<effects id=\"e\" uid=\"u\"/>", V::v1_14); }),
              "invalid element with name \"effects\" because it does not match this type: Effect");
    EXPECT_NE(fullEffect(),
              (Effect{.id = ID("e1"), .name = "", .uid = "FFGaussianBlur", .src = "file:///x"}));
    EXPECT_EQ(xml::debugDescription(Effect{}), "effect");
    // Copies are independent values.
    Effect copy = fullEffect();
    copy.uid = "other";
    EXPECT_EQ(fullEffect().uid, "FFGaussianBlur");
}

TEST(FormatTest, WrittenResourcesFollowTheDtd) {
    for (const V v : version::allCases()) {
        const std::string resources = writeText(fullFormat(), v) + writeText(fullEffect(), v);
        EXPECT_EQ(dtdErrors(v, {.resources = resources}), "") << versionText(v);
    }
}

}  // namespace
