// Shared field declarations and the attribute helpers for hand-written elements.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ElementTesting.h"
#include "cutlane/model/AudioRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/Decibels.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/Hertz.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/Timecode.h"
#include "cutlane/xml/AttributeHelpers.h"
#include "cutlane/xml/SharedFields.h"

using namespace cutlane;

namespace sharedtest {

struct Shared {
    std::optional<bool> enabled{};
    std::optional<bool> stereoEnabled{};
    std::optional<bool> inverted{};
    std::optional<std::int64_t> srcID{};
    std::optional<double> rotation{};
    std::optional<double> top{};
    std::optional<Point2D> position{};
    std::optional<std::vector<std::int64_t>> srcCh{};
    std::optional<FrameSampling> frameSampling{};
    CUTLANE_ELEMENT(Shared, "shared")
};

const xml::Descriptor<Shared>& Shared::descriptor() {
    static const auto table = xml::describe<Shared>(
        xml::shared::enabled(&Shared::enabled),
        xml::shared::enabledAlways(&Shared::stereoEnabled, "stereoEnabled"),
        xml::shared::flag(&Shared::inverted, "inverted"), xml::shared::sourceID(&Shared::srcID),
        xml::shared::zero(&Shared::rotation, "rotation"),
        xml::shared::zero(&Shared::top, "top", xml::Output::always),
        xml::shared::origin(&Shared::position, "position"), xml::shared::channels(&Shared::srcCh, "srcCh"),
        xml::shared::firstCase(&Shared::frameSampling, "frameSampling", FrameSampling::floor));
    return table;
}

}  // namespace sharedtest

namespace {

using sharedtest::Shared;

const XMLContext sharedContext{FCPXMLVersion::v1_13};

std::string written(const Shared& s) { return xml::write(s, sharedContext).view().xmlString(); }

using test::errorOf;

TEST(SharedFieldsTest, DefaultsAreReadAndLeftOut) {
    EXPECT_EQ(written(Shared{}), "<shared/>");
    Shared s;
    s.enabled = true;
    s.inverted = false;
    s.srcID = 1;
    s.rotation = 0.0;
    s.position = Point2D{};
    s.srcCh = std::vector<std::int64_t>{};
    EXPECT_EQ(written(s), "<shared/>");
    EXPECT_EQ(s, Shared{});
    s.enabled = false;
    s.stereoEnabled = true;  // always written once set
    s.top = 0.0;             // always written once set
    s.srcCh = std::vector<std::int64_t>{1, 2};
    EXPECT_EQ(written(s), "<shared enabled=\"0\" stereoEnabled=\"1\" top=\"0\" srcCh=\"1, 2\"/>");
    xml::Document doc = xml::Document::parse(written(s));
    EXPECT_EQ(xml::read<Shared>(doc.root(), sharedContext), s);
}

TEST(SharedFieldsTest, AttributeHelpersReportTheLibrarysErrors) {
    xml::Document doc = xml::Document::parse("<e n=\"\" b=\"\" r=\"24\" bad=\"x\" rate=\"23\"/>");
    const xml::Node e = doc.root();
    // Empty text: no value for a number, an error for a flag, the empty text for a string.
    EXPECT_EQ(xml::attributeValue<std::int64_t>(e, "n", sharedContext, std::int64_t{5}), 5);
    EXPECT_EQ(
        errorOf([&] { xml::attributeValue<bool>(e, "b", sharedContext, true); }),
        "invalid attribute named \"b\" with value of \"\": invalid value of \"\" because it must be \"1\" or "
        "\"0\")");
    EXPECT_EQ(xml::attributeValue<std::string>(e, "n", sharedContext, std::string("d")), "");
    EXPECT_EQ(errorOf([&] { xml::attributeValue<std::int64_t>(e, "missing", sharedContext); }),
              "missing attribute named \"missing\"");
    EXPECT_EQ(errorOf([&] { xml::attributeValue<std::int64_t>(e, "bad", sharedContext); }),
              "invalid attribute named \"bad\" with value of \"x\"");
    EXPECT_EQ(xml::attributeValue<FrameRate>(e, "r", sharedContext), FrameRate::fps24);
    EXPECT_EQ(
        errorOf([&] { xml::attributeValue<FrameRate>(e, "rate", sharedContext); }),
        "invalid attribute named \"rate\" with value of \"23\": invalid value of \"23\" because it is not a "
        "recognised value for Cutlane.FrameRate)");
    EXPECT_EQ(xml::attributeText(e, "bad"), "x");
    xml::OwnedNode out = xml::OwnedNode::element("o");
    xml::addAttribute<double>(out.view(), "a", 1.0, sharedContext, 1.0);
    xml::addAttribute<double>(out.view(), "b", 1.0, sharedContext);
    xml::addAttribute<std::vector<std::int64_t>>(out.view(), "c", std::vector<std::int64_t>{}, sharedContext);
    EXPECT_EQ(out.view().xmlString(), "<o b=\"1\"/>");
}

}  // namespace

