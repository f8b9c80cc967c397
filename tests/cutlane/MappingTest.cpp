// The element mapping: reading, writing, equality, hashing and debug text of table-driven elements,
// hand-written elements, item enumerations and embedded groups.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>

#include "ElementTesting.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/ImportOptions.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/XmlWriter.h"

using namespace cutlane;
using cutlane::xml::Output;

namespace mappingtest {
// A raw-text enumeration whose "fast" value exists only from 1.10.
enum class Speed : std::uint8_t { slow, fast };
constexpr AvailabilityRange available(Speed s) {
    return s == Speed::fast ? AvailabilityRange::from(FCPXMLVersion::v1_10)
                            : AvailabilityRange::allVersions();
}
}  // namespace mappingtest

template <>
struct cutlane::RawValueTraits<mappingtest::Speed> {
    static constexpr std::string_view typeName = "Speed";
    static constexpr std::array<RawValueCase<mappingtest::Speed>, 2> cases{{
        {mappingtest::Speed::slow, "slow", "slow"},
        {mappingtest::Speed::fast, "fast", "fast"},
    }};
};

namespace mappingtest {

// An item enumeration over two element kinds, read in the order time map, then option.
struct Item : std::variant<Box<ImportOption>, Box<TimeMap>> {
    using Variant = std::variant<Box<ImportOption>, Box<TimeMap>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[holder item]";
    static constexpr std::array<std::size_t, 2> trialOrder{1, 0};
    CUTLANE_ITEMS(Item)
};

// An element that exists only from 1.12.
struct Late {
    std::optional<std::string> text{};
    CUTLANE_ELEMENT(Late, "late")
    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_12); }
};

struct Group {
    std::optional<Reserved> reserved{};
    std::optional<ConformRate> conform{};
    CUTLANE_GROUP(Group)
};

// Exercises every kind of field.
struct Holder {
    std::optional<std::int64_t> lane{};
    std::optional<std::string> name{};        // written as "title", from 1.10
    std::optional<FrameSampling> sampling{};  // versioned values
    std::optional<bool> flag{};               // always written once set
    std::optional<TimeMap> timeMap{};         // required child
    Group adjust{};                           // flat
    std::optional<Late> late{};
    std::optional<std::vector<Item>> items{};          // at least one
    std::optional<std::vector<Timept>> maybePoints{};  // optional list
    CUTLANE_ELEMENT(Holder, "holder")
};

// Hooks: the read hook counts, the write hook changes its copy.
struct Hooked {
    std::optional<std::string> note{};
    std::optional<std::int64_t> hookRuns{};
    std::optional<Speed> speed{};
    CUTLANE_ELEMENT(Hooked, "hooked")
    void afterInit(xml::Node, const XMLContext&) { hookRuns = hookRuns.value_or(0) + 1; }
    void beforePrepare(const XMLContext&) { note = "prepared"; }
};

// Two runs that accept the same element: the second is tried first at every position.
struct Twice {
    std::optional<std::vector<ConformRate>> first{};
    std::optional<std::vector<ConformRate>> second{};
    CUTLANE_ELEMENT(Twice, "twice")
};

const xml::Descriptor<Twice>& Twice::descriptor() {
    static const auto table =
        xml::describe<Twice>(xml::children(&Twice::first, "first", ChildQuantity::unlimited()),
                             xml::children(&Twice::second, "second", ChildQuantity::exactly(1)));
    return table;
}

// A required child whose value exists only from 1.12.
struct NeedsLate {
    std::optional<Late> late{};
    CUTLANE_ELEMENT(NeedsLate, "needs-late")
};

const xml::Descriptor<NeedsLate>& NeedsLate::descriptor() {
    static const auto table = xml::describe<NeedsLate>(xml::child(&NeedsLate::late, "late").required());
    return table;
}

const xml::Descriptor<Late>& Late::descriptor() {
    static const auto table = xml::describe<Late>(xml::attribute(&Late::text, "text"));
    return table;
}

const xml::Descriptor<Group>& Group::descriptor() {
    static const auto table = xml::describe<Group>(xml::child(&Group::reserved, "reserved"),
                                                   xml::child(&Group::conform, "conform"));
    return table;
}

const xml::Descriptor<Holder>& Holder::descriptor() {
    static const auto table = xml::describe<Holder>(
        xml::attribute(&Holder::lane, "lane"),
        xml::attribute(&Holder::name, "name")
            .xmlName("title")
            .versions(AvailabilityRange::from(FCPXMLVersion::v1_10)),
        xml::attribute(&Holder::sampling, "sampling").defaultValue(FrameSampling::floor),
        xml::attribute(&Holder::flag, "flag").defaultValue(true).output(Output::always),
        xml::child(&Holder::timeMap, "timeMap").required(), xml::embedded(&Holder::adjust, "adjust"),
        xml::child(&Holder::late, "late"), xml::children(&Holder::items, "items", ChildQuantity::atLeast(1)),
        xml::children(&Holder::maybePoints, "maybePoints", ChildQuantity::between(1, 2)).optionalList());
    return table;
}

