// Storylines, sequences, projects and auditions, and the conversions between the story item kinds.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audition.h"
#include "cutlane/model/AuditionItem.h"
#include "cutlane/model/ClipItem.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/SyncClipItem.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

AssetClip assetClip(const std::string& name) {
    return AssetClip{.ref = IDREF<Asset>("env-effect"), .name = name, .duration = Time(2, 1)};
}
Gap gap() { return Gap{.duration = Time(1, 1)}; }
Video video() { return Video{.ref = IDREF<VideoResource>("env-effect"), .duration = Time(1, 1)}; }
Title title() { return Title{.ref = IDREF<Effect>("env-effect"), .duration = Time(1, 1)}; }
Transition transition() { return Transition{.duration = Time(1, 2)}; }

Audition audition() {
    return Audition{
        .lane = 1,
        .offset = Time(1, 1),
        .modDate = *DateTime::parse("2024-03-01 10:20:30 +0100"),
        .active = AuditionItem(Box<AssetClip>(assetClip("active"))),
        .alternatives = std::vector<AuditionItem>{Box<AssetClip>(assetClip("second")), Box<Title>(title())}};
}

Spine fullSpine() {
    return Spine{.lane = -1,
                 .offset = Time(1, 2),
                 .name = "Storyline",
                 .format = IDREF<Format>("env-format"),
                 .items = std::vector<SpineItem>{Box<Gap>(gap()), Box<AssetClip>(assetClip("a")),
                                                 Box<Transition>(transition()), Box<Video>(video()),
                                                 Box<Title>(title()), Box<Audition>(audition())}};
}

Project fullProject() {
    Project project =
        Project::make("Demo", "0F1E", ID("p1"), *DateTime::parse("2024-03-01 10:20:30 +0100"), Time(10, 1),
                      IDREF<Format>("env-format"), Time(3600, 1), TcFormat::ndf, *fullSpine().items);
    Sequence& sequence = project.sequenceRef();
    sequence.audioLayout = Sequence::AudioLayout::stereo;
    sequence.renderFormat = "FFRenderFormatProRes422";
    sequence.keywords = "demo, test";
    sequence.renderColorSpace = RenderColorSpace::rec709;
    sequence.note = Note("a &amp; b");
    sequence.metadata = Metadata{.items = std::vector<MetadataItem>{
                                     MetadataItem::make("k", MetadataValue{MetadataValue::String{"v"}})}};
    return project;
}

std::string inProject(const std::string& spineXml) {
    return "<project name=\"p\"><sequence format=\"env-format\">" + spineXml + "</sequence></project>";
}
std::string inSpine(const std::string& item) { return inProject("<spine>" + item + "</spine>"); }
std::string asEventItem(const std::string& item) { return item; }

TEST(StoryStructureTest, EveryElementRoundTripsAndValidatesInEveryVersion) {
    test::expectEveryVersion(fullSpine(), test::everyVersion, inProject);
    test::expectEveryVersion(audition(), test::everyVersion, inSpine);
    // The 1.6 render colour space is read and written in 1.6 only.
    for (FCPXMLVersion v : test::versions()) {
        SCOPED_TRACE(test::versionText(v));
        const Project project = fullProject();
        const std::string text = writeText(project, v);
        EXPECT_EQ(text.find("renderColorSpace") != std::string::npos, v == FCPXMLVersion::v1_6);
        Project expected = project;
        if (v != FCPXMLVersion::v1_6) expected.sequenceRef().renderColorSpace.reset();
        const Project back = readText<Project>(text, v);
        EXPECT_TRUE(back == expected) << text;
        EXPECT_EQ(std::hash<Project>{}(back), std::hash<Project>{}(expected));
        EXPECT_EQ(writeText(back, v), text);
        EXPECT_EQ(test::dtdErrors(v, {.eventItems = asEventItem(text)}), "");
    }
}