namespace sharedtest {

// Two rows writing one attribute name in overlapping versions: refused when the table is built.
struct Twice {
    std::optional<bool> a{};
    std::optional<bool> b{};
    CUTLANE_ELEMENT(Twice, "twice")
};

const xml::Descriptor<Twice>& Twice::descriptor() {
    static const auto table = xml::describe<Twice>(
        xml::attribute(&Twice::a, "a").xmlName("x").versions(AvailabilityRange::upTo(FCPXMLVersion::v1_9)),
        xml::attribute(&Twice::b, "b").xmlName("x").versions(AvailabilityRange::from(FCPXMLVersion::v1_9)));
    return table;
}

}  // namespace sharedtest

namespace {

TEST(SharedFieldsTest, AnAttributeDeclaredTwiceIsAFaultOfTheTable) {
    EXPECT_EQ(errorOf([] { (void)sharedtest::Twice::descriptor(); }),
              "the field table of Twice declares the attribute \"x\" twice for the same versions");
}

}  // namespace

namespace sharedtest {

// Rows in another order than the members: refused when the table is built.
struct Swapped {
    std::optional<bool> a{};
    std::optional<bool> b{};
    CUTLANE_ELEMENT(Swapped, "swapped")
};

const xml::Descriptor<Swapped>& Swapped::descriptor() {
    static const auto table =
        xml::describe<Swapped>(xml::attribute(&Swapped::b, "b"), xml::attribute(&Swapped::a, "a"));
    return table;
}

}  // namespace sharedtest

namespace {

TEST(SharedFieldsTest, RowsMustFollowTheMembersOrder) {
    EXPECT_EQ(errorOf([] { (void)sharedtest::Swapped::descriptor(); }),
              "the field table of Swapped lists \"a\" out of declaration order or twice");
}

}  // namespace

namespace {

TEST(SharedFieldsTest, EffectiveValuesComeFromTheTable) {
    Shared s;
    EXPECT_EQ(xml::effective<&Shared::enabled>(s), true);
    EXPECT_EQ(xml::effective<&Shared::srcID>(s), 1);
    EXPECT_EQ(xml::effective<&Shared::frameSampling>(s), FrameSampling::floor);
    EXPECT_FALSE(xml::effectiveOptional<&Shared::srcCh>(s)->size());
    s.enabled = false;
    EXPECT_EQ(xml::effective<&Shared::enabled>(s), false);
    // A read gives the stored value itself, or the table's own default: nothing is copied.
    EXPECT_EQ(&xml::effective<&Shared::enabled>(s), &*s.enabled);
    const Shared other;
    EXPECT_EQ(&xml::effective<&Shared::srcID>(s), &xml::effective<&Shared::srcID>(other));
    const Timept point;
    EXPECT_EQ(xml::effective<&Timept::interp>(point), Timept::InterpolationType::smooth2);
    EXPECT_EQ(point.effectiveInterp(), Timept::InterpolationType::smooth2);
    EXPECT_FALSE(xml::effectiveOptional<&Timept::inTime>(point));
    EXPECT_EQ(errorOf([&] { xml::effective<&Timept::time>(point); }),
              "invalid value of \"Time\" because a required attribute was not initialized");
    // The accessors of the model types read the same table.
    const TimeMap map;
    EXPECT_EQ(map.effectiveFrameSampling(), FrameSampling::floor);
    EXPECT_TRUE(map.effectivePreservesPitch());
    EXPECT_FALSE(TimeMap{.preservesPitch = false}.effectivePreservesPitch());
    struct WithChild {
        std::optional<TimeMap> map;
    };
    EXPECT_EQ(errorOf([] { xml::requiredChild(WithChild{}, &WithChild::map); }),
              "invalid value of \"nil\" because a required Element was not initialized");
}

// Every value type of the foundation converts as an attribute.
static_assert(AttributeValue<Time> && AttributeValue<Timecode> && AttributeValue<DateTime> &&
              AttributeValue<Decibels> && AttributeValue<Hertz> && AttributeValue<Point2D> &&
              AttributeValue<AudioRate> && AttributeValue<TcFormat> && AttributeValue<FrameRate> &&
              AttributeValue<FrameSampling> && AttributeValue<FCPXMLVersion> && AttributeValue<ID> &&
              AttributeValue<IDREF<TimeMap>> && AttributeValue<std::vector<std::int64_t>>);

}  // namespace
