// Markers, chapter and hidden-clip markers, keywords, ratings, analysis markers and the annotation list
// that holds them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/MarkerItem.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

Marker fullMarker() {
    return Marker{.start = Time(1, 2),
                  .duration = Time(1001, 30000),
                  .value = "Fix <this> & \"that\"",
                  .completed = false,
                  .note = "n"};
}
AnalysisMarker fullAnalysis() {
    return AnalysisMarker{
        .start = Time(0, 1),
        .duration = Time(5, 1),
        .items = std::vector<AnalysisMarker::Item>{ShotType(ShotType::closeUp),
                                                   StabilizationType(StabilizationType::excessiveShake),
                                                   ShotType(ShotType::wideShot)}};
}

TEST(AnnotationTest, EveryKindRoundTripsAndValidatesInEveryVersion) {
    test::expectEveryVersion(fullMarker(), test::everyVersion, test::inClip);
    test::expectEveryVersion(ChapterMarker{.start = Time(3, 1),
                                           .duration = Time(1, 1),
                                           .value = "Intro",
                                           .note = "chapter",
                                           .posterOffset = Time(1, 10)},
                             test::everyVersion, test::inClip);
    test::expectEveryVersion(
        Keyword{.start = Time(0, 1), .duration = Time(2, 1), .value = "b-roll, city", .note = "k"},
        test::everyVersion, test::inClip);
    test::expectEveryVersion(Rating{.name = "best",
                                    .start = Time(0, 1),
                                    .duration = Time(2, 1),
                                    .value = Rating::Value::favorite,
                                    .note = "r"},
                             test::everyVersion, test::inClip);
    test::expectEveryVersion(fullAnalysis(), test::everyVersion, test::inClip);
    test::expectEveryVersion(HiddenClipMarker{}, AvailabilityRange::from(FCPXMLVersion::v1_13), test::inClip);
}

TEST(AnnotationTest, AttributesAreWrittenInDeclarationOrderAndOnlyWhenSet) {
    EXPECT_EQ(
        writeText(fullMarker()),
        "<marker start=\"1/2s\" duration=\"1001/30000s\" value=\"Fix &lt;this&gt; &amp; &quot;that&quot;\" "
        "completed=\"0\" note=\"n\"/>");
    EXPECT_EQ(writeText(Marker{.start = Time(0, 1), .value = "a", .completed = true}),
              "<marker start=\"0s\" value=\"a\" completed=\"1\"/>");
    EXPECT_EQ(readText<Marker>("<marker start=\"0s\" value=\"a\"/>").completed, std::nullopt);
    EXPECT_EQ(
        writeText(ChapterMarker{.start = Time(0, 1), .value = "c", .note = "n", .posterOffset = Time(1, 1)}),
        "<chapter-marker start=\"0s\" value=\"c\" note=\"n\" posterOffset=\"1s\"/>");
    EXPECT_EQ(writeText(Keyword{.value = ""}), "<keyword value=\"\"/>");
    EXPECT_EQ(readText<Keyword>("<keyword value=\"\"/>").value, "");
    EXPECT_EQ(writeText(Rating{.value = Rating::Value::reject}), "<rating value=\"reject\"/>");
    EXPECT_EQ(
        writeText(AnalysisMarker{.items = std::vector<AnalysisMarker::Item>{ShotType(ShotType::group)}}),
        "<analysis-marker><shot-type value=\"group\"/></analysis-marker>");
    EXPECT_EQ(writeText(HiddenClipMarker{}), "<hidden-clip-marker/>");
    EXPECT_EQ(readText<HiddenClipMarker>("<hidden-clip-marker foo=\"1\"/>"), HiddenClipMarker{});
    // A time text that does not parse counts as absent.
    EXPECT_EQ(readText<Keyword>("<keyword start=\"soon\" value=\"k\"/>").start, std::nullopt);
}

