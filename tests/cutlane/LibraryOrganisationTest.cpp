// Smart collections and their rules, collection folders, keyword collections, events and libraries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/CollectionFolder.h"
#include "cutlane/model/Library.h"
#include "cutlane/model/smartcollection/SmartCollection.h"

using namespace cutlane;
using namespace cutlane::test;
using V = FCPXMLVersion;

namespace {

// ---- Rules on text, ratings, media, clips, usage, representations, markers, analysis -------------------

TEST(LibraryOrganisationTest, TextRulesFollowTheVersionsOfTheirRuleAndScope) {
    const MatchText text{
        .enabled = true, .rule = MatchText::Rule::includes, .value = "demo", .scope = MatchText::Scope::all};
    EXPECT_EQ(writeText(text, V::v1_10), R"(<match-text rule="includes" value="demo" scope="all"/>)");
    EXPECT_EQ(writeText(text, V::v1_9), R"(<match-text rule="includes" value="demo"/>)");
    EXPECT_EQ(writeText(MatchText{.value = "x"}, V::v1_14),
              R"(<match-text rule="includes" value="x" scope="all"/>)");

    MatchText starts = text;
    starts.rule = MatchText::Rule::startsWith;
    EXPECT_EQ(writeText(starts, V::v1_12), R"(<match-text rule="startsWith" value="demo" scope="all"/>)");
    EXPECT_EQ(writeText(starts, V::v1_11), R"(<match-text value="demo" scope="all"/>)");
    EXPECT_EQ(xml::effective<&MatchText::rule>(readText<MatchText>(writeText(starts, V::v1_11), V::v1_11)),
              MatchText::Rule::includes);
    EXPECT_EQ(errorOf([] { readText<MatchText>(R"(<match-text rule="startsWith" value="x"/>)", V::v1_11); }),
              R"(invalid value of "rule" because it is not supported in version 1.11)");
    EXPECT_EQ(readText<MatchText>(R"(<match-text rule="startsWith" value="x"/>)", V::v1_12).rule,
              MatchText::Rule::startsWith);

    // A scope exists from 1.10; before, it is ignored and reads as all.
    EXPECT_EQ(xml::effective<&MatchText::scope>(
                  readText<MatchText>(R"(<match-text value="x" scope="notes"/>)", V::v1_9)),
              MatchText::Scope::all);
    EXPECT_EQ(readText<MatchText>(R"(<match-text value="x" scope="notes"/>)", V::v1_10).scope,
              MatchText::Scope::notes);
    // Apple's DTD gives the scope the default "all": a 1.10 rule without one reads as all.
    EXPECT_EQ(xml::effective<&MatchText::scope>(readText<MatchText>(R"(<match-text value="x"/>)", V::v1_10)),
              MatchText::Scope::all);
    EXPECT_EQ(errorOf([] { readText<MatchText>(R"(<match-text rule="is"/>)", V::v1_10); }),
              R"(unitialized String attribute named "value")");

    // A transcript, visual or all-text scope exists only in 1.14: written for 1.10 to 1.13 it would turn
    // into "all", so the write fails; before 1.10 no scope is written at all.
    MatchText transcript = text;
    transcript.scope = MatchText::Scope::allText;
    EXPECT_EQ(writeText(transcript, V::v1_14),
              R"(<match-text rule="includes" value="demo" scope="all-text"/>)");
    for (V version : {V::v1_10, V::v1_12, V::v1_13}) {
        EXPECT_EQ(errorOf([&] { writeText(transcript, version); }),
                  "invalid value of \"scope\" because it is not supported in version " +
                      std::string(version::rawValue(version)));
    }
    EXPECT_EQ(writeText(transcript, V::v1_9), R"(<match-text rule="includes" value="demo"/>)");
    EXPECT_EQ(errorOf([] { readText<MatchText>(R"(<match-text value="x" scope="visual"/>)", V::v1_13); }),
              R"(invalid value of "scope" because it is not supported in version 1.13)");
}

TEST(LibraryOrganisationTest, RulesWriteTheirInitialAndRequiredValues) {
    EXPECT_EQ(writeText(MatchUsage{}, V::v1_9), "<match-usage/>");
    EXPECT_EQ(writeText(MatchUsage{}, V::v1_8), "");
    EXPECT_EQ(readText<MatchUsage>("<match-usage/>", V::v1_9), MatchUsage{});
    const MatchUsage usedOff{.enabled = false, .rule = MatchUsage::Rule::used};
    EXPECT_EQ(writeText(usedOff, V::v1_9), R"(<match-usage enabled="0" rule="used"/>)");
    const MatchUsage usedOn{.enabled = true, .rule = MatchUsage::Rule::used};
    EXPECT_EQ(usedOn, MatchUsage{});
    EXPECT_EQ(std::hash<MatchUsage>{}(usedOn), std::hash<MatchUsage>{}(MatchUsage{}));

    const MatchAnalysisType analysis{.enabled = true,
                                     .value = MatchAnalysisType::Value::any,
                                     .rule = MatchAnalysisType::Rule::isAvailable};
    EXPECT_EQ(writeText(analysis, V::v1_14), R"(<match-analysis-type rule="isAvailable"/>)");
    EXPECT_EQ(writeText(analysis, V::v1_13), "");

    EXPECT_EQ(writeText(MatchMarkers{}, V::v1_10), "<match-markers/>");
    EXPECT_EQ(writeText(MatchMarkers{.type = MatchMarkers::MarkerType::all}, V::v1_10),
              R"(<match-markers type="all"/>)");
    EXPECT_EQ(writeText(MatchRepresentation{.enabled = false,
                                            .type = MatchRepresentation::RepresenationType::proxy,
                                            .rule = MatchRepresentation::Rule::isMissing}),
              R"(<match-representation enabled="0" type="proxy" rule="isMissing"/>)");

    MatchClip clip;
    EXPECT_EQ(errorOf([&] { writeText(clip); }), R"(invalid attribute named "type" with value of <nil>)");
    EXPECT_EQ(xml::debugDescription(clip), "match-clip");
    clip.type = MatchClip::Type::layeredGraphic;
    EXPECT_EQ(writeText(clip), R"(<match-clip rule="is" type="layeredGraphic"/>)");
    EXPECT_EQ(writeText(readText<MatchClip>(R"(<match-clip type="project"/>)")),
              R"(<match-clip type="project"/>)");

    EXPECT_EQ(
        errorOf([] { readText<MatchMedia>(R"(<match-media type="VideoOnly"/>)"); }),
        R"(invalid attribute named "type" with value of "VideoOnly": invalid value of "VideoOnly" because it )"
        R"(is not a recognised value for Cutlane.MatchMedia.MediaType))");
    EXPECT_EQ(
        errorOf([] { readText<MatchRepresentation>(R"(<match-representation type="raw"/>)"); }),
        R"(invalid attribute named "type" with value of "raw": invalid value of "raw" because it is not a )"
        R"(recognised value for Cutlane.MatchRepresentation.RepresenationType))");
    // Apple's DTD spells the rejected rating "rejected".
    EXPECT_EQ(readText<MatchRatings>(R"(<match-ratings value="rejected"/>)").value,
              MatchRatings::Value::rejected);
    EXPECT_EQ(errorOf([] { readText<MatchRatings>("<match-ratings/>"); }),
              R"(unitialized MatchRatings.Value attribute named "value")");
}

// ---- Rules on keywords, roles, properties and time
// ------------------------------------------------------------

TEST(LibraryOrganisationTest, ListRulesWriteTheirRuleAndItems) {
    const MatchKeywords keywords{.enabled = true,
                                 .rule = MatchKeywords::Rule::includesAll,
                                 .names = std::vector<KeywordName>{KeywordName{"A"}, KeywordName{"B"}}};
    const std::string text =
        R"(<match-keywords rule="includesAll"><keyword-name value="A"/><keyword-name value="B"/></match-keywords>)";
    EXPECT_EQ(writeText(keywords), text);
    EXPECT_EQ(readText<MatchKeywords>(text), keywords);
    EXPECT_EQ(writeText(MatchKeywords{.rule = MatchKeywords::Rule::includesAny}),
              R"(<match-keywords rule="includesAny"/>)");
    EXPECT_EQ(readText<MatchKeywords>("<match-keywords/>").names, std::vector<KeywordName>{});

    // The stabilization rule alone leaves a stored "includesAny" out.
    EXPECT_EQ(writeText(MatchShot{.rule = MatchShot::Rule::includesAny}),
              R"(<match-shot rule="includesAny"/>)");
    EXPECT_EQ(writeText(MatchStabilization{.rule = MatchStabilization::Rule::includesAny}),
              "<match-stabilization/>");
    EXPECT_EQ(writeText(MatchStabilization{
                  .rule = MatchStabilization::Rule::doesNotIncludeAll,
                  .types = std::vector<StabilizationType>{StabilizationType::excessiveShake}}),
              R"(<match-stabilization rule="doesNotIncludeAll"><stabilization-type value="excessiveShake"/>)"
              R"(</match-stabilization>)");
    EXPECT_EQ(
        xml::effective<&MatchStabilization::rule>(readText<MatchStabilization>("<match-stabilization/>")),
        MatchStabilization::Rule::includesAny);
    EXPECT_EQ(writeText(MatchShot{.types = std::vector<ShotType>{ShotType::twoPersons}}),
              R"(<match-shot><shot-type value="twoPersons"/></match-shot>)");

    const MatchRoles roles{.enabled = false,
                           .rule = MatchRoles::Rule::includesAny,
                           .roles = std::vector<MatchRole>{MatchRole{"dialogue"}}};
    EXPECT_EQ(writeText(roles),
              R"(<match-roles enabled="0" rule="includesAny"><role name="dialogue"/></match-roles>)");
    EXPECT_NE(errorOf([] {
                  readText<MatchRoles>(R"(<match-roles><keyword-name value="x"/></match-roles>)");
              }).find("it wasn't expected at index 0"),
              std::string::npos);
}

TEST(LibraryOrganisationTest, PropertyRulesExistInTheVersionsOfKeyAndRule) {
    const MatchProperty projection{.key = MatchProperty::Key::projection, .rule = MatchProperty::Rule::isSet};
    EXPECT_EQ(writeText(projection, V::v1_8), "");
    EXPECT_EQ(writeText(projection, V::v1_9), R"(<match-property key="projection" rule="isSet"/>)");
    const MatchProperty cinematic{
        .key = MatchProperty::Key::cinematic, .rule = MatchProperty::Rule::startsWith, .value = "x"};
    EXPECT_EQ(writeText(cinematic, V::v1_11), "");
    EXPECT_EQ(writeText(cinematic, V::v1_12),
              R"(<match-property key="cinematic" rule="startsWith" value="x"/>)");
    const MatchProperty reel{
        .key = MatchProperty::Key::reel, .rule = MatchProperty::Rule::is, .value = "A001"};
    for (V version : versions()) EXPECT_NE(writeText(reel, version), "");
    EXPECT_EQ(
        errorOf([] { readText<MatchProperty>(R"(<match-property key="cinematic" value="x"/>)", V::v1_9); }),
        R"(invalid value of "key" because it is not supported in version 1.9)");
    EXPECT_EQ((MatchProperty{.key = MatchProperty::Key::reel, .rule = MatchProperty::Rule::includes}),
              (MatchProperty{.key = MatchProperty::Key::reel}));
    // Documents before 1.9 require a value.
    EXPECT_EQ(errorOf([] { writeText(MatchProperty{.key = MatchProperty::Key::reel}, V::v1_8); }),
              R"(invalid attribute named "value" with value of <nil>)");
    EXPECT_EQ(writeText(MatchProperty{.key = MatchProperty::Key::reel}, V::v1_9),
              R"(<match-property key="reel"/>)");
}

TEST(LibraryOrganisationTest, PropertyRuleValuesAreChecked) {
    using K = MatchProperty::Key;
    using R = MatchProperty::Rule;
    struct Row {
        K key;
        R rule;
        std::optional<std::string> value;
        std::optional<std::string> actual;
    };
    const std::vector<Row> rows = {
        {K::reel, R::isSet, "x", "when isSet the value must be nil"},
        {K::reel, R::isSet, "", "when isSet the value must be nil"},
        {K::reel, R::isNotSet, std::nullopt, std::nullopt},
        {K::scene, R::includes, std::nullopt, "when includes the value must not be nil"},
        {K::reel, R::is, std::nullopt, "when is the value must not be nil"},
        {K::projection, R::is, "fisheye", std::nullopt},
        {K::projection, R::is, "Fisheye", "\"Fisheye\" is not a valid Projection value."},
        {K::projection, R::is, "back-to-back fisheye", std::nullopt},
        {K::stereoscopic, R::isNot, "side by side", std::nullopt},
        {K::stereoscopic, R::isNot, "sbs", "\"sbs\" is not a valid Stereoscopic value."},
        {K::frameSize, R::includes, "anything", std::nullopt},
    };
    for (const auto& row : rows) {
        const MatchProperty rule{.key = row.key, .rule = row.rule, .value = row.value};
        const Violations expected =
            row.actual ? Violations{{"self.items[0].value", "correct", *row.actual}} : Violations{};
        EXPECT_EQ(violationsOf(rule, "self.items[0]"), expected) << row.value.value_or("nil");
    }
}

TEST(LibraryOrganisationTest, TimeRulesNeedTheirTypeRuleAndValue) {
    const std::string time =
        R"(<match-time type="dateImported" rule="isAfter" value="2024-01-02 03:04:05 +0100"/>)";
    EXPECT_EQ(writeText(readText<MatchTime>(time)), time);
    EXPECT_EQ(
        errorOf([] {
            readText<MatchTime>(R"(<match-time type="dateImported" value="2024-01-02 03:04:05 +0100"/>)");
        }),
        R"(unitialized MatchTime.Rule attribute named "rule")");
    EXPECT_NE(errorOf([] {
                  readText<MatchTime>(R"(<match-time type="dateImported" rule="is" value="yesterday"/>)");
              }).find(R"(attribute named "value")"),
              std::string::npos);

    const MatchTimeRange range{.type = MatchTimeRange::TimeType::contentCreated,
                               .rule = MatchTimeRange::Rule::isInLast,
                               .value = "two"};
    EXPECT_EQ(writeText(range), R"(<match-timeRange type="contentCreated" rule="isInLast" value="two"/>)");
    MatchTimeRange weeks = range;
    weeks.units = MatchTimeRange::Units::week;
    EXPECT_EQ(writeText(weeks),
              R"(<match-timeRange type="contentCreated" rule="isInLast" value="two" units="week"/>)");
}

// ---- Smart collections
// -----------------------------------------------------------------------------------------

TEST(LibraryOrganisationTest, SmartCollectionsKeepTheirRulesInOrderAndLeaveOutRulesOfOtherVersions) {
    SmartCollection favourites{
        .name = "Favorites",
        .match = SmartCollection::Match::all,
        .items = std::vector<MatchItem>{MatchText{.value = "x"},
                                        MatchRatings{.value = MatchRatings::Value::favorites}}};
    const std::string text =
        R"(<smart-collection name="Favorites" match="all"><match-text rule="includes" value="x" )"
        R"(scope="all"/><match-ratings value="favorites"/></smart-collection>)";
    EXPECT_EQ(writeText(favourites), text);
    EXPECT_EQ(readText<SmartCollection>(text), favourites);
    EXPECT_EQ(writeText(SmartCollection{.name = "Empty", .match = SmartCollection::Match::any}),
              R"(<smart-collection name="Empty" match="any"/>)");

    SmartCollection mixed{.name = "M",
                          .match = SmartCollection::Match::any,
                          .items = std::vector<MatchItem>{MatchUsage{}, MatchText{.value = "x"},
                                                          MatchAnalysisType{}, MatchMarkers{}}};
    EXPECT_EQ(
        writeText(mixed, V::v1_8),
        R"(<smart-collection name="M" match="any"><match-text rule="includes" value="x"/></smart-collection>)");
    EXPECT_EQ(
        writeText(mixed, V::v1_9),
        R"(<smart-collection name="M" match="any"><match-usage/><match-text rule="includes" value="x"/></smart-collection>)");
    EXPECT_EQ(
        writeText(mixed, V::v1_13),
        R"(<smart-collection name="M" match="any"><match-usage/><match-text rule="includes" value="x" scope="all"/>)"
        R"(<match-markers/></smart-collection>)");

    // Document order, whatever the order in which the reader tries the kinds.
    const auto read = readText<SmartCollection>(
        R"(<smart-collection name="R" match="any"><match-timeRange type="dateImported" rule="isInLast" value="1"/>)"
        R"(<match-text value="x"/></smart-collection>)");
    EXPECT_TRUE(std::holds_alternative<MatchTimeRange>(read.items->at(0)));
    EXPECT_TRUE(std::holds_alternative<MatchText>(read.items->at(1)));
    SmartCollection reversed = read;
    std::swap(reversed.items->at(0), reversed.items->at(1));
    EXPECT_FALSE(reversed == read);

    for (const std::string bad : {"Any", ""}) {
        EXPECT_EQ(errorOf([&] {
                      readText<SmartCollection>(R"(<smart-collection name="x" match=")" + bad + R"("/>)");
                  }),
                  R"(invalid attribute named "match" with value of ")" + bad + R"(": invalid value of ")" +
                      bad + R"(" because it is not a recognised value for Cutlane.SmartCollection.Match))");
    }
    EXPECT_EQ(errorOf([] { readText<SmartCollection>(R"(<smart-collection match="all"/>)"); }),
              R"(unitialized String attribute named "name")");
    EXPECT_EQ(errorOf([] { writeText(SmartCollection{}); }),
              R"(invalid attribute named "name" with value of <nil>)");
    EXPECT_NE(errorOf([] {
                  readText<SmartCollection>(
                      R"(<smart-collection name="x" match="all"><event/></smart-collection>)");
              }).find("it wasn't expected at index 0"),
              std::string::npos);
}

