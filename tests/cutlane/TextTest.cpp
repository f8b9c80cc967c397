// Texts with their runs, text styles and their definitions, and captions.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/Caption.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

const auto from1_8 = AvailabilityRange::from(FCPXMLVersion::v1_8);

TextStyle fullStyle() {
    return TextStyle{.ref = IDREF<TextStyleDef>("ts1"),
                     .font = "Helvetica Neue",
                     .fontSize = "72,5pt",
                     .fontFace = "Bold",
                     .fontColor = "1 1 1 1",
                     .backgroundColor = "0 0 0 0.5",
                     .bold = false,
                     .italic = true,
                     .strokeColor = "0 0 0 1",
                     .strokeWidth = "2",
                     .baseline = "0",
                     .shadowColor = "0 0 0 0.75",
                     .shadowOffset = "5 315",
                     .shadowBlurRadius = "1",
                     .kerning = "1.2",
                     .alignment = TextStyle::Alignment::justified,
                     .lineSpacing = "-2",
                     .tabStops = "10 20",
                     .baselineOffset = "3",
                     .underline = true,
                     .items = std::vector<TextStyle::Item>{PCDATA{" a & b "},
                                                           Param{.name = "p", .value = "1"}, PCDATA{"c"}}};
}

// What of a style a version before 1.8 holds.
TextStyle before1_8(TextStyle style) {
    style.backgroundColor.reset();
    style.underline.reset();
    return style;
}

Text fullText() {
    return Text{.displayStyle = TextDisplayStyle::rollUp,
                .rollUpHeight = "3",
                .position = Point2D{10, -20.5},
                .placement = TextPlacement::bottom,
                .alignment = TextAlignment::center,
                .items = std::vector<Text::Item>{PCDATA{"Hello "}, fullStyle(), PCDATA{" world"}}};
}

Caption fullCaption() {
    TextStyleDef def{.id = ID("ts1"), .name = "Basic", .style = TextStyle{.font = "Helvetica", .bold = true}};
    return Caption{
        .lane = 1,
        .offset = Time(1, 1),
        .name = "Caption 1",
        .start = Time(3600, 1),
        .duration = Time(2, 1),
        .enabled = false,
        .role = "iTT?captionFormat=ITT.en",
        .text = std::vector<Text>{fullText(), Text::of("second")},
        .textStyleDefs = std::vector<TextStyleDef>{def, TextStyleDef{.id = ID("ts2"), .style = TextStyle{}}},
        .note = Note("n")};
}

std::string inTitle(const std::string& content) {
    return test::inClip("<title ref=\"env-effect\" duration=\"1s\">" + content + "</title>");
}
// A text, with the definition its style refers to.
std::string textInTitle(const std::string& text) {
    return inTitle(text + "<text-style-def id=\"ts1\"><text-style/></text-style-def>");
}
std::string captionInClip(const std::string& caption) { return test::inClip(caption); }

TEST(TextTest, EveryElementRoundTripsAndValidatesInEveryVersion) {
    for (FCPXMLVersion v : test::versions()) {
        SCOPED_TRACE(test::versionText(v));
        Text expected = fullText();
        if (v < FCPXMLVersion::v1_8) {
            expected = Text{.items = expected.items};
            std::get<TextStyle>((*expected.items)[1]) = before1_8(fullStyle());
        }
        const std::string text = writeText(fullText(), v);
        const Text back = readText<Text>(text, v);
        EXPECT_TRUE(back == expected) << text;
        EXPECT_EQ(std::hash<Text>{}(back), std::hash<Text>{}(expected));
        EXPECT_EQ(writeText(back, v), text);
        EXPECT_EQ(test::dtdErrors(v, {.eventItems = textInTitle(text)}), "");
    }
    test::expectEveryVersion(fullCaption(), from1_8, captionInClip);
}

TEST(TextTest, RunsAndAttributes) {
    EXPECT_EQ(writeText(Text::of("plain & <simple>")), "<text>plain &amp; &lt;simple&gt;</text>");
    EXPECT_EQ(writeText(Text::of("x"), FCPXMLVersion::v1_6), "<text>x</text>");
    EXPECT_EQ(writeText(Text{}), "<text/>");
    EXPECT_TRUE(readText<Text>("<text/>").items->empty());
    // Neighbouring runs of characters are one stretch of character data, and read back as one run.
    const Text twoRuns{.items = std::vector<Text::Item>{PCDATA{"a"}, PCDATA{"b"}}};
    EXPECT_EQ(writeText(twoRuns), "<text>ab</text>");
    EXPECT_EQ(readText<Text>("<text>ab</text>").items->size(), 1u);
    // Spaces are kept.
    EXPECT_EQ(std::get<PCDATA>(readText<Text>("<text>  a  </text>").items->at(0)).value, "  a  ");
    // Placement: bottom unless set, written whenever set.
    const Text unplaced = readText<Text>("<text>x</text>");
    EXPECT_EQ(unplaced.effectivePlacement(), TextPlacement::bottom);
    EXPECT_EQ(writeText(unplaced), "<text>x</text>");
    EXPECT_EQ(writeText(Text{.placement = TextPlacement::bottom}), "<text placement=\"bottom\"/>");
    EXPECT_EQ(writeText(Text{.displayStyle = TextDisplayStyle::popOn, .rollUpHeight = "2"}),
              "<text display-style=\"pop-on\" roll-up-height=\"2\"/>");
    // Before 1.8 the display attributes are neither written nor read.
    EXPECT_EQ(writeText(Text{.displayStyle = TextDisplayStyle::rollUp}, FCPXMLVersion::v1_7), "<text/>");
    EXPECT_EQ(readText<Text>("<text display-style=\"roll-up\"/>", FCPXMLVersion::v1_7), Text{});
    EXPECT_EQ(writeText(TextStyle{}), "<text-style/>");
    EXPECT_EQ(writeText(TextStyle{.bold = false}), "<text-style bold=\"0\"/>");
    EXPECT_EQ(writeText(TextStyleDef{.id = ID("d"), .style = TextStyle{.font = "F"}}),
              "<text-style-def id=\"d\"><text-style font=\"F\"/></text-style-def>");
}