TEST(StoryStructureTest, SpineItemsKeepTheirKindsAndOrder) {
    const Spine spine = readText<Spine>(
        "<spine><gap duration=\"1s\"/><asset-clip ref=\"r\"/><transition duration=\"1s\"/>"
        "<video ref=\"r\" duration=\"1s\"/></spine>");
    ASSERT_EQ(spine.items->size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Box<Gap>>((*spine.items)[0]));
    EXPECT_TRUE(std::holds_alternative<Box<AssetClip>>((*spine.items)[1]));
    EXPECT_TRUE(std::holds_alternative<Box<Transition>>((*spine.items)[2]));
    EXPECT_TRUE(std::holds_alternative<Box<Video>>((*spine.items)[3]));
    EXPECT_EQ(writeText(spine),
              "<spine><gap duration=\"1s\"/><asset-clip ref=\"r\"/><transition duration=\"1s\"/>"
              "<video ref=\"r\" duration=\"1s\"/></spine>");
    EXPECT_EQ(writeText(readText<Spine>("<spine/>")), "<spine/>");
    EXPECT_EQ(readText<Spine>("<spine lane=\"x\"/>").lane, std::nullopt);
    EXPECT_EQ(writeText(Spine{.lane = -1, .offset = Time(1, 1), .name = "n", .format = IDREF<Format>("f")}),
              "<spine lane=\"-1\" offset=\"1s\" name=\"n\" format=\"f\"/>");
}

TEST(StoryStructureTest, SequenceAudioRateIsWrittenWhenEverGiven) {
    const Sequence bare = readText<Sequence>("<sequence format=\"r1\"><spine/></sequence>");
    EXPECT_EQ(bare.effectiveAudioRate(), AudioRate::at48k);
    EXPECT_EQ(bare.format, IDREF<Format>("r1"));
    EXPECT_EQ(writeText(bare), "<sequence format=\"r1\"><spine/></sequence>");
    EXPECT_EQ(writeText(readText<Sequence>("<sequence format=\"r1\" audioRate=\"48k\"><spine/></sequence>")),
              "<sequence format=\"r1\" audioRate=\"48k\"><spine/></sequence>");
    EXPECT_EQ(readText<Sequence>("<sequence format=\"r1\" audioRate=\"44.1k\"><spine/></sequence>").audioRate,
              AudioRate::at44_1k);
    // The 1.6 colour space is ignored in other versions.
    EXPECT_EQ(readText<Sequence>("<sequence format=\"r\" renderColorSpace=\"Rec. 709\"><spine/></sequence>",
                                 FCPXMLVersion::v1_7)
                  .renderColorSpace,
              std::nullopt);
    EXPECT_EQ(readText<Sequence>("<sequence format=\"r\" renderColorSpace=\"Rec. 709\"><spine/></sequence>",
                                 FCPXMLVersion::v1_6)
                  .renderColorSpace,
              RenderColorSpace::rec709);
}

TEST(StoryStructureTest, ProjectShortcutsEditTheProjectsOwnStoryline) {
    Project project = Project::make("p", std::nullopt, std::nullopt, std::nullopt, Time(4, 1),
                                    IDREF<Format>("r1"), std::nullopt, std::nullopt,
                                    {Box<AssetClip>(assetClip("a")), Box<AssetClip>(assetClip("b"))});
    EXPECT_EQ(writeText(project),
              "<project name=\"p\"><sequence duration=\"4s\" format=\"r1\" audioRate=\"48k\"><spine>"
              "<asset-clip ref=\"env-effect\" name=\"a\" duration=\"2s\"/>"
              "<asset-clip ref=\"env-effect\" name=\"b\" duration=\"2s\"/></spine></sequence></project>");
    const Project copy = project;
    project.items().push_back(Box<Gap>(gap()));
    project.sequenceRef().tcFormat = TcFormat::df;
    EXPECT_EQ(project.items().size(), 3u);
    EXPECT_EQ(project.sequence->spine->items->size(), 3u);
    // A copy is its own value.
    EXPECT_EQ(copy.items().size(), 2u);
    EXPECT_FALSE(copy == project);
    project.sequenceRef().tcFormat.reset();
    EXPECT_EQ(readText<Project>(writeText(project)).sequenceRef().tcFormat, std::nullopt);
    EXPECT_EQ(errorOf([] { Project{}.items(); }),
              "invalid value of \"nil\" because a required Element was not initialized");
}