const xml::Descriptor<Hooked>& Hooked::descriptor() {
    static const auto table =
        xml::describe<Hooked>(xml::attribute(&Hooked::note, "note"),
                              xml::attribute(&Hooked::hookRuns, "hookRuns").output(Output::never),
                              xml::attribute(&Hooked::speed, "speed"));
    return table;
}

CUTLANE_DEFINE_ITEMS(Item)

}  // namespace mappingtest

namespace {

using mappingtest::Holder;
using mappingtest::Hooked;
using mappingtest::Item;
using mappingtest::Late;

constexpr XMLContext v(FCPXMLVersion version) { return XMLContext{version}; }

template <class T>
T readMapped(std::string_view text, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    xml::Document doc = xml::Document::parse(text);
    return xml::read<T>(doc.root(), v(version));
}

// Writes both ways, as a tree then serialised and straight to text, which must agree.
template <class T>
std::string writeOrNothing(const T& value, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    xml::OwnedNode node = xml::write(value, v(version));
    const std::string text = node ? node.view().xmlString() : "<nothing>";
    const std::string streamed = xml::writeString(value, v(version));
    EXPECT_EQ(streamed.empty() ? "<nothing>" : streamed, text);
    return text;
}

using test::errorOf;

Time t(std::int64_t n, std::int64_t d = 1) { return Time(n, d); }

// ---- Element names ----------------------------------------------------------------------------------

struct NameRow {
    std::string_view name;
    std::string_view typeName;
    bool (*matches)(xml::Node);
    std::string_view description;
};

TEST(MappingTest, ElementNamesMatchExactlyTheirOwnType) {
    const std::vector<NameRow> table = {
        {"conform-rate", "ConformRate", &xml::matches<ConformRate>, xml::description<ConformRate>()},
        {"import-options", "ImportOptions", &xml::matches<ImportOptions>, xml::description<ImportOptions>()},
        {"option", "ImportOption", &xml::matches<ImportOption>, xml::description<ImportOption>()},
        {"reserved", "Reserved", &xml::matches<Reserved>, xml::description<Reserved>()},
        {"timeMap", "TimeMap", &xml::matches<TimeMap>, xml::description<TimeMap>()},
        {"timept", "Timept", &xml::matches<Timept>, xml::description<Timept>()},
    };
    std::vector<std::string> candidates;
    for (const auto& row : table) {
        candidates.emplace_back(row.name);
        std::string upper(row.name);
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        candidates.push_back(upper);                         // letter case differs
        candidates.push_back("p:" + std::string(row.name));  // namespace prefix
        candidates.push_back(std::string(row.name) + "s");   // longer name
    }
    candidates.push_back("timemap");
    candidates.push_back("time-map");
    candidates.push_back("import-option");
    for (const auto& row : table) {
        EXPECT_EQ(row.description, row.name);
        for (const std::string& candidate : candidates) {
            const std::string text = candidate.find(':') == std::string::npos
                                         ? "<" + candidate + "/>"
                                         : "<" + candidate + " xmlns:p=\"urn:x\"/>";
            xml::Document doc = xml::Document::parse(text);
            EXPECT_EQ(row.matches(doc.root()), candidate == row.name) << row.name << " vs " << candidate;
        }
    }
    // Text and comments match no element type; a text node "reserved" is character data.
    xml::Document doc = xml::Document::parse("<r>reserved<!--timept--></r>");
    const auto nodes = doc.root().children();
    for (const auto& row : table) {
        EXPECT_FALSE(row.matches(nodes[0]));
        EXPECT_FALSE(row.matches(nodes[1]));
    }
    EXPECT_TRUE(xml::matches<PCDATA>(nodes[0]));
}

TEST(MappingTest, WrongNodeGivesInvalidElementNamingTheType) {
    EXPECT_EQ(errorOf([] { readMapped<TimeMap>("<timept time=\"0s\" value=\"0s\"/>"); }),
              "invalid element with name \"timept\" because it does not match this type: TimeMap");
    EXPECT_EQ(
        errorOf([] { readMapped<ImportOption>("<import-options/>"); }),
        "invalid element with name \"import-options\" because it does not match this type: ImportOption");
    EXPECT_EQ(errorOf([] { readMapped<Reserved>("<Reserved/>"); }),
              "invalid element with name \"Reserved\" because it does not match this type: Reserved");
    xml::Document doc = xml::Document::parse("<r>text<!--c--></r>");
    for (xml::Node node : doc.root().children()) {
        EXPECT_EQ(errorOf([&] { xml::read<ConformRate>(node, v(FCPXMLVersion::v1_11)); }),
                  "invalid element with name <nil> because it does not match this type: ConformRate");
    }
}

// ---- Time maps and points ---------------------------------------------------------------------------

TEST(MappingTest, TimeMapRoundTripsWithDefaultsLeftOut) {
    const TimeMap empty = readMapped<TimeMap>("<timeMap/>");
    EXPECT_EQ(empty.effectiveFrameSampling(), FrameSampling::floor);
    EXPECT_TRUE(empty.effectivePreservesPitch());
    ASSERT_TRUE(empty.points);
    EXPECT_TRUE(empty.points->empty());
    EXPECT_EQ(writeOrNothing(empty), "<timeMap/>");

    TimeMap map;
    map.frameSampling = FrameSampling::frameBlending;
    map.preservesPitch = false;
    map.points = std::vector<Timept>{
        Timept{.time = t(1001, 30000), .value = t(0), .interp = Timept::InterpolationType::smooth2},
        Timept{.time = t(2),
               .value = t(1, 2),
               .interp = Timept::InterpolationType::linear,
               .inTime = t(1),
               .outTime = t(3)},
    };
    const std::string text = writeOrNothing(map);
    EXPECT_EQ(text,
              "<timeMap frameSampling=\"frame-blending\" preservesPitch=\"0\">"
              "<timept time=\"1001/30000s\" value=\"0s\" interp=\"smooth2\"/>"
              "<timept time=\"2s\" value=\"1/2s\" interp=\"linear\" inTime=\"1s\" outTime=\"3s\"/>"
              "</timeMap>");
    const TimeMap back = readMapped<TimeMap>(text);
    EXPECT_EQ(back, map);
    EXPECT_EQ(xml::hashValue(back), xml::hashValue(map));
}

TEST(MappingTest, TimeptFailuresReachTheDocumentAsUnexpectedFailure) {
    // A missing required time inside a child element: the inner error text, once prefixed.
    EXPECT_EQ(errorOf([] { readMapped<TimeMap>("<timeMap><timept value=\"0s\"/></timeMap>"); }),
              "unexpected failure: unitialized Time attribute named \"time\"");
    // A time that is not a time leaves the attribute unset: the same error.
    EXPECT_EQ(errorOf([] { readMapped<Timept>("<timept time=\"1.5s\" value=\"0s\"/>"); }),
              "unitialized Time attribute named \"time\"");
    EXPECT_EQ(errorOf([] { readMapped<Timept>("<timept time=\"0s\" value=\"0s\" interp=\"cubic\"/>"); }),
              "invalid attribute named \"interp\" with value of \"cubic\": invalid value of \"cubic\" "
              "because it is "
              "not a recognised value for Cutlane.Timept.InterpolationType)");
    EXPECT_EQ(errorOf([] { readMapped<TimeMap>("<timeMap preservesPitch=\"yes\"/>"); }),
              "invalid attribute named \"preservesPitch\" with value of \"yes\": invalid value of \"yes\" "
              "because it "
              "must be \"1\" or \"0\")");
    // An element out of place, with the element's location path.
    EXPECT_EQ(
        errorOf([] { readMapped<TimeMap>("<timeMap><timept time=\"0s\" value=\"0s\"/><x/></timeMap>"); }),
        "invalid node '<x/>' because it wasn't expected at index 1 in /timeMap");
    // An unknown sampling text gives floor.
    EXPECT_EQ(readMapped<TimeMap>("<timeMap frameSampling=\"smooth\"/>").effectiveFrameSampling(),
              FrameSampling::floor);
}

TEST(MappingTest, TimeptWritesInterpAlwaysAndRefusesUnsetTimes) {
    EXPECT_EQ(writeOrNothing(Timept{.time = t(1001, 30000), .value = t(0)}),
              "<timept time=\"1001/30000s\" value=\"0s\"/>");
    EXPECT_EQ(
        writeOrNothing(Timept{.time = t(0), .value = t(0), .interp = Timept::InterpolationType::smooth2}),
        "<timept time=\"0s\" value=\"0s\" interp=\"smooth2\"/>");
    EXPECT_EQ(errorOf([] { xml::write(Timept{.value = t(0)}, v(FCPXMLVersion::v1_11)); }),
              "invalid attribute named \"time\" with value of <nil>");
    // Debug text falls back to the element name when writing fails.
    EXPECT_EQ(xml::debugDescription(Timept{}), "timept");
    const Timept point{.time = t(0), .value = t(1, 2)};
    EXPECT_EQ(point.description(),
              "Timept(time: 0s, value: 1/2s, interp: smooth2, inTime: nil, outTime: nil)");
    TimeMap map{.frameSampling = FrameSampling::nearestNeighbor,
                .points = std::vector<Timept>{Timept{.time = t(0), .value = t(0)},
                                              Timept{.time = t(1), .value = t(2)}}};
    EXPECT_EQ(map.description(),
              "TimeMap(\n  frameSampling: nearestNeighbor\n  preservesPitch: true\n  points: [\n    "
              "Timept(time: 0s, value: 0s, interp: smooth2, inTime: nil, outTime: nil),\n"
              "Timept(time: 1s, value: 2s, interp: smooth2, inTime: nil, outTime: nil)\n  ]\n)");
}

// ---- Conform rate and versioned values --------------------------------------------------------------

TEST(MappingTest, ConformRateOutputRules) {
    EXPECT_EQ(writeOrNothing(ConformRate{}), "<conform-rate/>");
    EXPECT_EQ(writeOrNothing(ConformRate{.scaleEnabled = false, .frameSampling = FrameSampling::floor}),
              "<conform-rate scaleEnabled=\"0\"/>");
    EXPECT_EQ(writeOrNothing(ConformRate{.srcFrameRate = FrameRate::fps25,
                                         .frameSampling = FrameSampling::frameBlending}),
              "<conform-rate srcFrameRate=\"25\" frameSampling=\"frame-blending\"/>");
    // Explicit yes equals the unset default and is written identically.
    EXPECT_EQ(ConformRate{.scaleEnabled = true}, ConformRate{});
    EXPECT_EQ(xml::hashValue(ConformRate{.scaleEnabled = true}), xml::hashValue(ConformRate{}));
    EXPECT_EQ(writeOrNothing(ConformRate{.scaleEnabled = true}), "<conform-rate/>");

    const ConformRate read = readMapped<ConformRate>("<conform-rate scaleEnabled=\"0\"/>");
    EXPECT_EQ(read, (ConformRate{.scaleEnabled = false, .frameSampling = FrameSampling::floor}));
    EXPECT_EQ(
        errorOf([] { readMapped<ConformRate>("<conform-rate scaleEnabled=\"yes\"/>"); }),
        "invalid attribute named \"scaleEnabled\" with value of \"yes\": invalid value of \"yes\" because it "
        "must be \"1\" or \"0\")");
    EXPECT_EQ(errorOf([] { readMapped<ConformRate>("<conform-rate srcFrameRate=\"23.976\"/>"); }),
              "invalid attribute named \"srcFrameRate\" with value of \"23.976\": invalid value of "
              "\"23.976\" because "
              "it is not a recognised value for Cutlane.FrameRate)");
    // An unknown sampling reads as floor and is written back as nothing.
    EXPECT_EQ(writeOrNothing(readMapped<ConformRate>("<conform-rate frameSampling=\"smooth\"/>")),
              "<conform-rate/>");
}

TEST(MappingTest, OpticalFlowFrcFollowsTheVersion) {
    // Read in a 1.11 document, it is plain optical flow, written as such for any version.
    const ConformRate old =
        readMapped<ConformRate>("<conform-rate frameSampling=\"optical-flow-frc\"/>", FCPXMLVersion::v1_11);
    EXPECT_EQ(old.frameSampling, FrameSampling::opticalFlow);
    EXPECT_EQ(writeOrNothing(old, FCPXMLVersion::v1_11), "<conform-rate frameSampling=\"optical-flow\"/>");
    EXPECT_EQ(writeOrNothing(old, FCPXMLVersion::v1_12), "<conform-rate frameSampling=\"optical-flow\"/>");
    // Read in 1.12 it stays optical-flow-frc, and is left out of a 1.11 document.
    const ConformRate frc =
        readMapped<ConformRate>("<conform-rate frameSampling=\"optical-flow-frc\"/>", FCPXMLVersion::v1_12);
    EXPECT_EQ(frc.frameSampling, FrameSampling::opticalFlowFrc);
    EXPECT_EQ(writeOrNothing(frc, FCPXMLVersion::v1_11), "<conform-rate/>");
    EXPECT_EQ(writeOrNothing(frc, FCPXMLVersion::v1_12),
              "<conform-rate frameSampling=\"optical-flow-frc\"/>");
}

// ---- Import options, comments, text, reserved content ----------------------------------------------

TEST(MappingTest, ImportOptionsKeepEveryOptionInOrder) {
    const ImportOptions options = readMapped<ImportOptions>(
        "<import-options><option key=\"a\" value=\"1\"/><!-- note --><option key=\"a\" "
        "value=\"\"/></import-options>");
    ASSERT_EQ(options.options->size(), 2u);
    EXPECT_EQ((*options.options)[1].value, "");
    EXPECT_EQ(
        writeOrNothing(options),
        "<import-options><option key=\"a\" value=\"1\"/><option key=\"a\" value=\"\"/></import-options>");
    EXPECT_EQ(writeOrNothing(readMapped<ImportOptions>("<import-options/>")), "<import-options/>");
    EXPECT_EQ(
        errorOf([] { readMapped<ImportOptions>("<import-options><option key=\"a\"/></import-options>"); }),
        "unexpected failure: unitialized String attribute named \"value\"");
    EXPECT_EQ(errorOf([] { readMapped<ImportOptions>("<import-options><options/></import-options>"); }),
              "invalid node '<options/>' because it wasn't expected at index 0 in /import-options");
}

TEST(MappingTest, CommentsAndCharacterData) {
    xml::Document doc = xml::Document::parse(
        "<r><!--  plain --><!-- info-asc-cdl: (1 1 1) --><!--info-asc-cdl: a\nb-->a &amp; b</r>");
    const auto nodes = doc.root().children();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_TRUE(Comment::matches(nodes[0]));
    EXPECT_FALSE(Comment::matches(nodes[1]));  // carries a colour decision list
    EXPECT_TRUE(Comment::matches(nodes[2]));   // continues on a second line: an ordinary comment
    EXPECT_EQ(xml::read<Comment>(nodes[0], v(FCPXMLVersion::v1_11)).value, "  plain ");
    EXPECT_EQ(errorOf([&] { xml::read<Comment>(nodes[1], v(FCPXMLVersion::v1_11)); }),
              "invalid node '<!-- info-asc-cdl: (1 1 1) -->' because it is not a comment");
    EXPECT_EQ(errorOf([&] { xml::read<Comment>(nodes[3], v(FCPXMLVersion::v1_11)); }),
              "invalid node 'a &amp; b' because it is not a comment");
    const PCDATA text = xml::read<PCDATA>(nodes[3], v(FCPXMLVersion::v1_11));
    EXPECT_EQ(text.value, "a & b");
    EXPECT_EQ(writeOrNothing(text), "a &amp; b");
    EXPECT_TRUE(PCDATA::matches(nodes[0]));
    EXPECT_FALSE(PCDATA::matches(doc.root()));
    EXPECT_EQ(writeOrNothing(Comment{" c "}), "<!-- c -->");
}

TEST(MappingTest, ReservedKeepsItsContentAsMarkup) {
    const Reserved r = readMapped<Reserved>("<reserved><a x=\"1\"/>x &lt; y</reserved>");
    EXPECT_EQ(r.value, "<a x=\"1\"/>x &lt; y");
    EXPECT_EQ(writeOrNothing(r), "<reserved><a x=\"1\"/>x &lt; y</reserved>");
    EXPECT_EQ(readMapped<Reserved>("<reserved/>").value, "");
    EXPECT_EQ(writeOrNothing(Reserved{}), "<reserved/>");
    // Not well-formed content: the write fails and nothing is produced.
    EXPECT_NE(errorOf([] { xml::write(Reserved{"a & b"}, v(FCPXMLVersion::v1_14)); }), "no error");
    EXPECT_EQ(xml::debugDescription(Reserved{"<b"}), "reserved");
}

// ---- The machinery on a type with every kind of field ----------------------------------------------

Holder fullHolder() {
    Holder h;
    h.lane = 2;
    h.name = "n";
    h.timeMap = TimeMap{};
    h.adjust.conform = ConformRate{.scaleEnabled = false};
    h.items = std::vector<Item>{Item(Box<ImportOption>(ImportOption{.key = "k", .value = "v"})),
                                Item(Box<TimeMap>(TimeMap{}))};
    return h;
}

TEST(MappingTest, EveryFieldKindRoundTrips) {
    const Holder h = fullHolder();
    const std::string text = writeOrNothing(h);
    EXPECT_EQ(text,
              "<holder lane=\"2\" title=\"n\"><timeMap/><conform-rate scaleEnabled=\"0\"/>"
              "<option key=\"k\" value=\"v\"/><timeMap/></holder>");
    const Holder back = readMapped<Holder>(text);
    EXPECT_EQ(back, h);
    EXPECT_EQ(std::hash<Holder>{}(back), std::hash<Holder>{}(h));
    // Attributes declared from 1.10 are neither written nor read before.
    EXPECT_EQ(writeOrNothing(h, FCPXMLVersion::v1_9),
              "<holder lane=\"2\"><timeMap/><conform-rate scaleEnabled=\"0\"/><option key=\"k\" value=\"v\"/>"
              "<timeMap/></holder>");
    EXPECT_FALSE(readMapped<Holder>(text, FCPXMLVersion::v1_9).name);
}

TEST(MappingTest, OutputAlwaysWritesAStoredDefault) {
    Holder h = fullHolder();
    h.flag = true;
    h.sampling = FrameSampling::floor;
    EXPECT_EQ(writeOrNothing(h).rfind("<holder lane=\"2\" title=\"n\" flag=\"1\">", 0), 0u);
}

TEST(MappingTest, VersionedAttributeValuesAreRefusedWhenRead) {
    const std::string text = "<holder sampling=\"optical-flow-frc\"><timeMap/><timeMap/></holder>";
    EXPECT_EQ(errorOf([] {
                  readMapped<Holder>("<holder lane=\"x\" sampling=\"fast\"><timeMap/><timeMap/></holder>");
              }),
              "no error");  // texts that are no value of the type leave the attribute unset
    EXPECT_EQ(readMapped<Holder>(text, FCPXMLVersion::v1_12).sampling, FrameSampling::opticalFlowFrc);
    // Before 1.12 the codec itself reads it as optical flow, so the version test never refuses it.
    EXPECT_EQ(readMapped<Holder>(text, FCPXMLVersion::v1_11).sampling, FrameSampling::opticalFlow);
    // A value that does not exist in the document's version is refused; written, it is left out.
    EXPECT_EQ(errorOf([] { readMapped<Hooked>("<hooked speed=\"fast\"/>", FCPXMLVersion::v1_9); }),
              "invalid value of \"speed\" because it is not supported in version 1.9");
    EXPECT_EQ(readMapped<Hooked>("<hooked speed=\"fast\"/>", FCPXMLVersion::v1_10).speed,
              mappingtest::Speed::fast);
    EXPECT_EQ(errorOf([] { readMapped<Hooked>("<hooked speed=\"Fast\"/>"); }),
              "invalid attribute named \"speed\" with value of \"Fast\": invalid value of \"Fast\" because "
              "it is not "
              "a recognised value for Cutlane.Speed)");
    const Hooked fast{.speed = mappingtest::Speed::fast};
    EXPECT_EQ(writeOrNothing(fast, FCPXMLVersion::v1_9), "<hooked note=\"prepared\"/>");
    EXPECT_EQ(writeOrNothing(fast, FCPXMLVersion::v1_10), "<hooked note=\"prepared\" speed=\"fast\"/>");
}

TEST(MappingTest, ChildrenAreMatchedInOrderWithComments) {
    const Holder h = readMapped<Holder>(
        "<holder><!--a--><timeMap/><!--b--><reserved>r</reserved><!--c--><conform-rate/><!--d-->"
        "<option key=\"k\" value=\"v\"/><!--e--></holder>");
    ASSERT_TRUE(h.adjust.reserved);
    EXPECT_EQ(h.adjust.reserved->value, "r");
    EXPECT_TRUE(h.adjust.conform);
    ASSERT_EQ(h.items->size(), 1u);
    EXPECT_EQ(h.items->front().index(), 0u);
    // Out of order.
    EXPECT_EQ(errorOf([] { readMapped<Holder>("<holder><reserved/><timeMap/></holder>"); }),
              "invalid node '<reserved/>' because it wasn't expected at index 0 in /holder");
    EXPECT_EQ(errorOf([] { readMapped<Holder>("<holder><timeMap/><conform-rate/><reserved/></holder>"); }),
              "invalid node '<reserved/>' because it wasn't expected at index 2 in /holder");
    // Text where none is declared.
    EXPECT_EQ(errorOf([] { readMapped<Holder>("<holder><timeMap/>x<timeMap/></holder>"); }),
              "invalid node 'x' because it wasn't expected at index 1 in /holder");
    // An info-asc-cdl comment is not passed over.
    EXPECT_EQ(
        errorOf([] { readMapped<Holder>("<holder><timeMap/><!--info-asc-cdl: x--><timeMap/></holder>"); }),
        "invalid node '<!--info-asc-cdl: x-->' because it wasn't expected at index 1 in /holder");
    // The reader checks the versions of fields, not of the child values it reads.
    EXPECT_EQ(errorOf([] {
                  readMapped<Holder>("<holder><timeMap/><late/><timeMap/></holder>", FCPXMLVersion::v1_6);
              }),
              "no error");
}

TEST(MappingTest, AbandonedTrialsLeaveNothingBehind) {
    // The second run first takes "24" in a trial that fails (it may take only one element); the first
    // run then takes "24" and the second "25". Nothing of the abandoned trial stays behind.
    const auto twice = readMapped<mappingtest::Twice>(
        "<twice><conform-rate srcFrameRate=\"24\"/><conform-rate srcFrameRate=\"25\"/></twice>");
    ASSERT_EQ(twice.first->size(), 1u);
    EXPECT_EQ(twice.first->front().srcFrameRate, FrameRate::fps24);
    ASSERT_EQ(twice.second->size(), 1u);
    EXPECT_EQ(twice.second->front().srcFrameRate, FrameRate::fps25);
    EXPECT_EQ(writeOrNothing(twice),
              "<twice><conform-rate srcFrameRate=\"24\"/><conform-rate srcFrameRate=\"25\"/></twice>");
}

TEST(MappingTest, RequiredChildrenAndCountsAreCheckedWhenWriting) {
    Holder h = fullHolder();
    h.timeMap.reset();
    EXPECT_EQ(errorOf([&] { xml::write(h, v(FCPXMLVersion::v1_14)); }),
              "invalid value of \"nil\" because a required Element was not initialized");
    h = fullHolder();
    h.items.reset();  // never given counts as none
    EXPECT_EQ(errorOf([&] { xml::write(h, v(FCPXMLVersion::v1_14)); }),
              "expected at least 1 elements but actually had 0");
    h.items = std::vector<Item>{};
    EXPECT_EQ(errorOf([&] { xml::write(h, v(FCPXMLVersion::v1_14)); }),
              "expected at least 1 elements but actually had 0");
    // The optional list: absent writes nothing, present is held to its count.
    h = fullHolder();
    h.maybePoints = std::vector<Timept>{};
    EXPECT_EQ(errorOf([&] { xml::write(h, v(FCPXMLVersion::v1_14)); }),
              "expected between 1 and 2 elements but actually had 0");
    // A failure deep inside leaves no partial element.
    h = fullHolder();
    h.timeMap->points = std::vector<Timept>{Timept{}};
    EXPECT_EQ(errorOf([&] { xml::write(h, v(FCPXMLVersion::v1_14)); }),
              "invalid attribute named \"time\" with value of <nil>");
}

TEST(MappingTest, VersionGatedElementsAreLeftOut) {
    Holder h = fullHolder();
    h.late = Late{.text = "x"};
    EXPECT_NE(writeOrNothing(h, FCPXMLVersion::v1_12).find("<late text=\"x\"/>"), std::string::npos);
    EXPECT_EQ(writeOrNothing(h, FCPXMLVersion::v1_11).find("<late"), std::string::npos);
    EXPECT_EQ(writeOrNothing(Late{}, FCPXMLVersion::v1_11), "<nothing>");
    // A required child that cannot be written for the version makes the write fail, rather than
    // give a document that the reader refuses.
    const mappingtest::NeedsLate needs{.late = Late{}};
    EXPECT_EQ(writeOrNothing(needs, FCPXMLVersion::v1_12), "<needs-late><late/></needs-late>");
    EXPECT_EQ(errorOf([&] { xml::write(needs, v(FCPXMLVersion::v1_11)); }),
              "invalid value of \"late\" because it is not supported in version 1.11");
    EXPECT_EQ(xml::debugDescription(Late{.text = "y"}), "<late text=\"y\"/>");
}

TEST(MappingTest, ItemEnumerationReadsInTrialOrderAndNamesItsAlternatives) {
    xml::Document doc = xml::Document::parse("<r><timeMap/><foo/>text</r>");
    const auto nodes = doc.root().children();
    EXPECT_TRUE(xml::matches<Item>(nodes[0]));
    EXPECT_FALSE(xml::matches<Item>(nodes[1]));
    const Item item = xml::read<Item>(nodes[0], v(FCPXMLVersion::v1_14));
    EXPECT_EQ(item.index(), 1u);
    EXPECT_EQ(errorOf([&] { xml::read<Item>(nodes[1], v(FCPXMLVersion::v1_14)); }),
              "element with name \"foo\" must match one of [\"TimeMap\", \"ImportOption\"]");
    EXPECT_EQ(errorOf([&] { xml::read<Item>(nodes[2], v(FCPXMLVersion::v1_14)); }),
              "element with name <nil> must match one of [\"TimeMap\", \"ImportOption\"]");
    EXPECT_EQ(xml::description<Item>(), "[holder item]");
    EXPECT_EQ(errorOf([] { readMapped<Holder>("<holder><timeMap/></holder>"); }),
              "minimum children with the name \"[holder item]\" is 1, but actually has 0");
}

TEST(MappingTest, CopiesNeverShareState) {
    Holder a = fullHolder();
    Holder b = a;
    b.adjust.conform->srcFrameRate = FrameRate::fps30;
    std::get<0>((*b.items)[0])->value = "changed";
    EXPECT_FALSE(a.adjust.conform->srcFrameRate);
    EXPECT_EQ(std::get<0>((*a.items)[0])->value, "v");
    EXPECT_NE(a, b);
    // Stored hashes stay valid: a set keeps finding the original.
    std::unordered_set<Holder> set{a};
    Holder c = a;
    c.lane = 9;
    EXPECT_TRUE(set.contains(a));
    EXPECT_FALSE(set.contains(c));
}

TEST(MappingTest, EqualityIsTotalAndByEffectiveValue) {
    // Unset required fields compare without failing.
    EXPECT_EQ(Holder{}, Holder{});
    EXPECT_EQ(Timept{}, Timept{});
    EXPECT_NE(Timept{}, (Timept{.time = t(0)}));
    (void)xml::hashValue(Holder{});
    // Never given differs from an empty list; an unset default equals a stored default.
    Holder a;
    Holder b;
    b.items = std::vector<Item>{};
    EXPECT_NE(a, b);
    b.items.reset();
    b.sampling = FrameSampling::floor;
    EXPECT_EQ(a, b);
    EXPECT_EQ(xml::hashValue(a), xml::hashValue(b));
    // Reordering a run makes values unequal.
    TimeMap m1{.points = std::vector<Timept>{Timept{.time = t(0), .value = t(0)},
                                             Timept{.time = t(1), .value = t(1)}}};
    TimeMap m2{.points = std::vector<Timept>{(*m1.points)[1], (*m1.points)[0]}};
    EXPECT_NE(m1, m2);
}

TEST(MappingTest, HooksRunAfterReadingAndOnACopyBeforeWriting) {
    const Hooked read = readMapped<Hooked>("<hooked note=\"x\" hookRuns=\"5\"/>");
    EXPECT_EQ(read.hookRuns, 6);  // read as 5, then the hook ran once
    const Hooked value{.note = "original"};
    EXPECT_EQ(writeOrNothing(value), "<hooked note=\"prepared\"/>");
    EXPECT_EQ(value.note, "original");
    EXPECT_EQ(errorOf([] { readMapped<Hooked>("<hooked><x/></hooked>"); }),
              "invalid node '<x/>' because it wasn't expected at index 0 in /hooked");
}

TEST(MappingTest, ApplyAndPrepareWorkOnAnElementTheCallerOwns) {
    xml::Document doc = xml::Document::parse("<anything lane=\"4\"><timeMap/><timeMap/></anything>");
    Holder h;
    xml::apply(doc.root(), h, v(FCPXMLVersion::v1_14));
    EXPECT_EQ(h.lane, 4);
    xml::OwnedNode root = xml::OwnedNode::element("root");
    xml::prepare(root.view(), h, v(FCPXMLVersion::v1_14));
    EXPECT_EQ(root.view().xmlString(), "<root lane=\"4\"><timeMap/><timeMap/></root>");
}

}  // namespace

