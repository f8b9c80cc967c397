// Synchronised clips and multicam clips with their sources.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Caption.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/Multicam.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/SyncClipItem.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

const DateTime clipModDate = *DateTime::parse("2024-03-01 10:20:30 +0100");
const ConformRate clipRate{.scaleEnabled = false, .srcFrameRate = FrameRate::fps25};
const TimeMap clipTimeMap{.points = std::vector<Timept>{Timept{.time = Time(0, 1), .value = Time(0, 1)}}};

AssetClip connected() {
    return AssetClip{.ref = IDREF<Asset>("env-effect"), .lane = 1, .duration = Time(1, 1)};
}
Caption caption() {
    return Caption{.lane = 2, .duration = Time(1, 1), .text = std::vector<Text>{Text::of("hi")}};
}
std::vector<MarkerItem> clipMarkers() {
    return {Marker{.start = Time(0, 1), .value = "m"}, Keyword{.value = "k"}};
}
FilterAudio filterAudio() { return FilterAudio{.ref = IDREF<Effect>("env-effect")}; }
FilterVideoItem filterVideo() { return FilterVideo{.ref = IDREF<Effect>("env-effect")}; }
AudioRoleSource roleSource() {
    return AudioRoleSource{.role = AudioRole("dialogue"),
                           .adjust = AdjustAudioEnhanced{.volume = AdjustVolume{.amount = Decibels{-3}}}};
}
Metadata clipMetadata() {
    return Metadata{.items = std::vector<MetadataItem>{MetadataItem::make("k", std::nullopt)}};
}

SyncClip fullSyncClip() {
    AdjustAudioVideo adjust;
    adjust.transform = AdjustTransform{.rotation = 45};
    adjust.transform360 = AdjustTransform360{.coordinates = CoordinateType::spherical};
    return SyncClip{
        .lane = 1,
        .offset = Time(1, 1),
        .name = "Sync",
        .start = Time(3600, 1),
        .duration = Time(10, 1),
        .enabled = false,
        .format = IDREF<Format>("env-format"),
        .audioStart = Time(3601, 1),
        .audioDuration = Time(9, 1),
        .tcStart = Time(3600, 1),
        .tcFormat = TcFormat::df,
        .modDate = clipModDate,
        .note = Note("n"),
        .conformRate = clipRate,
        .timeMap = clipTimeMap,
        .adjust = adjust,
        .item = SyncClipItem(
            Box<Spine>(Spine{.items = std::vector<SpineItem>{Box<Gap>(Gap{.duration = Time(10, 1)})}})),
        .anchored = std::vector<AnchorItem>{Box<AssetClip>(connected()), Box<Caption>(caption())},
        .markers = clipMarkers(),
        .syncSources = std::vector<SyncSource>{SyncSource{.sourceID = SyncSource::SourceID::storyline,
                                                          .audioRoleSources =
                                                              std::vector<AudioRoleSource>{roleSource()}},
                                               SyncSource{.sourceID = SyncSource::SourceID::connected}},
        .filterVideo = std::vector<FilterVideoItem>{filterVideo()},
        .filterAudio = std::vector<FilterAudio>{filterAudio()},
        .metadata = clipMetadata()};
}

MCClip fullMCClip() {
    MCSource source{.angleID = "A1",
                    .srcEnable = MCSource::SrcEnable::video,
                    .audioRoleSources = std::vector<AudioRoleSource>{roleSource()},
                    .filterVideo = std::vector<FilterVideoItem>{filterVideo()}};
    source.adjust.transform = AdjustTransform{.rotation = 90};
    source.adjust.transform360 = AdjustTransform360{.coordinates = CoordinateType::cartesian};
    return MCClip{
        .ref = IDREF<Media>("env-media"),
        .lane = -1,
        .offset = Time(2, 1),
        .name = "Multicam",
        .start = Time(0, 1),
        .duration = Time(8, 1),
        .enabled = false,
        .srcEnable = MCClip::SrcEnable::audio,
        .audioStart = Time(1, 1),
        .audioDuration = Time(7, 1),
        .modDate = clipModDate,
        .note = Note("n"),
        .conformRate = clipRate,
        .timeMap = clipTimeMap,
        .adjust =
            AdjustAudio{.volume = AdjustVolume{.amount = Decibels{2}}, .panner = AdjustPanner{.amount = 10}},
        .sources =
            std::vector<MCSource>{source, MCSource{.angleID = "A2", .srcEnable = MCSource::SrcEnable::none}},
        .anchored = std::vector<AnchorItem>{Box<AssetClip>(connected()), Box<Caption>(caption())},
        .markers = clipMarkers(),
        .filterAudio = std::vector<FilterAudio>{filterAudio()},
        .metadata = clipMetadata()};
}

