// Details of single model values: identifiers and format names written in two Unicode forms, the media
// URL taken apart, camera log numbers, a blank gap, unsupported metadata kept as set, and the texts a
// person or a JSON file sees for a few enumerations.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ElementTesting.h"
#include "cutlane/model/AssetOverrides.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/MediaRep.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Multicam.h"
#include "cutlane/model/Registry.h"
#include "cutlane/model/Resources.h"
#include "cutlane/model/TextAlignmentJson.h"
#include "cutlane/model/VideoFormat.h"
#include "cutlane/model/adjust/video/AdjustConform.h"

namespace cutlane {
namespace {

using test::errorOf;
using test::readText;
using test::writeText;

// "Café" with a precomposed é, and with e followed by a combining acute accent.
const std::string composed = "Caf\xC3\xA9";
const std::string decomposed = "Cafe\xCC\x81";

TEST(ModelDetailsTest, NamesAndIdentifiersCompareByCanonicalEquivalence) {
    ASSERT_NE(composed, decomposed);
    const VideoFormat a = *VideoFormat::fromAttributeValue(composed);
    const VideoFormat b = *VideoFormat::fromAttributeValue(decomposed);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash()) << "equal names hash alike";
    EXPECT_NE(a, *VideoFormat::fromAttributeValue("caf\xC3\xA9")) << "letter case counts";
    // Texts that are no UTF-8 compare byte for byte: two different bad bytes are two names.
    EXPECT_NE(*VideoFormat::fromAttributeValue("a\xFF"), *VideoFormat::fromAttributeValue("a\xFE"));
    EXPECT_NE(*VideoFormat::fromAttributeValue("Cafe\xCC"), *VideoFormat::fromAttributeValue("Cafe\xCD"));
    EXPECT_EQ(*VideoFormat::fromAttributeValue("a\xFF"), *VideoFormat::fromAttributeValue("a\xFF"));
    EXPECT_EQ(VideoFormat::FFVideoFormat1080p25, *VideoFormat::fromAttributeValue("FFVideoFormat1080p25"));
    EXPECT_NE(VideoFormat::FFVideoFormat1080p25, *VideoFormat::fromAttributeValue("FFVideoFormat1080P25"));
    // Written as read: the comparison never changes the text.
    EXPECT_EQ(a.attributeValue(), composed);
    EXPECT_EQ(b.attributeValue(), decomposed);

    const Resources resources{
        .items = std::vector<ResourceItem>{Format{.id = ID("r-" + composed)}, Format{.id = ID("r2")}}};
    ASSERT_NE(resources.item(ID("r-" + decomposed)), nullptr);
    EXPECT_EQ(resources.item(ID("r-" + decomposed))->id(), ID("r-" + composed));
    EXPECT_EQ(resources.item(ID("R2")), nullptr);
    EXPECT_NE(resources.item<Format>(ID("r-" + decomposed)), nullptr);
    EXPECT_EQ(resources.resource(IDREF<Format>(ID("r-" + decomposed))).id, ID("r-" + composed));
    Resources registered = resources;
    const ResourcesRegistry registry(registered);
    EXPECT_TRUE(registry.containsValue(ID("r-" + decomposed))) << "the list as a registry finds it too";

    const Multicam multicam{.angles =
                                std::vector<MCAngle>{MCAngle{.name = "first", .angleID = "a-" + decomposed},
                                                     MCAngle{.name = "second", .angleID = "a2"}}};
    ASSERT_NE(multicam.angle("a-" + composed), nullptr);
    EXPECT_EQ(multicam.angle("a-" + composed)->name, "first");
    EXPECT_EQ(multicam.angle("A2"), nullptr);
    EXPECT_EQ(multicam.angle("a2")->name, "second");
}

TEST(ModelDetailsTest, MediaSourceUrlIsTakenApartWithoutResolving) {
    struct Case {
        std::optional<std::string> src;
        bool parses;
        std::optional<std::string> scheme;
        std::optional<std::string> authority;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const std::vector<Case> cases = {
        {"file:///Users/a/My%20Clip.mov", true, "file", "", "/Users/a/My%20Clip.mov", {}, {}},
        {"https://example.com:8080/a/b?x=1#t", true, "https", "example.com:8080", "/a/b", "x=1", "t"},
        {"media/clip.mov", true, {}, {}, "media/clip.mov", {}, {}},
        {"./clip.mov#", true, {}, {}, "./clip.mov", {}, ""},
        {"file:clip.mov", true, "file", {}, "clip.mov", {}, {}},
        {"", false, {}, {}, "", {}, {}},
        {"file:///My Clip.mov", false, {}, {}, "", {}, {}},
        {"file:///caf\xC3\xA9.mov", false, {}, {}, "", {}, {}},
        {"file:///a%2", false, {}, {}, "", {}, {}},
        {"file:///a%zz", false, {}, {}, "", {}, {}},
        {"a#b#c", false, {}, {}, "", {}, {}},
        {"1http://x", false, {}, {}, "", {}, {}},
        {std::nullopt, false, {}, {}, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src.value_or("<no src>"));
        const MediaRep rep{.src = c.src};
        const auto url = rep.srcUrl();
        ASSERT_EQ(url.has_value(), c.parses);
        if (!url) continue;
        EXPECT_EQ(url->text(), *c.src);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->authority(), c.authority);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
    // An empty src is written as it is, and has no URL.
    const MediaRep empty = readText<MediaRep>(R"(<media-rep kind="original-media" src=""/>)");
    EXPECT_EQ(empty.src, "");
    EXPECT_EQ(empty.srcUrl(), std::nullopt);
    EXPECT_EQ(writeText(empty), R"(<media-rep kind="original-media" src=""/>)");
}

TEST(ModelDetailsTest, CameraLogNumbersTakeOneSignOnly) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> log;
    };
    const std::vector<Case> cases = {
        {"5 (X)", 5},    {"+5 (X)", 5},   {"-5 (X)", -5}, {"+-5 (X)", {}}, {"-+5 (X)", {}},
        {"++5 (X)", {}}, {"--5 (X)", {}}, {"- (X)", {}},  {"5a (X)", {}},
    };
    for (const Case& c : cases) {
        const auto parsed = LUTOverride::fromRawValue(c.text);
        ASSERT_EQ(parsed.has_value(), c.log.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->asLog()->id, *c.log) << c.text;
        }
    }
    EXPECT_EQ(
        errorOf([] { (void)LUTOverride::fromAttributeValue("+-5 (Sony)"); }),
        R"x(invalid value of "+-5 (Sony)" because it is not a recognised value for Cutlane.LUTOverride)x");
}