namespace mappingtest {

// Attributes declared after a child: the tree keeps attributes apart; the text writer must put
// them into the start tag all the same.
struct Late2 {
    std::optional<TimeMap> map{};
    std::optional<std::string> after{};
    CUTLANE_ELEMENT(Late2, "late2")
};

const xml::Descriptor<Late2>& Late2::descriptor() {
    static const auto table =
        xml::describe<Late2>(xml::child(&Late2::map, "map"), xml::attribute(&Late2::after, "after"));
    return table;
}

}  // namespace mappingtest

namespace {

TEST(MappingTest, AttributesAfterChildrenStillGoIntoTheStartTag) {
    const mappingtest::Late2 value{.map = TimeMap{.preservesPitch = false}, .after = "a \"b\""};
    EXPECT_EQ(writeOrNothing(value),
              "<late2 after=\"a &quot;b&quot;\"><timeMap preservesPitch=\"0\"/></late2>");
}

}  // namespace

namespace mappingtest {

// A recursive element: an optional child of its own type, through a deep-copying box.
struct Nest {
    std::optional<std::int64_t> depth{};
    std::optional<Box<Nest>> inner{};
    CUTLANE_ELEMENT(Nest, "nest")
};

const xml::Descriptor<Nest>& Nest::descriptor() {
    static const auto table =
        xml::describe<Nest>(xml::attribute(&Nest::depth, "depth"), xml::child(&Nest::inner, "inner"));
    return table;
}

}  // namespace mappingtest