// What of the clips a version holds: the 360° transform from 1.7, captions from 1.8.
template <class C>
void restrictAnchored(C& clip, FCPXMLVersion v) {
    if (v < FCPXMLVersion::v1_8) clip.anchored->pop_back();
}
SyncClip restrictedClip(SyncClip clip, FCPXMLVersion v) {
    if (v < FCPXMLVersion::v1_7) clip.adjust.transform360.reset();
    restrictAnchored(clip, v);
    return clip;
}
MCClip restrictedClip(MCClip clip, FCPXMLVersion v) {
    if (v < FCPXMLVersion::v1_7) (*clip.sources)[0].adjust.transform360.reset();
    restrictAnchored(clip, v);
    return clip;
}

template <class C>
void expectRoundTripsAndValidity(const C& full) {
    for (FCPXMLVersion v : test::versions()) {
        SCOPED_TRACE(test::versionText(v));
        const std::string text = writeText(full, v);
        const C expected = restrictedClip(full, v);
        const C back = readText<C>(text, v);
        EXPECT_TRUE(back == expected) << text;
        EXPECT_EQ(std::hash<C>{}(back), std::hash<C>{}(expected));
        EXPECT_EQ(writeText(back, v), text);
        EXPECT_EQ(test::dtdErrors(v, {.eventItems = test::inClip(text)}), "");
    }
}

TEST(ContainerClipsTest, EveryElementRoundTripsAndValidatesInEveryVersion) {
    expectRoundTripsAndValidity(fullSyncClip());
    expectRoundTripsAndValidity(fullMCClip());
}

TEST(ContainerClipsTest, SyncClipContentAndDefaults) {
    const SyncClip minimal{.duration = Time(1, 1),
                           .item = SyncClipItem(Box<Gap>(Gap{.duration = Time(1, 1)}))};
    EXPECT_EQ(writeText(minimal), "<sync-clip duration=\"1s\"><gap duration=\"1s\"/></sync-clip>");
    EXPECT_EQ(writeText(SyncClip{.lane = 0,
                                 .duration = Time(1, 1),
                                 .enabled = false,
                                 .tcFormat = TcFormat::df,
                                 .item = minimal.item}),
              "<sync-clip lane=\"0\" duration=\"1s\" enabled=\"0\" tcFormat=\"DF\"><gap "
              "duration=\"1s\"/></sync-clip>");
    const SyncClip read = readText<SyncClip>(
        "<sync-clip duration=\"1s\"><spine/><asset-clip ref=\"a\" lane=\"1\"/></sync-clip>");
    EXPECT_TRUE(read.effectiveEnabled());
    EXPECT_TRUE(std::holds_alternative<Box<Spine>>(*read.item));
    ASSERT_EQ(read.anchored->size(), 1u);
    EXPECT_EQ(
        writeText(SyncClip{
            .duration = Time(1, 1),
            .item = minimal.item,
            .syncSources = std::vector<SyncSource>{SyncSource{.sourceID = SyncSource::SourceID::storyline},
                                                   SyncSource{.sourceID = SyncSource::SourceID::connected}},
            .filterAudio = std::vector<FilterAudio>{FilterAudio{.ref = IDREF<Effect>("e")}}}),
        "<sync-clip duration=\"1s\"><gap duration=\"1s\"/><sync-source sourceID=\"storyline\"/>"
        "<sync-source sourceID=\"connected\"/><filter-audio ref=\"e\"/></sync-clip>");
}