TEST(ModelDetailsTest, ABlankGapLastsZeroSecondsButAReadGapNeedsADuration) {
    EXPECT_EQ(Gap{}.duration, Time());
    EXPECT_EQ(writeText(Gap{}), R"(<gap duration="0s"/>)");
    EXPECT_EQ(readText<Gap>(R"(<gap duration="0s"/>)"), Gap{});
    EXPECT_EQ(errorOf([] { readText<Gap>("<gap/>"); }), R"(unitialized Time attribute named "duration")");
    EXPECT_EQ(errorOf([] { readText<Gap>(R"(<gap name="g"/>)"); }),
              R"(unitialized Time attribute named "duration")");
}

TEST(ModelDetailsTest, MetadataSetAsUnsupportedStaysSoUntilReadAgain) {
    const MetadataValue unsupported{MetadataValue::Unsupported{"boolean", "1", std::nullopt}};
    const MetadataItem item = MetadataItem::make("k", unsupported);
    EXPECT_EQ(item.value(), unsupported) << "in memory the type stays unsupported";
    EXPECT_TRUE(item.effectiveType().isUnsupported());
    EXPECT_EQ(item.effectiveType(), MetadataType{"boolean"}) << "types compare by their text";

    const std::string text = writeText(item);
    EXPECT_EQ(text, R"(<md key="k" value="1" type="boolean"/>)");
    EXPECT_EQ(readText<MetadataItem>(text).value(), MetadataValue{MetadataValue::Boolean{true}});
    EXPECT_EQ(readText<MetadataItem>(text), item) << "equal by their texts";

    // An unknown type set as unsupported, with an array, is written back as set.
    const MetadataItem other = MetadataItem::make(
        "k",
        MetadataValue{MetadataValue::Unsupported{"list", std::nullopt, std::vector<std::string>{"a", "b"}}});
    EXPECT_EQ(readText<MetadataItem>(writeText(other)).value(), other.value());
    // A value set as a supported type is that type in memory at once.
    EXPECT_EQ(MetadataItem::make("k", MetadataValue{MetadataValue::Integer{4}}).value(),
              MetadataValue{MetadataValue::Integer{4}});
}

TEST(ModelDetailsTest, EnumerationTextsForPeopleAndJson) {
    EXPECT_EQ(description(AdjustConform::ConformType::fit), "Fit");
    EXPECT_EQ(description(AdjustConform::ConformType::fill), "Fill");
    EXPECT_EQ(description(AdjustConform::ConformType::none), "None");

    for (const TextAlignment a : {TextAlignment::left, TextAlignment::center, TextAlignment::right}) {
        const nlohmann::json json = a;
        EXPECT_EQ(json, std::string(rawValue(a)));
        EXPECT_EQ(json.get<TextAlignment>(), a);
        EXPECT_EQ(nlohmann::ordered_json(a).get<TextAlignment>(), a);
    }
    const nlohmann::json object =
        nlohmann::json::parse(R"({"alignment": "center", "list": ["right", "left"]})");
    EXPECT_EQ(object.at("alignment").get<TextAlignment>(), TextAlignment::center);
    EXPECT_EQ(object.at("list").get<std::vector<TextAlignment>>(),
              (std::vector<TextAlignment>{TextAlignment::right, TextAlignment::left}));
    EXPECT_EQ(
        errorOf([] { (void)nlohmann::json("justified").get<TextAlignment>(); }),
        R"(invalid value of "justified" because it is not a recognised value for Cutlane.TextAlignment)");
    EXPECT_EQ(errorOf([] { (void)nlohmann::json("Left").get<TextAlignment>(); }),
              R"(invalid value of "Left" because it is not a recognised value for Cutlane.TextAlignment)");
    EXPECT_NE(errorOf([] { (void)nlohmann::json(1).get<TextAlignment>(); }), "no error");
}

}  // namespace
}  // namespace cutlane
