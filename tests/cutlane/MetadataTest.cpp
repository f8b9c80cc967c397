// Metadata entries: their stored texts, the typed view over them, and arrays of strings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/Metadata.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

using MV = MetadataValue;

std::string inClipMetadata(const std::string& metadata) { return test::inClip(metadata); }

Metadata fullMetadata() {
    MetadataItem described = MetadataItem::make("com.apple.proapps.studio.reel", MV{MV::String{"A001"}});
    described.editable = true;
    described.displayName = "Reel";
    described.description = "the reel";
    described.source = "Settings";
    return Metadata{
        .items = std::vector<MetadataItem>{
            described,
            MetadataItem::make("k.bool", MV{MV::Boolean{false}}),
            MetadataItem::make("k.int", MV{MV::Integer{-42}}),
            MetadataItem::make("k.float", MV{MV::Float{2.5f}}),
            MetadataItem::make("k.date", MV{MV::Date{*DateTime::parse("2019-06-21 10:27:05 -0700")}}),
            MetadataItem::make("k.tc", MV{MV::TimecodeValue{*Timecode::parse("01:02:03;04")}}),
            MetadataItem::make("k.array", MV{MV::Array{{"one", "a & b"}}}),
            MetadataItem::make("k.none", std::nullopt),
        }};
}

TEST(MetadataTest, EveryValueKindRoundTripsAndValidatesInEveryVersion) {
    test::expectEveryVersion(fullMetadata(), AvailabilityRange::allVersions(), inClipMetadata);
    const Metadata metadata = fullMetadata();
    for (const auto& item : *metadata.items) {
        SCOPED_TRACE(*item.key);
        const MetadataItem back = readText<MetadataItem>(writeText(item));
        EXPECT_EQ(back.value(), item.value());
    }
}

TEST(MetadataTest, TypedValuesAreStoredAsTheirTexts) {
    const std::vector<std::pair<MetadataValue, std::string>> cases = {
        {MV{MV::String{"x"}}, "<md key=\"k\" value=\"x\"/>"},
        {MV{MV::String{std::nullopt}}, "<md key=\"k\"/>"},
        {MV{MV::Boolean{true}}, "<md key=\"k\" value=\"1\" type=\"boolean\"/>"},
        {MV{MV::Integer{7}}, "<md key=\"k\" value=\"7\" type=\"integer\"/>"},
        {MV{MV::Float{0.25f}}, "<md key=\"k\" value=\"0.25\" type=\"float\"/>"},
        {MV{MV::Date{*DateTime::parse("2020-01-02 03:04:05 +0100")}},
         "<md key=\"k\" value=\"2020-01-02 03:04:05 +0100\" type=\"date\"/>"},
        {MV{MV::TimecodeValue{*Timecode::parse("00:00:01:02")}},
         "<md key=\"k\" value=\"00:00:01:02\" type=\"timecode\"/>"},
        {MV{MV::Array{{"a", "b"}}}, "<md key=\"k\"><array><string>a</string><string>b</string></array></md>"},
        {MV{MV::Unsupported{"colour", "red", std::vector<std::string>{"x"}}},
         "<md key=\"k\" value=\"red\" type=\"colour\"><array><string>x</string></array></md>"},
    };
    for (const auto& [value, xml] : cases) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(writeText(MetadataItem::make("k", value)), xml);
        EXPECT_EQ(readText<MetadataItem>(xml).value(), value);
    }
}

TEST(MetadataTest, TextsThatDoNotConvertAreKeptAsUnsupported) {
    const std::vector<std::pair<std::string, MetadataValue>> cases = {
        {"<md key=\"k\" type=\"boolean\" value=\"yes\"/>",
         MV{MV::Unsupported{"boolean", "yes", std::nullopt}}},
        {"<md key=\"k\" type=\"integer\"/>", MV{MV::Unsupported{"integer", std::nullopt, std::nullopt}}},
        {"<md key=\"k\" type=\"float\" value=\" 1.5\"/>", MV{MV::Unsupported{"float", " 1.5", std::nullopt}}},
        {"<md key=\"k\" type=\"date\" value=\"yesterday\"/>",
         MV{MV::Unsupported{"date", "yesterday", std::nullopt}}},
        {"<md key=\"k\" type=\"Boolean\" value=\"1\"><array><string>s</string></array></md>",
         MV{MV::Unsupported{"Boolean", "1", std::vector<std::string>{"s"}}}},
        // A value text wins over an array for strings; the array stays in the element.
        {"<md key=\"k\" value=\"v\"><array><string>s</string></array></md>", MV{MV::String{"v"}}},
        {"<md key=\"k\" type=\"string\"/>", MV{MV::String{std::nullopt}}},
    };
    for (const auto& [xml, value] : cases) {
        SCOPED_TRACE(xml);
        const auto item = readText<MetadataItem>(xml);
        EXPECT_EQ(item.value(), value);
        // An explicit "string" type equals the default and is not written back.
        const std::string expected = xml == "<md key=\"k\" type=\"string\"/>" ? "<md key=\"k\"/>" : xml;
        std::string written = writeText(item);
        EXPECT_EQ(readText<MetadataItem>(written), item);
        EXPECT_EQ(written.size(), expected.size());
    }
}

TEST(MetadataTest, SettingAValueReplacesTheStoredTexts) {
    MetadataItem item = readText<MetadataItem>(
        "<md key=\"k\" value=\"1\" type=\"boolean\" editable=\"1\" "
        "source=\"s\"><array><string>x</string></array></md>");
    item.setValue(MV{MV::Array{{"a", "b"}}});
    EXPECT_EQ(
        writeText(item),
        "<md key=\"k\" editable=\"1\" source=\"s\"><array><string>a</string><string>b</string></array></md>");
    item.setValue(std::nullopt);
    EXPECT_EQ(writeText(item), "<md key=\"k\" editable=\"1\" source=\"s\"/>");
    EXPECT_EQ(item.value(), MV{MV::String{std::nullopt}});
    item.editable = false;
    EXPECT_EQ(writeText(item), "<md key=\"k\" source=\"s\"/>");
    EXPECT_EQ(readText<MetadataString>("<string>a &amp; b</string>").value(), "a & b");
    EXPECT_EQ(writeText(MetadataString::of("a & b")), "<string>a &amp; b</string>");
}

TEST(MetadataTest, Errors) {
    EXPECT_EQ(errorOf([] { readText<MetadataItem>("<md value=\"x\"/>"); }),
              "unitialized String attribute named \"key\"");
    EXPECT_EQ(errorOf([] { readText<MetadataItem>("<md key=\"k\" editable=\"true\"/>"); }),
              "invalid attribute named \"editable\" with value of \"true\": invalid value of \"true\" "
              "because it must be "
              "\"1\" or \"0\")");
    EXPECT_EQ(errorOf([] { readText<MetadataString>("<string/>"); }),
              "minimum children with the name \"#PCDATA\" is 1, but actually has 0");
    EXPECT_EQ(errorOf([] { writeText(MetadataItem{}); }),
              "invalid attribute named \"key\" with value of <nil>");
    EXPECT_EQ(errorOf([] { MetadataString{}.value(); }),
              "invalid value of \"nil\" because a required Element was not initialized");
    EXPECT_EQ(errorOf([] { readText<Metadata>("<metadata><md key=\"a\"/><string>x</string></metadata>"); }),
              "invalid node '<string>x</string>' because it wasn't expected at index 1 in /metadata");
}

}  // namespace
