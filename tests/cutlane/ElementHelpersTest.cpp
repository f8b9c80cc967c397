// The helpers for callers that work on XML elements directly: appending child values, telling an
// element without children from one without child elements, reading attributes in their raw-value and
// optional forms, and the failures of writing values a version or a list cannot hold.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/adjust/audio/AdjustHumReduction.h"
#include "cutlane/xml/AttributeHelpers.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {

// A value type that never has attribute text: what a list of it must report when written.
struct Unwritable {
    int number = 0;
    std::string description() const { return "unwritable #" + std::to_string(number); }
    friend bool operator==(const Unwritable&, const Unwritable&) = default;
};

template <>
struct AttributeCodec<Unwritable> {
    static std::optional<Unwritable> read(std::string_view, const XMLContext&) { return Unwritable{}; }
    static std::optional<std::string> write(const Unwritable&, const XMLContext&) { return std::nullopt; }
};

namespace {

using test::errorOf;

const XMLContext v1_8{FCPXMLVersion::v1_8};
const XMLContext v1_10{FCPXMLVersion::v1_10};
const XMLContext v1_11{FCPXMLVersion::v1_11};

Timept point(std::int64_t seconds) { return Timept{.time = Time(seconds, 1), .value = Time(seconds, 1)}; }

TEST(ElementHelpersTest, AddChildAppendsTheValueWrittenForTheVersion) {
    xml::OwnedNode parent = xml::OwnedNode::element("p");
    xml::addChild(parent.view(), std::optional<ConformRate>{}, v1_11);
    EXPECT_EQ(parent.view().xmlString(), "<p/>") << "an absent value adds nothing";

    xml::addChild(parent.view(), std::optional(ConformRate{.scaleEnabled = false}), v1_11);
    xml::addChild(parent.view(), point(1), v1_11);
    EXPECT_EQ(parent.view().xmlString(),
              R"(<p><conform-rate scaleEnabled="0"/><timept time="1s" value="1s"/></p>)");

    // A value the version lacks adds nothing and fails nothing.
    xml::OwnedNode older = xml::OwnedNode::element("p");
    xml::addChild(older.view(), SpineItem(Box<LiveDrawing>(LiveDrawing{})), v1_10);
    EXPECT_EQ(older.view().xmlString(), "<p/>");
}

TEST(ElementHelpersTest, AddChildrenAppendsInOrderAndKeepsWhatCameBeforeAFailure) {
    xml::OwnedNode parent = xml::OwnedNode::element("p");
    xml::addChildren(
        parent.view(),
        std::vector<SpineItem>{SpineItem(Box<Gap>(Gap{})), SpineItem(Box<LiveDrawing>(LiveDrawing{})),
                               SpineItem(Box<Gap>(Gap{.name = "b"}))},
        v1_10);
    EXPECT_EQ(parent.view().xmlString(), R"(<p><gap duration="0s"/><gap name="b" duration="0s"/></p>)");

    xml::OwnedNode failing = xml::OwnedNode::element("p");
    EXPECT_EQ(errorOf([&] {
                  xml::addChildren(failing.view(), std::vector<Timept>{point(1), Timept{}, point(3)}, v1_11);
              }),
              "invalid attribute named \"time\" with value of <nil>");
    EXPECT_EQ(failing.view().xmlString(), R"(<p><timept time="1s" value="1s"/></p>)");
}

TEST(ElementHelpersTest, ChildElementsTellNoChildrenFromNoElements) {
    struct Case {
        const char* xml;
        std::optional<std::vector<std::string>> names;
    };
    const std::vector<Case> cases = {
        {"<a/>", std::nullopt},
        {"<a>text<!--c--></a>", std::vector<std::string>{}},
        {"<a>x<b/><!--c--><c/>y</a>", std::vector<std::string>{"b", "c"}},
    };
    for (const Case& c : cases) {
        const xml::Document doc = xml::Document::parse(c.xml);
        const auto elements = xml::childElements(doc.root());
        ASSERT_EQ(elements.has_value(), c.names.has_value()) << c.xml;
        if (!elements) continue;
        std::vector<std::string> names;
        for (const xml::Node& n : *elements) names.push_back(n.name().value_or("?"));
        EXPECT_EQ(names, *c.names) << c.xml;
    }
}

TEST(ElementHelpersTest, OptionalAttributeReadsAPresentNoneForAnUnreadableText) {
    const xml::Document doc = xml::Document::parse(R"(<e number="abc" good="2.5"/>)");
    const auto fallback = std::optional<std::optional<double>>(std::optional<double>(5.0));
    const auto unreadable = xml::attributeValue<std::optional<double>>(doc.root(), "number", v1_11, fallback);
    ASSERT_TRUE(unreadable.has_value()) << "a text that is no number is a present none, not the default";
    EXPECT_EQ(*unreadable, std::nullopt);
    EXPECT_EQ(xml::attributeValue<std::optional<double>>(doc.root(), "good", v1_11, fallback),
              std::optional<std::optional<double>>(2.5));
    EXPECT_EQ(xml::attributeValue<std::optional<double>>(doc.root(), "missing", v1_11, fallback), fallback);
    // The plain form of the same text falls back to its default.
    EXPECT_EQ(xml::attributeValue<double>(doc.root(), "number", v1_11, 5.0), 5.0);
}

TEST(ElementHelpersTest, RawValueFormsReportAnUnlistedValueWithoutAnInnerError) {
    const xml::Document doc =
        xml::Document::parse(R"(<e tcFormat="XX" ok="NDF" frequency="70" sixty="60" word="sixty"/>)");
    const xml::Node e = doc.root();
    using Frequency = AdjustHumReduction::Frequency;

    EXPECT_EQ(xml::rawAttributeValue<TcFormat>(e, "ok", v1_11), TcFormat::ndf);
    EXPECT_EQ(xml::rawAttributeValue<TcFormat>(e, "ok", v1_11, std::nullopt), TcFormat::ndf);
    EXPECT_EQ(xml::rawAttributeValue<TcFormat>(e, "missing", v1_11, TcFormat::df), TcFormat::df);
    EXPECT_EQ(xml::rawAttributeValue<Frequency>(e, "sixty", v1_11), Frequency::sixtyHz);
    // A text that is no number is no raw value: the default form falls back to its default.
    EXPECT_EQ(xml::rawAttributeValue<Frequency>(e, "word", v1_11, Frequency::fiftyHz), Frequency::fiftyHz);

    test::expectErrors({
        {"raw form, unlisted text", [&] { xml::rawAttributeValue<TcFormat>(e, "tcFormat", v1_11); },
         R"(invalid attribute named "tcFormat" with value of "XX")"},
        {"raw default form, unlisted text",
         [&] { xml::rawAttributeValue<TcFormat>(e, "tcFormat", v1_11, TcFormat::df); },
         R"(invalid attribute named "tcFormat" with value of "XX")"},
        {"plain form, unlisted text", [&] { xml::attributeValue<TcFormat>(e, "tcFormat", v1_11); },
         R"(invalid attribute named "tcFormat" with value of "XX": invalid value of "XX" because it is not a recognised value for Cutlane.TcFormat))"},
        {"raw form, missing", [&] { xml::rawAttributeValue<TcFormat>(e, "missing", v1_11); },
         R"(missing attribute named "missing")"},
        {"raw number form, unlisted number",
         [&] { xml::rawAttributeValue<Frequency>(e, "frequency", v1_11); },
         R"(invalid attribute named "frequency" with value of "70")"},
        {"raw number form, no number", [&] { xml::rawAttributeValue<Frequency>(e, "word", v1_11); },
         R"(invalid attribute named "word" with value of "sixty")"},
    });
}

TEST(ElementHelpersTest, AProjectionIsNotWrittenForAVersionThatLacksIt) {
    xml::OwnedNode older = xml::OwnedNode::element("format");
    EXPECT_EQ(errorOf([&] {
                  xml::addAttribute(older.view(), "projection", std::optional(Projection::fisheye), v1_8);
              }),
              R"(invalid value of "fisheye" because it is not available in 1.8)");
    EXPECT_EQ(older.view().xmlString(), "<format/>") << "a failed write adds nothing";
    xml::addAttribute(older.view(), "projection", std::optional(Projection::equirectangular), v1_8);
    EXPECT_EQ(older.view().xmlString(), R"(<format projection="equirectangular"/>)");

    xml::OwnedNode newer = xml::OwnedNode::element("format");
    xml::addAttribute(newer.view(), "projection", std::optional(Projection::backToBackFisheye),
                      XMLContext{FCPXMLVersion::v1_9});
    EXPECT_EQ(newer.view().xmlString(), R"(<format projection="back-to-back fisheye"/>)");

    // A format holding one, written as a whole for 1.8, leaves the attribute out instead of failing.
    const Format format{.id = ID("r1"), .projection = Projection::fisheye};
    EXPECT_EQ(test::writeText(format, FCPXMLVersion::v1_8).find("projection"), std::string::npos);
    EXPECT_NE(test::writeText(format, FCPXMLVersion::v1_9).find(R"(projection="fisheye")"),
              std::string::npos);
}

TEST(ElementHelpersTest, AListItemWithoutTextIsNamedByItsDisplayText) {
    xml::OwnedNode e = xml::OwnedNode::element("e");
    EXPECT_EQ(
        errorOf([&] {
            xml::addAttribute(e.view(), "items", std::optional(std::vector<Unwritable>{{1}, {3}}), v1_11);
        }),
        "unable to convert to attribute: unwritable #1");
    EXPECT_EQ(e.view().xmlString(), "<e/>");
    EXPECT_EQ(attributeDisplayText(TcFormat::ndf), "NDF");
    EXPECT_EQ(attributeDisplayText(std::int64_t{-4}), "-4");
}

}  // namespace
}  // namespace cutlane
