// Parameters, keyframe animations, video filters, effect data and the colour-decision note.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/Keyframe.h"
#include "cutlane/model/Param.h"

using namespace cutlane;
using namespace cutlane::test;
using V = FCPXMLVersion;

namespace {

Keyframe keyframe(std::string value, std::optional<InterpolationType> interp = std::nullopt) {
    return Keyframe{.time = Time(1, 2), .value = std::move(value), .interp = interp};
}

// ---- Parameters and keyframes ------------------------------------------------------------------------

struct WriteRow {
    std::string label;
    std::function<std::string()> write;
    std::string expected;
};

TEST(VideoEffectsTest, ParametersAndKeyframesWriteOnlyWhatDiffersFromTheirDefaults) {
    const std::vector<WriteRow> rows = {
        {"enabled param", [] { return writeText(Param{.name = "Opacity", .enabled = true}); },
         R"(<param name="Opacity"/>)"},
        {"disabled param", [] { return writeText(Param{.name = "Opacity", .enabled = false}); },
         R"(<param name="Opacity" enabled="0"/>)"},
        {"aux value before 1.11", [] { return writeText(Param{.name = "n", .auxValue = "a"}, V::v1_10); },
         R"(<param name="n"/>)"},
        {"aux value from 1.11", [] { return writeText(Param{.name = "n", .auxValue = "a"}, V::v1_11); },
         R"(<param name="n" auxValue="a"/>)"},
        {"linear smooth keyframe",
         [] {
             return writeText(Keyframe{.time = Time(1, 2),
                                       .value = "0",
                                       .interp = InterpolationType::linear,
                                       .curve = CurveType::smooth});
         },
         R"(<keyframe time="1/2s" value="0"/>)"},
        {"ease-out keyframe", [] { return writeText(keyframe("0", InterpolationType::easeOut)); },
         R"(<keyframe time="1/2s" value="0" interp="easeOut"/>)"},
        {"keyframe aux value in 1.10",
         [] { return writeText(Keyframe{.time = Time(1, 1), .value = "0", .auxValue = "x"}, V::v1_10); },
         R"(<keyframe time="1s" value="0"/>)"},
        {"keyframe aux value in 1.11",
         [] { return writeText(Keyframe{.time = Time(1, 1), .value = "0", .auxValue = "x"}, V::v1_11); },
         R"(<keyframe time="1s" value="0" auxValue="x"/>)"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.write(), row.expected) << row.label;

    const Keyframe read = readText<Keyframe>(R"(<keyframe time="1s" value="0"/>)");
    EXPECT_EQ(xml::effective<&Keyframe::interp>(read), InterpolationType::linear);
    EXPECT_EQ(xml::effective<&Keyframe::curve>(read), CurveType::smooth);
    EXPECT_TRUE(xml::effective<&Param::enabled>(readText<Param>(R"(<param name="x"/>)")));
    // An aux value in a document before 1.11 is ignored.
    EXPECT_FALSE(readText<Param>(R"(<param name="x" auxValue="a"/>)", V::v1_10).auxValue);
}

TEST(VideoEffectsTest, ParameterGroupReadsBackWithItsChildrenInOrder) {
    const std::string text =
        R"(<param name="Group" key="9999/1/2"><keyframeAnimation><keyframe time="0s" value="0 0"/>)"
        R"(<keyframe time="2s" value="1 1" interp="ease" curve="linear"/></keyframeAnimation>)"
        R"(<param name="Inner" value="3"><param name="Deep" value="4" enabled="0"/></param></param>)";
    const Param group = readText<Param>(text);
    EXPECT_EQ(writeText(group), text);
    ASSERT_EQ(group.params->size(), 1u);
    EXPECT_EQ((*group.params)[0].params->at(0).name, "Deep");
    EXPECT_EQ(group.keyframeAnimation->keyframes->size(), 2u);

    // A nested parameter before the animation is out of order.
    EXPECT_NE(errorOf([] {
                  readText<Param>(R"(<param name="p"><param name="q"/><keyframeAnimation/></param>)");
              }).find("it wasn't expected at index 1"),
              std::string::npos);
}

TEST(VideoEffectsTest, KeyframesAndParametersReportMissingAndUnknownAttributes) {
    EXPECT_EQ(errorOf([] { readText<Keyframe>(R"(<keyframe value="1"/>)"); }),
              R"(unitialized Time attribute named "time")");
    EXPECT_EQ(errorOf([] { readText<Keyframe>(R"(<keyframe time="x" value="1"/>)"); }),
              R"(unitialized Time attribute named "time")");
    EXPECT_EQ(errorOf([] { readText<Keyframe>(R"(<keyframe time="1s"/>)"); }),
              R"(unitialized String attribute named "value")");
    EXPECT_EQ(errorOf([] { readText<Param>(R"(<param value="1"/>)"); }),
              R"(unitialized String attribute named "name")");
    EXPECT_EQ(
        errorOf([] { readText<Keyframe>(R"(<keyframe time="1s" value="1" interp="Ease"/>)"); }),
        R"(invalid attribute named "interp" with value of "Ease": invalid value of "Ease" because it is )"
        R"(not a recognised value for Cutlane.InterpolationType))");
    EXPECT_EQ(
        errorOf([] { readText<Param>(R"(<param name="n" enabled="yes"/>)"); }),
        R"(invalid attribute named "enabled" with value of "yes": invalid value of "yes" because it must )"
        R"(be "1" or "0"))");
    EXPECT_EQ(errorOf([] { writeText(Param{}); }), R"(invalid attribute named "name" with value of <nil>)");
}

TEST(VideoEffectsTest, KeyframeValuesReadAsNumbersAndPoints) {
    struct Row {
        std::string value;
        std::optional<double> number;
        std::optional<Point2D> point;
    };
    const std::vector<Row> rows = {
        {"0.5 0.25", 0.5, Point2D{0.5, 0.25}},
        {"12", 12, std::nullopt},
        {"1 2 3", 1, std::nullopt},
        {"x 1 y 2", 1, Point2D{1, 2}},
        {"  -3   4.5  ", -3, Point2D{-3, 4.5}},
        {"1\n 2", 1, Point2D{1, 2}},
        {"1,2", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"nan inf", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const Keyframe k = keyframe(row.value);
        EXPECT_EQ(k.valueAsDouble(), row.number) << row.value;
        EXPECT_EQ(k.valueAsPoint2D(), row.point) << row.value;
    }
}

TEST(VideoEffectsTest, ParameterRulesAndLookUp) {
    EXPECT_EQ(violationsOf(Param{.name = "n"}), Violations{});
    EXPECT_EQ(violationsOf(Param{.name = "", .key = ""}, "self.params[0]"),
              (Violations{{"self.params[0].name", "not empty", "it was"},
                          {"self.params[0].key", "not present or not empty", "it provided as empty text"}}));
    EXPECT_EQ(violationsOf(Param{.name = "n", .key = ""}).size(), 1u);

    const std::vector<Param> params = {Param{.name = "a", .value = "1"}, Param{.name = "b"},
                                       Param{.name = "a", .value = "2"}};
    EXPECT_EQ(paramNamed(params, "a")->value, "1");
    EXPECT_EQ(paramNamed(params, "A"), nullptr);
    EXPECT_EQ(paramNamed({}, "a"), nullptr);

    KeyframeAnimation animation;
    animation.add(keyframe("1"));
    EXPECT_EQ(animation, KeyframeAnimation{.keyframes = std::vector<Keyframe>{keyframe("1")}});
}

// ---- Video filters --------------------------------------------------------------------------------------

FilterVideo filter() { return FilterVideo{.ref = "r2", .name = "Blur", .enabled = true}; }

TEST(VideoEffectsTest, FilterWritesItsAttributesByVersion) {
    EXPECT_EQ(writeText(filter()), R"(<filter-video ref="r2" name="Blur"/>)");
    FilterVideo off = filter();
    off.enabled = false;
    off.nameOverride = "Soft";
    EXPECT_EQ(writeText(off, V::v1_11), R"(<filter-video ref="r2" name="Blur" enabled="0"/>)");
    EXPECT_EQ(writeText(off, V::v1_12),
              R"(<filter-video ref="r2" name="Blur" nameOverride="Soft" enabled="0"/>)");
    EXPECT_TRUE(xml::effective<&FilterVideo::enabled>(readText<FilterVideo>(R"(<filter-video ref="r1"/>)")));
    EXPECT_FALSE(off == filter());
    FilterVideo overridden = filter();
    overridden.nameOverride = "Soft";
    EXPECT_FALSE(overridden == filter());
    EXPECT_EQ(errorOf([] { readText<FilterVideo>(R"(<filter-video name="x"/>)"); }),
              R"(unitialized IDREF attribute named "ref")");
}

TEST(VideoEffectsTest, EffectDataAccessorsWorkOnTheFirstElementOfTheirKey) {
    FilterVideo f = filter();
    f.data = std::vector<Data>{Data{.key = "effectConfig", .value = "c"}};
    f.setEffectData("d");
    ASSERT_EQ(f.data->size(), 2u);
    EXPECT_EQ((*f.data)[0].key, "effectConfig");
    EXPECT_EQ((*f.data)[1].key, "effectData");
    EXPECT_EQ(f.effectConfig(), "c");
    EXPECT_EQ(f.effectData(), "d");

    f.data = std::vector<Data>{Data{.key = "effectData", .value = "1"}, Data{.value = "free"},
                               Data{.key = "effectData", .value = "2"}};
    EXPECT_EQ(f.effectData(), "1");
    f.setEffectData("3");
    EXPECT_EQ((*f.data)[0].value, "3");
    EXPECT_EQ((*f.data)[2].value, "2");
    f.setEffectData(std::nullopt);
    ASSERT_EQ(f.data->size(), 1u);
    EXPECT_EQ((*f.data)[0].value, "free");
    f.setEffectConfig(std::nullopt);
    EXPECT_EQ(f.data->size(), 1u);
}

TEST(VideoEffectsTest, FilterDataKeysAreChecked) {
    FilterVideo f = filter();
    f.data =
        std::vector<Data>{Data{.key = "effectData", .value = "a"}, Data{.key = "effectFoo", .value = "b"},
                          Data{.value = "c"}, Data{.key = "effectConfig", .value = "d"}};
    EXPECT_EQ(violationsOf(f, "self.filters[0]"),
              (Violations{{"self.filters[0].data[1]", "a key of either 'effectData' or 'effectConfig'",
                           "the key was 'effectFoo'"},
                          {"self.filters[0].data[2]", "a key of either 'effectData' or 'effectConfig'",
                           "the key was 'nil'"}}));
}

TEST(VideoEffectsTest, FilterChildrenKeepTheirOrder) {
    const std::string text =
        R"(<filter-video ref="r1"><!-- info-asc-cdl: slope="1 1 1" offset="0 0 0" power="1 1 1" -->)"
        R"(<data key="effectConfig">a</data><data key="effectData">b</data>)"
        R"(<param name="1"/><param name="2"/><param name="3"/></filter-video>)";
    const FilterVideo f = readText<FilterVideo>(text);
    EXPECT_EQ(f.infoAscCdl->value, R"(slope="1 1 1" offset="0 0 0" power="1 1 1")");
    EXPECT_EQ(writeText(f), text);

    // The note belongs before the data and parameters; a plain comment may stand anywhere.
    EXPECT_NE(errorOf([] {
                  readText<FilterVideo>(
                      R"(<filter-video ref="r1"><param name="1"/><!--info-asc-cdl:1 2 3--></filter-video>)");
              }).find("it wasn't expected at index 1"),
              std::string::npos);
    const FilterVideo commented = readText<FilterVideo>(
        R"(<filter-video ref="r1"><param name="1"/><!-- a note --><!-- info-asc-cdl: one
two --><param name="2"/></filter-video>)");
    EXPECT_EQ(commented.params->size(), 2u);
    EXPECT_FALSE(commented.infoAscCdl);

    EXPECT_NE(errorOf([] {
                  readText<FilterVideo>(
                      R"(<filter-video ref="r1"><data>a</data><data>b</data><data>c</data></filter-video>)");
              }).find("it wasn't expected at index 2"),
              std::string::npos);
}

TEST(VideoEffectsTest, ColourDecisionNoteReadsTrimmedAndRefusesWhatACommentCannotCarry) {
    const FilterVideo tight =
        readText<FilterVideo>(R"(<filter-video ref="r1"><!--info-asc-cdl:1 2 3--></filter-video>)");
    EXPECT_EQ(tight.infoAscCdl->value, "1 2 3");
    EXPECT_EQ(writeText(tight), R"(<filter-video ref="r1"><!-- info-asc-cdl: 1 2 3 --></filter-video>)");
    EXPECT_EQ(readText<FilterVideo>(R"(<filter-video ref="r1"><!-- info-asc-cdl: --></filter-video>)")
                  .infoAscCdl->value,
              "");

    for (const std::string bad : {"a -- b", "one\ntwo", "x\ry", " padded", "ctl\x01"}) {
        FilterVideo f = filter();
        f.infoAscCdl = InfoAscCdl{bad};
        EXPECT_NE(errorOf([&] { writeText(f); }).find("an info-asc-cdl comment cannot hold"),
                  std::string::npos)
            << bad;
    }
    EXPECT_EQ(errorOf([] {
                  xml::Document doc = xml::Document::parse("<a><!-- other --></a>");
                  InfoAscCdl::fromXMLNode(doc.root().firstChild(), XMLContext{V::v1_14});
              }),
              "invalid node '<!-- other -->' because it does not match");
}

TEST(VideoEffectsTest, DataKeepsItsContentAsXmlText) {
    const Data escaped = readText<Data>(R"(<data key="effectData">a &amp; b<x/></data>)");
    EXPECT_EQ(escaped.value, "a &amp; b<x/>");
    EXPECT_EQ(escaped.key, "effectData");
    EXPECT_EQ(writeText(escaped), R"(<data key="effectData">a &amp; b<x/></data>)");
    EXPECT_NE(errorOf([] { writeText(Data{.value = "a < b"}); }), "no error");

    // Empty data is valid in the DTD: it is written as an empty element and reads back as the empty text.
    const Data empty{.key = "effectConfig", .value = ""};
    EXPECT_EQ(writeText(empty), R"(<data key="effectConfig"/>)");
    EXPECT_EQ(readText<Data>(writeText(empty)), empty);
}

TEST(VideoEffectsTest, DocumentsBefore19HoldOneDataElement) {
    FilterVideo f = filter();
    f.data =
        std::vector<Data>{Data{.key = "effectConfig", .value = "a"}, Data{.key = "effectData", .value = "b"}};
    EXPECT_EQ(errorOf([&] { writeText(f, V::v1_8); }), "expected at most 1 elements but actually had 2");
    EXPECT_NE(writeText(f, V::v1_9), "");
    f.data->pop_back();
    EXPECT_EQ(writeText(f, V::v1_6),
              R"(<filter-video ref="r2" name="Blur"><data key="effectConfig">a</data></filter-video>)");
}

}  // namespace