TEST(TextTest, CaptionsExistFrom1_8) {
    const Caption caption{.duration = Time(1, 1), .text = std::vector<Text>{Text::of("hi")}};
    EXPECT_EQ(writeText(caption, FCPXMLVersion::v1_11), "<caption duration=\"1s\"><text>hi</text></caption>");
    EXPECT_EQ(writeText(caption, FCPXMLVersion::v1_7), "");
    EXPECT_EQ(readText<Caption>("<caption duration=\"1s\"/>", FCPXMLVersion::v1_7).duration, Time(1, 1));
    EXPECT_TRUE(readText<Caption>("<caption duration=\"1s\"/>").effectiveEnabled());
    EXPECT_EQ(writeText(Caption{.duration = Time(1, 1), .enabled = true}), "<caption duration=\"1s\"/>");
    EXPECT_EQ(writeText(Caption{.duration = Time(1, 1), .enabled = false}),
              "<caption duration=\"1s\" enabled=\"0\"/>");
    // An anchored caption is left out of a 1.7 document.
    const AnchorItem anchored = Box<Caption>(caption);
    EXPECT_EQ(writeText(anchored, FCPXMLVersion::v1_7), "");
}

TEST(TextTest, Errors) {
    test::expectErrors({
        {"unknown placement", [] { readText<Text>("<text placement=\"middle\"/>"); },
         "invalid attribute named \"placement\" with value of \"middle\": invalid value of \"middle\" "
         "because it is "
         "not a recognised value for Cutlane.TextPlacement)"},
        {"justified text", [] { readText<Text>("<text alignment=\"justified\"/>"); },
         "invalid attribute named \"alignment\" with value of \"justified\": invalid value of \"justified\" "
         "because "
         "it is not a recognised value for Cutlane.TextAlignment)"},
        {"param directly in a text", [] { readText<Text>("<text><param name=\"p\"/></text>"); },
         "invalid node '<param name=\"p\"/>' because it wasn't expected at index 0 in /text"},
        {"style flag", [] { readText<TextStyle>("<text-style bold=\"yes\"/>"); },
         "invalid attribute named \"bold\" with value of \"yes\": invalid value of \"yes\" because it must "
         "be \"1\" "
         "or \"0\")"},
        {"style alignment", [] { readText<TextStyle>("<text-style alignment=\"middle\"/>"); },
         "invalid attribute named \"alignment\" with value of \"middle\": invalid value of \"middle\" "
         "because it is "
         "not a recognised value for Cutlane.TextStyle.Alignment)"},
        {"other element in a style", [] { readText<TextStyle>("<text-style><text/></text-style>"); },
         "invalid node '<text/>' because it wasn't expected at index 0 in /text-style"},
        {"definition without id",
         [] { readText<TextStyleDef>("<text-style-def><text-style/></text-style-def>"); },
         "unitialized ID attribute named \"id\""},
        {"definition without style", [] { readText<TextStyleDef>("<text-style-def id=\"d\"/>"); },
         "minimum children with the name \"text-style\" is 1, but actually has 0"},
        {"definition with two styles",
         [] {
             readText<TextStyleDef>("<text-style-def id=\"d\"><text-style/><text-style/></text-style-def>");
         },
         "invalid node '<text-style/>' because it wasn't expected at index 1 in /text-style-def"},
        {"writing a definition without style", [] { writeText(TextStyleDef{.id = ID("d")}); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"caption without duration", [] { readText<Caption>("<caption/>"); },
         "unitialized Time attribute named \"duration\""},
        {"caption note first", [] { readText<Caption>("<caption duration=\"1s\"><note/><text/></caption>"); },
         "invalid node '<text/>' because it wasn't expected at index 1 in /caption"},
        {"writing a caption without duration", [] { writeText(Caption{}); },
         "invalid attribute named \"duration\" with value of <nil>"},
    });
}

}  // namespace