TEST(LibraryOrganisationTest, RuleItemsReportTheirRulesSwitchAndVersions) {
    const std::vector<std::string> elements = {
        R"(<match-text value="x")",
        R"(<match-ratings value="favorites")",
        R"(<match-media type="stills")",
        R"(<match-clip type="project")",
        R"(<match-stabilization)",
        R"(<match-keywords)",
        R"(<match-shot)",
        R"(<match-property key="reel" value="x")",
        R"(<match-time type="dateImported" rule="is" value="2024-01-02 03:04:05 +0000")",
        R"(<match-timeRange type="dateImported" rule="isInLast" value="1")",
        R"(<match-roles)",
        R"(<match-usage)",
        R"(<match-representation type="proxy")",
        R"(<match-markers)",
        R"(<match-analysis-type)",
    };
    for (const std::string& element : elements) {
        EXPECT_TRUE(readText<MatchItem>(element + "/>").enabled()) << element;
        EXPECT_FALSE(readText<MatchItem>(element + R"( enabled="0"/>)").enabled()) << element;
    }
    EXPECT_EQ(MatchItem(MatchText{.value = "x"}).available(), AvailabilityRange::allVersions());
    EXPECT_EQ(MatchItem(MatchUsage{}).available(), AvailabilityRange::from(V::v1_9));
    EXPECT_EQ(MatchItem(MatchProperty{.key = MatchProperty::Key::cinematic}).available(),
              AvailabilityRange::from(V::v1_10));
}

