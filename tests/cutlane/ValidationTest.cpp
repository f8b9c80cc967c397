// The validation engine: its texts, the walk over an element's fields (and how far it does not go), the
// rules of the element types that have their own, references against a registry, and real documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ElementTesting.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/model/AnalysisMarker.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/Registry.h"
#include "cutlane/model/Resources.h"
#include "cutlane/model/Sequence.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"
#include "cutlane/model/adjust/video/AdjustCrop.h"
#include "cutlane/model/smartcollection/MatchPropertyRules.h"
#include "cutlane/validate/Validation.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {
namespace {

using Sep = Require::Separator;
using Found = std::vector<std::tuple<std::string, std::string, std::string>>;

Found asTuples(const std::vector<Violation>& violations) {
    Found out;
    for (const Violation& v : violations) out.emplace_back(v.context, v.required, v.actual);
    return out;
}

// The violations of one check (empty when it passes).
template <class T>
Found check(const T& value, Registry& registry, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    try {
        validate(value, XMLContext{version}, registry);
    } catch (const Validate::Error& e) {
        EXPECT_FALSE(e.violations().empty());
        return asTuples(e.violations());
    }
    return {};
}

template <class T>
Found check(const T& value, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    DefaultRegistry registry;
    return check(value, registry, version);
}

// A Require at "self" over a fresh collector, for the operations table.
struct Harness {
    DefaultRegistry registry;
    std::shared_ptr<Validate> collector = std::make_shared<Validate>();
    Require require{"self", collector, XMLContext{FCPXMLVersion::v1_11}, registry};
};

// ---- Texts --------------------------------------------------------------------------------------------

TEST(ValidationTextsTest, ViolationAndErrorDescriptions) {
    const Violation a{"self._items.value", "something", "it is nil"};
    const Violation b{"self._items.count", "at least 1", "it was 0"};
    EXPECT_EQ(a.description(), "requires self._items.value is something, but failed because it is nil");
    EXPECT_STREQ(
        Validate::Error::failed({a}).what(),
        "verification failed:\n\trequires self._items.value is something, but failed because it is nil");
    EXPECT_STREQ(Validate::Error::failed({a, b}).what(),
                 "verification failed:\n\trequires self._items.value is something, but failed because it is "
                 "nil\n\trequires self._items.count is at least 1, but failed because it was 0");
    EXPECT_EQ(text(Require::OptionalValue::nil), "nil");
    EXPECT_EQ(text(Require::OptionalValue::something), "something");
    EXPECT_EQ(optionalValueFromText("something"), Require::OptionalValue::something);
    EXPECT_EQ(optionalValueFromText("Nil"), std::nullopt);
}

// Each operation of a Require adds at most one violation, with the path joined by its separator.
TEST(ValidationTextsTest, RequireOperations) {
    const auto fails = [](int v) {
        return v > 2 ? Require::Result::pass() : Require::Result::fail("it was " + std::to_string(v));
    };
    const std::optional<int> none;
    const std::optional<int> seven = 7;
    const auto show = [](int v) { return std::to_string(v); };
    const std::vector<int> two{1, 2};
    struct Case {
        std::string name;
        std::function<void(const Require&)> run;
        Found expected;
    };
    const std::vector<Case> cases{
        {"test passes", [&](const Require& r) { r.that(3, "x", Sep::dot, "above 2", fails); }, {}},
        {"test fails, dot",
         [&](const Require& r) { r.that(1, "x", Sep::dot, "above 2", fails); },
         {{"self.x", "above 2", "it was 1"}}},
        {"test fails, index",
         [&](const Require& r) { r.that(2, std::size_t{4}, Sep::subscript, "above 2", fails); },
         {{"self[4]", "above 2", "it was 2"}}},
        {"because",
         [&](const Require& r) { r.that("y", Sep::subscript, "something else", "a reason"); },
         {{"self[y]", "something else", "a reason"}}},
        {"because, index",
         [&](const Require& r) { r.that(std::size_t{0}, Sep::dot, "req", "why"); },
         {{"self.0", "req", "why"}}},
        {"something, absent",
         [&](const Require& r) { r.that(none, "v", Sep::dot, Require::OptionalValue::something, show); },
         {{"self.v", "something", "it is nil"}}},
        {"something, present",
         [&](const Require& r) { r.that(seven, "v", Sep::dot, Require::OptionalValue::something, show); },
         {}},
        {"nil, present",
         [&](const Require& r) { r.that(seven, "v", Sep::dot, Require::OptionalValue::nil, show); },
         {{"self.v", "nil", "it is 7"}}},
        {"nil, absent",
         [&](const Require& r) { r.that(none, "v", Sep::dot, Require::OptionalValue::nil, show); },
         {}},
        {"count fails",
         [&](const Require& r) { r.that(two, "list", Sep::dot, ChildQuantity::atLeast(3)); },
         {{"self.list", "at least 3 items", "it has 2 items"}}},
        {"count between",
         [&](const Require& r) { r.that(two, "list", Sep::dot, ChildQuantity::between(3, 5)); },
         {{"self.list", "between 3 and 5 items", "it has 2 items"}}},
        {"count passes",
         [&](const Require& r) { r.that(two, "list", Sep::dot, ChildQuantity::exactly(2)); },
         {}},
        {"derived path",
         [&](const Require& r) {
             r.derived("_a", Sep::dot).derived(std::size_t{2}, Sep::subscript).that("b", Sep::dot, "q", "w");
         },
         {{"self._a[2].b", "q", "w"}}},
        {"nested value",
         [&](const Require& r) {
             r.validation(Param{.name = ""}, "p", Sep::dot);
             r.validation(std::vector<Param>{Param{.name = "a"}, Param{.name = ""}}, std::size_t{3},
                          Sep::subscript);
         },
         {{"self.p.name", "not empty", "it was"}, {"self[3][1].name", "not empty", "it was"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.run(h.require);
        EXPECT_EQ(asTuples(h.collector->violations()), c.expected);
        // A hand-made Require reports nothing by itself; check() throws only with violations.
        if (c.expected.empty()) {
            EXPECT_NO_THROW(h.collector->check());
        } else {
            EXPECT_THROW(h.collector->check(), Validate::Error);
        }
    }
}

// ---- The walk -----------------------------------------------------------------------------------------

TEST(ValidationWalkTest, PlainAttributesPass) {
    EXPECT_EQ(check(ConformRate{.scaleEnabled = false, .srcFrameRate = FrameRate::fps25}), Found{});
}

TEST(ValidationWalkTest, ChildrenFieldPresenceAndCount) {
    Resources never;
    never.items.reset();
    EXPECT_EQ(check(never), (Found{{"self._items.value", "something", "it is nil"}}));
    try {
        DefaultRegistry registry;
        validate(never, XMLContext{}, registry);
        FAIL() << "no error";
    } catch (const Validate::Error& e) {
        EXPECT_STREQ(
            e.what(),
            "verification failed:\n\trequires self._items.value is something, but failed because it is nil");
    }
    // At least one finding; the run is named after its backing field.
    EXPECT_EQ(check(AnalysisMarker{}), (Found{{"self.__items.count", "at least 1", "it was 0"}}));
    // At most two data children; an optional run of pan rectangles may be absent as a whole.
    FilterVideo filter{.ref = IDREF<Effect>("e"), .data = std::vector<Data>(3, Data{.key = "effectData"})};
    DefaultRegistry withEffect(Effect{.id = ID("e"), .name = "Blur", .uid = "u"});
    EXPECT_EQ(check(filter, withEffect), (Found{{"self._data.count", "at most 2", "it was 3"}}));
}

// Every violation of every field is collected, in field order; a list reports under its indices.
TEST(ValidationWalkTest, ListsAndOrder) {
    const std::vector<Param> params{Param{.name = "a"}, Param{.name = "", .key = ""}, Param{.name = "c"}};
    EXPECT_EQ(check(params),
              (Found{{"self[1].name", "not empty", "it was"},
                     {"self[1].key", "not present or not empty", "it provided as empty text"}}));
    // The parameter's rule runs before the walk over its fields.
    Param noList{.name = ""};
    noList.params.reset();
    EXPECT_EQ(check(noList), (Found{{"self.name", "not empty", "it was"},
                                    {"self._params.value", "something", "it is nil"}}));
}

// The walk checks an element's own fields only: a single child, and the items of a run, are not entered.
TEST(ValidationWalkTest, DoesNotDescend) {
    // A sequence whose spine holds a clip with a dangling reference: only the sequence's own format.
    const std::string text = R"(<sequence format="r1"><spine><asset-clip ref="missing" duration="1s">)"
                             R"(<filter-video ref="nowhere"><param name=""/></filter-video></asset-clip>)"
                             R"(</spine></sequence>)";
    const xml::Document doc = xml::Document::parse(text);
    const auto sequence = xml::read<Sequence>(doc.root(), XMLContext{});
    DefaultRegistry formats(Format{.id = ID("r1"), .width = 1920.0});
    EXPECT_EQ(check(sequence, formats), Found{});
    EXPECT_EQ(check(sequence),
              (Found{{"self._format.id", "a reference to Format", "no value with ID: \"r1\""}}));
    // A project holds its sequence as a single child: nothing of it is checked.
    EXPECT_EQ(check(Project{.sequence = sequence}), Found{});
    // A resources element registers its items but does not apply their rules (a format without details).
    EXPECT_EQ(check(Resources{.items = std::vector<ResourceItem>{Format{.id = ID("f")}}}), Found{});
    EXPECT_EQ(check(Format{.id = ID("f")}).size(), 1u);
    // A crop's rectangle with an empty parameter name is a child of the crop: not reported.
    AdjustCrop crop = AdjustCrop::cropping(CropRect{.params = std::vector<Param>{Param{.name = ""}}});
    EXPECT_EQ(check(crop), Found{});
}

// An element with a group of fields written flat into it: the group's fields are checked under the
// group's own path name. (The model's groups hold single children only; this one holds what the walk checks.)
struct ProbeGroup {
    std::optional<IDREF<Format>> format{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};
    CUTLANE_GROUP(ProbeGroup)
};

struct ProbeElement {
    std::optional<std::string> name{};
    ProbeGroup group{};
    CUTLANE_ELEMENT(ProbeElement, "probe")
};

}  // namespace

const xml::Descriptor<ProbeGroup>& ProbeGroup::descriptor() {
    static const auto table =
        xml::describe<ProbeGroup>(xml::attribute(&ProbeGroup::format, "format").required(),
                                  xml::children(&ProbeGroup::params, "params", ChildQuantity::between(1, 2)));
    return table;
}

const xml::Descriptor<ProbeElement>& ProbeElement::descriptor() {
    static const auto table = xml::describe<ProbeElement>(xml::attribute(&ProbeElement::name, "name"),
                                                          xml::embedded(&ProbeElement::group, "group"));
    return table;
}

namespace {

TEST(ValidationWalkTest, EmbeddedGroupFields) {
    const ProbeElement probe{.group = ProbeGroup{.format = IDREF<Format>("x")}};
    EXPECT_EQ(check(probe),
              (Found{{"self._group._format.id", "a reference to Format", "no value with ID: \"x\""},
                     {"self._group._params.count", "between 1 and 2", "it was 0"}}));
    DefaultRegistry format(Format{.id = ID("x"), .width = 2.0});
    EXPECT_EQ(check(ProbeElement{.group = ProbeGroup{.format = IDREF<Format>("x"),
                                                     .params = std::vector<Param>(1)}},
                    format),
              Found{});
}

// ---- Element rules ------------------------------------------------------------------------------------

TEST(ValidationRulesTest, AnalysisMarkerItemsAreUnique) {
    using Item = AnalysisMarker::Item;
    const AnalysisMarker three{.items = std::vector<Item>{Item(ShotType(ShotType::closeUp)),
                                                          Item(ShotType(ShotType::closeUp)),
                                                          Item(ShotType(ShotType::closeUp))}};
    const std::string closeUp =
        "a shot-type with a value of '<shot-type value=\"closeUp\"/>' already exists.";
    EXPECT_EQ(check(three), (Found{{"self[1]", "unique", closeUp}, {"self[2]", "unique", closeUp}}));
    const AnalysisMarker distinct{.items = std::vector<Item>{Item(ShotType(ShotType::closeUp)),
                                                             Item(ShotType(ShotType::wideShot)),
                                                             Item(StabilizationType())}};
    EXPECT_EQ(check(distinct), Found{});
}

TEST(ValidationRulesTest, FilterVideoDataKeys) {
    DefaultRegistry effects(Effect{.id = ID("e"), .name = "Blur", .uid = "u"});
    const FilterVideo other{.ref = IDREF<Effect>("e"), .data = std::vector<Data>{Data{.key = "other"}}};
    const std::string required = "a key of either 'effectData' or 'effectConfig'";
    EXPECT_EQ(check(other, effects), (Found{{"self.data[0]", required, "the key was 'other'"}}));
    const FilterVideo mixed{.ref = IDREF<Effect>("e"),
                            .data = std::vector<Data>{Data{.key = "effectConfig"}, Data{}}};
    EXPECT_EQ(check(mixed, effects), (Found{{"self.data[1]", required, "the key was 'nil'"}}));
    // The walk first (its reference), then the rule.
    EXPECT_EQ(check(other), (Found{{"self._ref.id", "a reference to Effect", "no value with ID: \"e\""},
                                   {"self.data[0]", required, "the key was 'other'"}}));
    const FilterVideo good{.ref = IDREF<Effect>("e"),
                           .data = std::vector<Data>{Data{.key = "effectData"}, Data{.key = "effectConfig"}}};
    EXPECT_EQ(check(good, effects), Found{});
}

TEST(ValidationRulesTest, FormatNeedsANameOrDetails) {
    const Found unnamed{{"self.name", "specified or all other details are specified",
                         "they are required to define a format."}};
    EXPECT_EQ(check(Format{.id = ID("r1")}), unnamed);
    EXPECT_EQ(check(Format{.id = ID("r1"), .heroEye = HeroEye::left}), unnamed);
    EXPECT_EQ(check(Format{.id = ID("r1"), .width = 1280.0}), Found{});
    EXPECT_EQ(check(Format{.id = ID("r1"), .name = VideoFormat("FFVideoFormat1080p30")}), Found{});
    EXPECT_EQ(check(Format{.id = ID("r1"), .stereoscopic = Stereoscopic::mono}), Found{});
}

TEST(ValidationRulesTest, ParamNameAndKey) {
    EXPECT_EQ(check(Param{.name = ""}), (Found{{"self.name", "not empty", "it was"}}));
    EXPECT_EQ(check(Param{.name = "Amount", .key = ""}),
              (Found{{"self.key", "not present or not empty", "it provided as empty text"}}));
    EXPECT_EQ(check(Param{.name = "Amount", .key = "9999/1/2"}), Found{});
    EXPECT_EQ(check(Param{.name = "Amount"}), Found{});
}

TEST(ValidationRulesTest, CropModeNeedsItsRectangles) {
    EXPECT_EQ(check(AdjustCrop{.mode = AdjustCrop::Mode::trim}),
              (Found{{"self.trim", "something", "it is nil"}}));
    EXPECT_EQ(check(AdjustCrop{.mode = AdjustCrop::Mode::crop, .trim = TrimRect{}}),
              (Found{{"self.crop", "something", "it is nil"}}));
    // One pan rectangle: the rule first, then the count of the run.
    EXPECT_EQ(check(AdjustCrop{.mode = AdjustCrop::Mode::pan, .panElements = std::vector<PanRect>(1)}),
              (Found{{"self.pan", "something", "it is nil"},
                     {"self._panElements.count", "exactly 2", "it was 1"}}));
    EXPECT_EQ(check(AdjustCrop::trimming(TrimRect{})), Found{});
    EXPECT_EQ(check(AdjustCrop::cropping(CropRect{})), Found{});
    EXPECT_EQ(check(AdjustCrop::panning(AdjustCrop::Pan{PanRect{}, PanRect{}})), Found{});
}

TEST(ValidationRulesTest, MatchPropertyValue) {
    using K = MatchProperty::Key;
    using R = MatchProperty::Rule;
    struct Case {
        K key;
        R rule;
        std::optional<std::string> value;
        std::string failure;  // empty: passes
    };
    const std::vector<Case> cases{
        {K::reel, R::isSet, "A", "when isSet the value must be nil"},
        {K::reel, R::isNotSet, "A", "when isNotSet the value must be nil"},
        {K::reel, R::isSet, std::nullopt, ""},
        {K::scene, R::includes, std::nullopt, "when includes the value must not be nil"},
        {K::scene, R::doesNotInclude, std::nullopt, "when doesNotInclude the value must not be nil"},
        {K::projection, R::is, "flat", "\"flat\" is not a valid Projection value."},
        {K::projection, R::is, "back-to-back fisheye", ""},
        {K::stereoscopic, R::isNot, "3d", "\"3d\" is not a valid Stereoscopic value."},
        {K::stereoscopic, R::isNot, "side by side", ""},
        {K::take, R::startsWith, "anything at all", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        const MatchProperty rule{.key = c.key, .rule = c.rule, .value = c.value};
        const Found expected = c.failure.empty() ? Found{} : Found{{"self.value", "correct", c.failure}};
        EXPECT_EQ(check(rule), expected);
    }
    // The rule's effective value is its default (includes) when none is stored.
    EXPECT_EQ(check(MatchProperty{.key = K::reel}),
              (Found{{"self.value", "correct", "when includes the value must not be nil"}}));
}

TEST(ValidationRulesTest, ProjectionExistsInTheVersion) {
    EXPECT_EQ(check(Projection::fisheye, FCPXMLVersion::v1_8),
              (Found{{"self.fisheye", "available 1.8", "it is available 1.9...1.14"}}));
    EXPECT_EQ(check(Projection::backToBackFisheye, FCPXMLVersion::v1_6),
              (Found{{"self.back-to-back fisheye", "available 1.6", "it is available 1.9...1.14"}}));
    EXPECT_EQ(check(Projection::fisheye, FCPXMLVersion::v1_9), Found{});
    EXPECT_EQ(check(Projection::cubic, FCPXMLVersion::v1_6), Found{});
    // An optional projection attribute is not checked by a format's walk.
    EXPECT_EQ(check(Format{.id = ID("r1"), .projection = Projection::fisheye}, FCPXMLVersion::v1_8), Found{});
}

// ---- References and the registry ----------------------------------------------------------------------

TEST(ValidationReferencesTest, RequiredReferencesResolve) {
    const AssetClip clip{.ref = IDREF<Asset>("r9"), .format = IDREF<Format>("nowhere")};
    {
        DefaultRegistry empty;
        try {
            validate(clip, XMLContext{}, empty);
            FAIL() << "no error";
        } catch (const Validate::Error& e) {
            // The optional format reference adds nothing.
            EXPECT_STREQ(e.what(),
                         "verification failed:\n\trequires self._ref.id is a reference to Asset, but failed "
                         "because no value with ID: \"r9\"");
        }
    }
    DefaultRegistry wrongKind(Format{.id = ID("r9"), .width = 1.0});
    EXPECT_EQ(check(clip, wrongKind),
              (Found{{"self._ref.id", "a reference to Asset", "the value is a Format"}}));
    DefaultRegistry asset(Asset{.id = ID("r9"), .src = "file:///m.mov"});
    EXPECT_EQ(check(clip, asset), Found{});

    // A video element's reference names an asset or an effect (a generator): both resolve.
    const Video video{.ref = IDREF<VideoResource>("r9")};
    EXPECT_EQ(check(video, asset), Found{});
    DefaultRegistry generator(Effect{.id = ID("r9"), .name = "Solid", .uid = "u"});
    EXPECT_EQ(check(video, generator), Found{});
    EXPECT_EQ(check(video, wrongKind),
              (Found{{"self._ref.id", "a reference to VideoResource", "the value is a Format"}}));
}

TEST(ValidationReferencesTest, ResourcesRegisterTheirItems) {
    const Format first{.id = ID("r1"), .width = 1920.0};
    const Resources resources{.items =
                                  std::vector<ResourceItem>{first, Format{.id = ID("r1"), .height = 720.0},
                                                            Asset{.id = ID("r2"), .src = "file:///m.mov"}}};
    DefaultRegistry registry;
    EXPECT_EQ(check(resources, registry),
              (Found{{"self.r1", "nil", "it is " + xml::debugDescription(first)}}));
    // The first of the two was kept; the asset is there, so a clip checked afterwards resolves.
    ASSERT_TRUE(registry.value(ID("r1")));
    EXPECT_EQ(registry.value(IDREF<Format>("r1")), first);
    EXPECT_EQ(check(AssetClip{.ref = IDREF<Asset>("r2")}, registry), Found{});
    // Checking the same resources again against the filled registry reports every identifier.
    EXPECT_EQ(check(resources, registry).size(), 3u);
    // A resource built without an identifier cannot be registered: reported, and the check goes on.
    DefaultRegistry other;
    EXPECT_EQ(check(Resources{.items = std::vector<ResourceItem>{Format{.width = 1.0}, first}}, other),
              (Found{{"self[0].id", "something", "it is nil"}}));
    EXPECT_TRUE(other.containsValue(ID("r1")));
}

// ---- Whole documents ----------------------------------------------------------------------------------

TEST(ValidationDocumentTest, RootChecksItsResourcesAndItems) {
    FCPXML document = FCPXML::fromXMLString(
        R"(<fcpxml version="1.11"><resources><format id="r1" width="1"/><format id="r1" width="2"/>)"
        R"(</resources><event name="E"><asset-clip ref="nowhere" duration="1s"/></event></fcpxml>)");
    try {
        validate(document);
        FAIL() << "no error";
    } catch (const Validate::Error& e) {
        ASSERT_EQ(e.violations().size(), 1u);
        EXPECT_EQ(e.violations()[0].context, "self._resources.r1");
        EXPECT_EQ(e.violations()[0].required, "nil");
    }
    document.resources->items->pop_back();
    EXPECT_NO_THROW(validate(document));
    document.items.reset();
    EXPECT_EQ(check(document), (Found{{"self._items.value", "something", "it is nil"}}));
}

// The clips of the primary storylines of every project, each checked on its own against the registry
// that checking the document filled: the references of real documents resolve and the element rules
// hold for what the documents' own storylines hold.
Found checkStorylines(const FCPXML& document, Registry& registry) {
    std::vector<Project> projects;
    if (const Project* p = document.project()) projects.push_back(*p);
    std::vector<Event> events = document.events();
    if (const Library* library = document.library()) {
        for (const Event& e : library->events()) events.push_back(e);
    }
    for (const Event& e : events) {
        for (const Project& p : e.projects()) projects.push_back(p);
    }
    Found out;
    for (const Project& project : projects) {
        for (const auto& v : check(project.sequenceRef(), registry, document.version)) out.push_back(v);
        for (const SpineItem& item : project.items()) {
            std::visit(
                [&](const auto& boxed) {
                    for (const auto& v : check(*boxed, registry, document.version)) out.push_back(v);
                },
                static_cast<const SpineItem::Variant&>(item));
        }
    }
    return out;
}

TEST(ValidationDocumentTest, ValidSamplesHaveNoViolations) {
    const auto samples = test::sampleDocuments(true);
    ASSERT_GE(samples.size(), 10u);
    std::size_t storylineItems = 0;
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        const FCPXML document = FCPXML::fromXMLString(vistrel::test::readFile(path));
        EXPECT_NO_THROW(validate(document));
        DefaultRegistry registry;
        EXPECT_EQ(check(document, registry, document.version), Found{});
        if (document.resources) {
            for (const ResourceItem& item : *document.resources->items)
                EXPECT_TRUE(registry.containsValue(item.id()));
            // Every resource on its own: formats state their details, effects and assets their fields.
            for (const ResourceItem& item : *document.resources->items) {
                std::visit([&](const auto& r) { EXPECT_EQ(check(r, registry, document.version), Found{}); },
                           static_cast<const ResourceItem::Variant&>(item));
            }
        }
        EXPECT_EQ(checkStorylines(document, registry), Found{});
        if (const Project* p = document.project()) storylineItems += p->items().size();
        for (const Event& e : document.events()) {
            for (const Project& p : e.projects()) storylineItems += p.items().size();
        }
    }
    EXPECT_GT(storylineItems, 0u);
}

}  // namespace
}  // namespace cutlane