namespace {

TEST(MappingTest, RecursiveElementsNestAsDeepAsTheParserAllows) {
    std::string text;
    for (int i = 0; i < 199; ++i) text += "<nest depth=\"" + std::to_string(i) + "\">";
    text += "<nest/>";
    for (int i = 0; i < 199; ++i) text += "</nest>";
    const mappingtest::Nest nest = readMapped<mappingtest::Nest>(text);
    EXPECT_EQ(writeOrNothing(nest), text);
    // Copies are deep: changing the innermost level of a copy leaves the original alone.
    mappingtest::Nest copy = nest;
    mappingtest::Nest* level = &copy;
    while (level->inner) level = &**level->inner;
    level->depth = 1000;
    EXPECT_NE(copy, nest);
    EXPECT_EQ(writeOrNothing(nest), text);
}

}  // namespace

namespace mappingtest {

// Character data mixed with elements, as the text of a title holds it.
struct TextItem : std::variant<PCDATA, Box<ImportOption>> {
    using Variant = std::variant<PCDATA, Box<ImportOption>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[text item]";
    static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
    CUTLANE_ITEMS(TextItem)
};

struct TextLike {
    std::optional<std::vector<TextItem>> items = std::vector<TextItem>{};
    CUTLANE_ELEMENT(TextLike, "text-like")
};

const xml::Descriptor<TextLike>& TextLike::descriptor() {
    static const auto table =
        xml::describe<TextLike>(xml::children(&TextLike::items, "items", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_ITEMS(TextItem)

}  // namespace mappingtest

namespace {

TEST(MappingTest, CommentsNeverBecomeTextContent) {
    const auto text = readMapped<mappingtest::TextLike>(
        "<text-like>a &amp; b<!-- note --><![CDATA[<c>]]><option key=\"k\" value=\"v\"/>d</text-like>");
    ASSERT_EQ(text.items->size(), 4u);
    EXPECT_EQ(std::get<PCDATA>((*text.items)[0]).value, "a & b");
    EXPECT_EQ(std::get<PCDATA>((*text.items)[1]).value, "<c>");
    EXPECT_EQ(std::get<PCDATA>((*text.items)[3]).value, "d");
    EXPECT_EQ(writeOrNothing(text),
              "<text-like>a &amp; b&lt;c&gt;<option key=\"k\" value=\"v\"/>d</text-like>");
}

}  // namespace