// ---- Folders, events, libraries
// ------------------------------------------------------------------------------

TEST(LibraryOrganisationTest, FoldersNestAndKeepTheirItemsInOrder) {
    EXPECT_EQ(writeText(KeywordCollection{.name = "B-roll"}, V::v1_6),
              R"(<keyword-collection name="B-roll"/>)");
    const CollectionFolder folder{
        .name = "Outer",
        .items = std::vector<CollectionFolderItem>{
            SmartCollection{.name = "S", .match = SmartCollection::Match::all},
            KeywordCollection{.name = "K"},
            Box<CollectionFolder>(CollectionFolder{
                .name = "Inner",
                .items = std::vector<CollectionFolderItem>{KeywordCollection{.name = "K2"}}})}};
    const std::string text =
        R"(<collection-folder name="Outer"><smart-collection name="S" match="all"/>)"
        R"(<keyword-collection name="K"/><collection-folder name="Inner"><keyword-collection )"
        R"(name="K2"/></collection-folder></collection-folder>)";
    EXPECT_EQ(writeText(folder), text);
    EXPECT_EQ(readText<CollectionFolder>(text), folder);
    EXPECT_EQ(writeText(CollectionFolder{.name = "E"}), R"(<collection-folder name="E"/>)");
    EXPECT_NE(errorOf([] {
                  readText<CollectionFolder>(R"(<collection-folder name="x"><event/></collection-folder>)");
              }),
              "no error");
    EXPECT_NE(
        errorOf([] {
            readText<KeywordCollection>(R"(<keyword-collection name="x"><event/></keyword-collection>)");
        }),
        "no error");
    EXPECT_EQ(errorOf([] { readText<KeywordCollection>("<keyword-collection/>"); }),
              R"(unitialized String attribute named "name")");
    EXPECT_EQ(
        errorOf([] {
            writeText(CollectionFolder{.items = std::vector<CollectionFolderItem>{KeywordCollection{}}});
        }),
        R"(invalid attribute named "name" with value of <nil>)");
}