TEST(AnnotationTest, ErrorsNameTheAttributeAndTheValue) {
    test::expectErrors({
        {"marker without start", [] { readText<Marker>("<marker value=\"a\"/>"); },
         "unitialized Time attribute named \"start\""},
        {"marker start not a time", [] { readText<Marker>("<marker start=\"1.5s\" value=\"a\"/>"); },
         "unitialized Time attribute named \"start\""},
        {"marker without value", [] { readText<Marker>("<marker start=\"0s\"/>"); },
         "unitialized String attribute named \"value\""},
        {"completed not a flag",
         [] { readText<Marker>("<marker start=\"0s\" value=\"a\" completed=\"yes\"/>"); },
         "invalid attribute named \"completed\" with value of \"yes\": invalid value of \"yes\" because it "
         "must be "
         "\"1\" or \"0\")"},
        {"note element under a marker",
         [] { readText<Marker>("<marker start=\"0s\" value=\"a\"><note>x</note></marker>"); },
         "invalid node '<note>x</note>' because it wasn't expected at index 0 in /marker"},
        {"chapter marker without value", [] { readText<ChapterMarker>("<chapter-marker start=\"0s\"/>"); },
         "unitialized String attribute named \"value\""},
        {"keyword without value", [] { readText<Keyword>("<keyword start=\"0s\"/>"); },
         "unitialized String attribute named \"value\""},
        {"rating in other case", [] { readText<Rating>("<rating value=\"Favorite\"/>"); },
         "invalid attribute named \"value\" with value of \"Favorite\": invalid value of \"Favorite\" "
         "because it is not "
         "a recognised value for Cutlane.Rating.Value)"},
        {"rating plural", [] { readText<Rating>("<rating value=\"favorites\"/>"); },
         "invalid attribute named \"value\" with value of \"favorites\": invalid value of \"favorites\" "
         "because it is "
         "not a recognised value for Cutlane.Rating.Value)"},
        {"rating without value", [] { readText<Rating>("<rating/>"); },
         "unitialized Rating.Value attribute named \"value\""},
        {"analysis marker without items", [] { readText<AnalysisMarker>("<analysis-marker start=\"0s\"/>"); },
         "minimum children with the name \"[analysis marker item]\" is 1, but actually has 0"},
        {"analysis marker with other child",
         [] {
             readText<AnalysisMarker>(
                 "<analysis-marker><shot-type value=\"group\"/><marker start=\"0s\" "
                 "value=\"a\"/></analysis-marker>");
         },
         "invalid node '<marker start=\"0s\" value=\"a\"/>' because it wasn't expected at index 1 in "
         "/analysis-marker"},
        {"shot type in other case",
         [] {
             readText<AnalysisMarker>("<analysis-marker><shot-type value=\"CloseUp\"/></analysis-marker>");
         },
         "unexpected failure: invalid attribute named \"value\" with value of \"CloseUp\""},
        {"hidden-clip marker with a child",
         [] { readText<HiddenClipMarker>("<hidden-clip-marker><marker/></hidden-clip-marker>"); },
         "invalid node '<marker/>' because it wasn't expected at index 0 in /hidden-clip-marker"},
        {"writing a marker without start", [] { writeText(Marker{.value = "a"}); },
         "invalid attribute named \"start\" with value of <nil>"},
        {"writing a keyword without value", [] { writeText(Keyword{}); },
         "invalid attribute named \"value\" with value of <nil>"},
        {"writing an analysis marker without items", [] { writeText(AnalysisMarker{}); },
         "expected at least 1 elements but actually had 0"},
        {"an unknown annotation", [] { readText<MarkerItem>("<note/>"); },
         "element with name \"note\" must match one of [\"Marker\", \"ChapterMarker\", \"Rating\", "
         "\"Keyword\", "
         "\"AnalysisMarker\", \"HiddenClipMarker\"]"},
    });
}

// Violations as "context | required | actual" lines.
std::vector<std::string> violations(const AnalysisMarker& marker) {
    std::vector<std::string> out;
    marker.checkContent("self.items", [&](std::string context, std::string required, std::string actual) {
        out.push_back(context + " | " + required + " | " + actual);
    });
    return out;
}

TEST(AnnotationTest, RepeatedAnalysisFindingsAreReportedNotDropped) {
    const auto marker = readText<AnalysisMarker>(
        "<analysis-marker><shot-type value=\"closeUp\"/><shot-type value=\"group\"/><shot-type "
        "value=\"closeUp\"/>"
        "</analysis-marker>");
    EXPECT_EQ(violations(marker),
              (std::vector<std::string>{"self.items[2] | unique | a shot-type with a value of "
                                        "'<shot-type value=\"closeUp\"/>' already exists."}));
    EXPECT_EQ(marker.items->size(), 3u);
    const auto shakes = readText<AnalysisMarker>(
        "<analysis-marker><stabilization-type value=\"excessiveShake\"/><stabilization-type "
        "value=\"excessiveShake\"/>"
        "<stabilization-type value=\"excessiveShake\"/></analysis-marker>");
    const auto found = violations(shakes);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].starts_with("self.items[1] | unique | a stabilization-type with a value of"))
        << found[0];
    EXPECT_TRUE(found[1].starts_with("self.items[2] | unique | a stabilization-type")) << found[1];
    EXPECT_TRUE(violations(fullAnalysis()).empty());
}

TEST(AnnotationTest, MarkerItemsKeepDocumentOrderAndKind) {
    const std::string xml =
        "<clip-annotations>"
        "<rating value=\"reject\"/><hidden-clip-marker/><marker start=\"0s\" value=\"m\"/>"
        "<analysis-marker><shot-type value=\"group\"/></analysis-marker><keyword value=\"k\"/>"
        "<chapter-marker start=\"1s\" value=\"c\"/></clip-annotations>";
    const xml::Document doc = xml::Document::parse(xml);
    const auto items = xml::childValues<MarkerItem>(doc.root(), XMLContext{FCPXMLVersion::v1_13});
    ASSERT_EQ(items.size(), 6u);
    const std::vector<std::size_t> kinds = {2, 5, 0, 4, 3, 1};
    std::string written;
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].index(), kinds[i]);
        written += writeText(items[i], FCPXMLVersion::v1_13);
    }
    EXPECT_EQ("<clip-annotations>" + written + "</clip-annotations>", xml);
    // A hidden-clip marker does not exist before 1.13.
    EXPECT_EQ(writeText(items[1], FCPXMLVersion::v1_12), "");
    // Different kinds are never equal, even with the same start and value.
    const MarkerItem marker = Marker{.start = Time(0, 1), .value = "x"};
    const MarkerItem chapter = ChapterMarker{.start = Time(0, 1), .value = "x"};
    EXPECT_FALSE(marker == chapter);
    EXPECT_NE(std::hash<MarkerItem>{}(marker), std::hash<MarkerItem>{}(chapter));
    EXPECT_TRUE(MarkerItem(HiddenClipMarker{}) == MarkerItem(HiddenClipMarker{}));
}

}  // namespace