TEST(ContainerClipsTest, MulticamSources) {
    EXPECT_EQ(writeText(MCClip{.ref = IDREF<Media>("m"), .duration = Time(1, 1)}),
              "<mc-clip ref=\"m\" duration=\"1s\"/>");
    EXPECT_EQ(writeText(MCClip{
                  .ref = IDREF<Media>("m"), .duration = Time(1, 1), .srcEnable = MCClip::SrcEnable::all}),
              "<mc-clip ref=\"m\" duration=\"1s\"/>");
    EXPECT_EQ(writeText(MCClip{.ref = IDREF<Media>("m"),
                               .duration = Time(1, 1),
                               .enabled = false,
                               .srcEnable = MCClip::SrcEnable::audio}),
              "<mc-clip ref=\"m\" duration=\"1s\" enabled=\"0\" srcEnable=\"audio\"/>");
    const MCClip read = readText<MCClip>("<mc-clip ref=\"m\" duration=\"1s\"/>");
    EXPECT_TRUE(read.effectiveEnabled());
    EXPECT_EQ(read.effectiveSrcEnable(), MCClip::SrcEnable::all);
    EXPECT_TRUE(read.audioSources().empty());
    EXPECT_EQ(read.videoSource(), std::nullopt);
    // A new angle source says "all"; one read without srcEnable means all too (the DTDs' default).
    EXPECT_EQ(writeText(MCSource{.angleID = "a"}), "<mc-source angleID=\"a\" srcEnable=\"all\"/>");
    EXPECT_EQ(readText<MCSource>("<mc-source angleID=\"a\"/>").effectiveSrcEnable(),
              MCSource::SrcEnable::all);
    EXPECT_EQ(writeText(readText<MCSource>("<mc-source angleID=\"a\" srcEnable=\"none\"/>")),
              "<mc-source angleID=\"a\" srcEnable=\"none\"/>");

    auto source = [](const std::string& id, MCSource::SrcEnable s) {
        return MCSource{.angleID = id, .srcEnable = s};
    };
    using S = MCSource::SrcEnable;
    MCClip clip{.sources = std::vector<MCSource>{source("v", S::video), source("a", S::audio),
                                                 source("all", S::all), source("none", S::none)}};
    std::vector<std::string> audio;
    for (const auto& s : clip.audioSources()) audio.push_back(*s.angleID);
    EXPECT_EQ(audio, (std::vector<std::string>{"a", "all"}));
    EXPECT_EQ(clip.videoSource()->angleID, "v");
    clip.sources = std::vector<MCSource>{source("a", S::audio), source("all", S::all), source("v", S::video)};
    EXPECT_EQ(clip.videoSource()->angleID, "all");
}

TEST(ContainerClipsTest, Errors) {
    test::expectErrors({
        {"sync-clip without duration", [] { readText<SyncClip>("<sync-clip><spine/></sync-clip>"); },
         "unitialized Time attribute named \"duration\""},
        {"sync-clip without content", [] { readText<SyncClip>("<sync-clip duration=\"1s\"/>"); },
         "minimum children with the name \"[sync-clip item]\" is 1, but actually has 0"},
        {"a transition as content",
         [] { readText<SyncClip>("<sync-clip duration=\"1s\"><transition duration=\"1s\"/></sync-clip>"); },
         "invalid node '<transition duration=\"1s\"/>' because it wasn't expected at index 0 in /sync-clip"},
        {"a gap after the content",
         [] {
             readText<SyncClip>(
                 "<sync-clip duration=\"1s\"><asset-clip ref=\"a\"/><gap duration=\"1s\"/></sync-clip>");
         },
         "invalid node '<gap duration=\"1s\"/>' because it wasn't expected at index 1 in /sync-clip"},
        {"writing a sync-clip without content", [] { writeText(SyncClip{.duration = Time(1, 1)}); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"mc-clip without ref", [] { readText<MCClip>("<mc-clip duration=\"1s\"/>"); },
         "unitialized IDREF attribute named \"ref\""},
        {"mc-clip with none",
         [] { readText<MCClip>("<mc-clip ref=\"m\" duration=\"1s\" srcEnable=\"none\"/>"); },
         "invalid attribute named \"srcEnable\" with value of \"none\": invalid value of \"none\" because it "
         "is not a "
         "recognised value for Cutlane.MCClip.SrcEnable)"},
        {"mc-source without angle", [] { readText<MCSource>("<mc-source srcEnable=\"all\"/>"); },
         "unitialized String attribute named \"angleID\""},
        {"writing an mc-clip without duration", [] { writeText(MCClip{.ref = IDREF<Media>("m")}); },
         "invalid attribute named \"duration\" with value of <nil>"},
        {"writing an mc-source without angle", [] { writeText(MCSource{}); },
         "invalid attribute named \"angleID\" with value of <nil>"},
    });
}

}  // namespace