TEST(LibraryOrganisationTest, LibrariesHoldEventsAndSmartCollections) {
    EXPECT_EQ(writeText(Event{}), "<event/>");
    const Library library{
        .colorProcessing = Library::ColorProcessing::wideHDR,
        .items = std::vector<LibraryItem>{SmartCollection{.name = "S", .match = SmartCollection::Match::any},
                                          Event{.name = "A", .uid = "1"}, Event{.uid = "nameless"},
                                          Event{.name = "A", .uid = "2"}, Event{.name = "B"}}};
    EXPECT_EQ(writeText(library, V::v1_7).substr(0, 37), R"(<library colorProcessing="wide-hdr">)"
                                                         "<");
    // "wide-hdr" exists from 1.7.
    EXPECT_EQ(writeText(library, V::v1_6).substr(0, 10), "<library><");
    EXPECT_EQ(errorOf([] { readText<Library>(R"(<library colorProcessing="wide-hdr"/>)", V::v1_6); }),
              R"(invalid value of "colorProcessing" because it is not supported in version 1.6)");
    EXPECT_EQ(library.events().size(), 4u);
    EXPECT_EQ(library.smartCollections().size(), 1u);
    EXPECT_EQ(library.event("A")->uid, "1");
    EXPECT_EQ(library.event("B")->name, "B");
    EXPECT_EQ(library.event("a"), nullptr);
    EXPECT_EQ(library.event(""), nullptr);
    // A precomposed "é" and "e" with a combining accent name the same event; letter case still counts.
    const Library accented{.items = std::vector<LibraryItem>{Event{.name = "Caf\u00e9"}}};
    EXPECT_NE(accented.event("Cafe\u0301"), nullptr);
    EXPECT_EQ(accented.event("CAF\u00c9"), nullptr);
    EXPECT_EQ(accented.event("Cafe"), nullptr);

    for (const std::string bad : {"wideHDR", "Wide", "STANDARD"}) {
        EXPECT_EQ(errorOf([&] { readText<Library>(R"(<library colorProcessing=")" + bad + R"("/>)"); }),
                  R"(invalid attribute named "colorProcessing" with value of ")" + bad +
                      R"(": invalid value of ")" + bad +
                      R"(" because it is not a recognised value for Cutlane.Library.ColorProcessing))");
    }
    EXPECT_FALSE(readText<Library>("<library/>").colorProcessing);
    const auto read =
        readText<Library>(R"(<library><smart-collection name="S" match="all"/><event/></library>)");
    EXPECT_TRUE(std::holds_alternative<SmartCollection>(read.items->at(0)));
    EXPECT_TRUE(std::holds_alternative<Event>(read.items->at(1)));
    EXPECT_NE(errorOf([] { readText<Event>("<event><event/></event>"); }), "no error");

    // Projects among an event's items, and the first of a name.
    const auto event = readText<Event>(
        R"(<event><asset-clip ref="r1"/><project name="P"><sequence format="r1"><spine/></sequence></project>)"
        R"(<keyword-collection name="K"/><project name="Q"><sequence format="r1"><spine/></sequence></project>)"
        R"(<project name="Q" uid="second"><sequence format="r1"><spine/></sequence></project></event>)");
    EXPECT_EQ(event.projects().size(), 3u);
    EXPECT_EQ(event.projects()[0].name, "P");
    EXPECT_FALSE(event.project("Q")->uid);
    EXPECT_EQ(event.project("q"), nullptr);
    EXPECT_EQ(Event{}.project("P"), nullptr);
    EXPECT_NE(errorOf([] { readText<Library>("<library><project/></library>"); }), "no error");
}

}  // namespace