TEST(StoryStructureTest, ProjectTimingShortcutsReadAndWriteItsSequence) {
    Project project = Project::make("p", std::nullopt, std::nullopt, std::nullopt, Time(4, 1),
                                    IDREF<Format>("r1"), Time(3600, 1), TcFormat::ndf, {});
    EXPECT_EQ(project.format(), IDREF<Format>("r1"));
    EXPECT_EQ(project.duration(), Time(4, 1));
    EXPECT_EQ(project.tcStart(), Time(3600, 1));
    EXPECT_EQ(project.tcFormat(), TcFormat::ndf);

    project.setFormat(IDREF<Format>("r2"));
    project.duration() = Time(8, 1);
    project.tcStart().reset();
    project.tcFormat() = TcFormat::df;
    EXPECT_EQ(project.sequenceRef().format, IDREF<Format>("r2"));
    EXPECT_EQ(writeText(project),
              "<project name=\"p\"><sequence duration=\"8s\" format=\"r2\" tcFormat=\"DF\" "
              "audioRate=\"48k\"><spine/></sequence></project>");

    project.tcFormat() = std::nullopt;
    const Project back = readText<Project>(writeText(project));
    EXPECT_EQ(back.tcFormat(), std::nullopt);
    EXPECT_EQ(back.duration(), Time(8, 1));
    EXPECT_EQ(back.format(), IDREF<Format>("r2"));

    test::expectErrors({
        {"no sequence", [] { (void)Project{}.duration(); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"no sequence, format", [] { (void)Project{}.format(); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"no format", [] { (void)Project{.sequence = Sequence{}}.format(); },
         "invalid value of \"IDREF\" because a required attribute was not initialized"},
    });
}

TEST(StoryStructureTest, RequiredChildrenAndAttributes) {
    test::expectErrors({
        {"sequence without format", [] { readText<Sequence>("<sequence><spine/></sequence>"); },
         "unitialized IDREF attribute named \"format\""},
        {"sequence without spine", [] { readText<Sequence>("<sequence format=\"r\"/>"); },
         "minimum children with the name \"spine\" is 1, but actually has 0"},
        {"sequence note after spine",
         [] { readText<Sequence>("<sequence format=\"r\"><spine/><note/></sequence>"); },
         "invalid node '<note/>' because it wasn't expected at index 1 in /sequence"},
        {"unknown audio layout",
         [] { readText<Sequence>("<sequence format=\"r\" audioLayout=\"quad\"><spine/></sequence>"); },
         "invalid attribute named \"audioLayout\" with value of \"quad\": invalid value of \"quad\" because "
         "it is not a "
         "recognised value for Cutlane.Sequence.AudioLayout)"},
        {"writing a sequence without format", [] { writeText(Sequence{.spine = Spine{}}); },
         "invalid attribute named \"format\" with value of <nil>"},
        {"writing a sequence without spine", [] { writeText(Sequence{.format = IDREF<Format>("r")}); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"project without sequence", [] { readText<Project>("<project name=\"p\"/>"); },
         "minimum children with the name \"sequence\" is 1, but actually has 0"},
        {"project with two sequences",
         [] {
             readText<Project>(
                 "<project><sequence format=\"r\"><spine/></sequence><sequence "
                 "format=\"r\"><spine/></sequence></project>");
         },
         "invalid node '<sequence format=\"r\"><spine/></sequence>' because it wasn't expected at index 1 in "
         "/project"},
        {"writing a project without sequence", [] { writeText(Project{.name = "p"}); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"reading a project from a sequence",
         [] { readText<Project>("<sequence format=\"r\"><spine/></sequence>"); },
         "invalid element with name \"sequence\" because it does not match this type: Project"},
        {"a marker in a spine", [] { readText<Spine>("<spine><marker start=\"0s\" value=\"m\"/></spine>"); },
         "invalid node '<marker start=\"0s\" value=\"m\"/>' because it wasn't expected at index 0 in /spine"},
        {"a failing item", [] { readText<Spine>("<spine><gap/></spine>"); },
         "unexpected failure: unitialized Time attribute named \"duration\""},
        {"audition without candidates", [] { readText<Audition>("<audition lane=\"1\"/>"); },
         "minimum children with the name \"[audition item]\" is 1, but actually has 0"},
        {"audition holding a gap", [] { readText<Audition>("<audition><gap duration=\"1s\"/></audition>"); },
         "invalid node '<gap duration=\"1s\"/>' because it wasn't expected at index 0 in /audition"},
        {"writing an audition without its active candidate",
         [] { writeText(Audition{.alternatives = std::vector<AuditionItem>{Box<Title>(title())}}); },
         "invalid value of \"nil\" because a required Element was not initialized"},
    });
}

TEST(StoryStructureTest, AuditionCandidatesInDocumentOrder) {
    const Audition three = readText<Audition>(
        "<audition><asset-clip ref=\"a\" name=\"1\"/><asset-clip ref=\"a\" name=\"2\"/><asset-clip ref=\"a\" "
        "name=\"3\"/></audition>");
    ASSERT_TRUE(three.active);
    EXPECT_EQ(std::get<Box<AssetClip>>(*three.active)->name, "1");
    ASSERT_EQ(three.alternatives->size(), 2u);
    EXPECT_EQ(std::get<Box<AssetClip>>((*three.alternatives)[1])->name, "3");
    EXPECT_EQ(
        writeText(three),
        "<audition><asset-clip ref=\"a\" name=\"1\"/><asset-clip ref=\"a\" name=\"2\"/><asset-clip ref=\"a\" "
        "name=\"3\"/></audition>");
    const Audition one = readText<Audition>("<audition><title ref=\"e\" duration=\"1s\"/></audition>");
    EXPECT_TRUE(one.alternatives->empty());
    EXPECT_EQ(writeText(one), "<audition><title ref=\"e\" duration=\"1s\"/></audition>");
}

TEST(StoryStructureTest, ItemConversionsGoByKind) {
    const ClipItem clipGap = Box<Gap>(gap());
    EXPECT_EQ(AnchorItem::from(clipGap), std::nullopt);
    EXPECT_TRUE(SpineItem::from(clipGap).has_value());
    EXPECT_TRUE(std::holds_alternative<Box<Gap>>(*SpineItem::from(clipGap)));
    const ClipItem clipSpine = Box<Spine>(Spine{.name = "s"});
    ASSERT_TRUE(AnchorItem::from(clipSpine));
    EXPECT_EQ(std::get<Box<Spine>>(*AnchorItem::from(clipSpine))->name, "s");
    EXPECT_EQ(SpineItem::from(clipSpine), std::nullopt);
    const SpineItem spineTransition = Box<Transition>(transition());
    EXPECT_EQ(AnchorItem::from(spineTransition), std::nullopt);
    EXPECT_EQ(ClipItem::from(spineTransition), std::nullopt);
    const SpineItem spineGap = Box<Gap>(gap());
    EXPECT_EQ(AnchorItem::from(spineGap), std::nullopt);
    EXPECT_TRUE(ClipItem::from(spineGap).has_value());
    const AnchorItem anchoredTitle = Box<Title>(title());
    ASSERT_TRUE(SpineItem::from(anchoredTitle));
    EXPECT_TRUE(*SpineItem::from(anchoredTitle) == SpineItem(Box<Title>(title())));
    const AnchorItem anchoredSpine = Box<Spine>(Spine{});
    EXPECT_EQ(SpineItem::from(anchoredSpine), std::nullopt);
    EXPECT_TRUE(ClipItem::from(anchoredSpine).has_value());
}

}  // namespace

namespace {

LiveDrawing drawing() { return LiveDrawing{.duration = Time(1, 1)}; }

TEST(StoryStructureTest, LiveDrawingsExistFrom1_11InEveryItemKind) {
    const Spine spine{.items =
                          std::vector<SpineItem>{Box<AssetClip>(assetClip("a")), Box<LiveDrawing>(drawing()),
                                                 Box<AssetClip>(assetClip("b"))}};
    EXPECT_EQ(writeText(spine, FCPXMLVersion::v1_10),
              "<spine><asset-clip ref=\"env-effect\" name=\"a\" duration=\"2s\"/>"
              "<asset-clip ref=\"env-effect\" name=\"b\" duration=\"2s\"/></spine>");
    EXPECT_EQ(
        writeText(spine, FCPXMLVersion::v1_11),
        "<spine><asset-clip ref=\"env-effect\" name=\"a\" duration=\"2s\"/><live-drawing duration=\"1s\"/>"
        "<asset-clip ref=\"env-effect\" name=\"b\" duration=\"2s\"/></spine>");
    // Reading does not check the version.
    EXPECT_EQ(
        readText<Spine>("<spine><live-drawing duration=\"1s\"/></spine>", FCPXMLVersion::v1_10).items->size(),
        1u);
    for (FCPXMLVersion v : test::versions(AvailabilityRange::from(FCPXMLVersion::v1_11))) {
        EXPECT_EQ(test::dtdErrors(v, {.eventItems = inProject(writeText(spine, v))}), "");
    }

    // An audition's alternatives drop a live drawing; an active live drawing cannot be left out.
    const Audition withAlternative{.active = AuditionItem(Box<Title>(title())),
                                   .alternatives = std::vector<AuditionItem>{Box<LiveDrawing>(drawing())}};
    EXPECT_EQ(writeText(withAlternative, FCPXMLVersion::v1_10),
              "<audition><title ref=\"env-effect\" duration=\"1s\"/></audition>");
    const Audition activeDrawing{.active = AuditionItem(Box<LiveDrawing>(drawing())),
                                 .alternatives = std::vector<AuditionItem>{Box<Title>(title())}};
    EXPECT_EQ(errorOf([&] { writeText(activeDrawing, FCPXMLVersion::v1_10); }),
              "invalid value of \"[audition item]\" because it is not supported in version 1.10");
    EXPECT_EQ(
        writeText(activeDrawing, FCPXMLVersion::v1_11),
        "<audition><live-drawing duration=\"1s\"/><title ref=\"env-effect\" duration=\"1s\"/></audition>");

    // A sync-clip's content likewise.
    const SyncClip sync{.duration = Time(1, 1), .item = SyncClipItem(Box<LiveDrawing>(drawing()))};
    EXPECT_EQ(errorOf([&] { writeText(sync, FCPXMLVersion::v1_10); }),
              "invalid value of \"[sync-clip item]\" because it is not supported in version 1.10");
    EXPECT_EQ(writeText(sync, FCPXMLVersion::v1_11),
              "<sync-clip duration=\"1s\"><live-drawing duration=\"1s\"/></sync-clip>");

    const AnchorItem anchored = Box<LiveDrawing>(drawing());
    EXPECT_EQ(writeText(anchored, FCPXMLVersion::v1_10), "");
    EXPECT_TRUE(SpineItem::from(anchored).has_value());
    EXPECT_TRUE(ClipItem::from(anchored).has_value());
}

}  // namespace
