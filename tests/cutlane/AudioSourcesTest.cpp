// Volume, panner, equalisers and audio filters, the adjustment groups, and the audio channel, role and
// sync sources that hold them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/AudioChannelSource.h"
#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/SyncSource.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

const auto from1_11 = AvailabilityRange::from(FCPXMLVersion::v1_11);

std::string inClip(const std::string& element) { return test::inClip(element); }
std::string inSyncClip(const std::string& element) {
    return test::inClip("<sync-clip duration=\"1s\"><spine/>" + element + "</sync-clip>");
}

std::vector<Param> eqParams() { return {Param{.name = "Gain", .key = "1", .value = "0.5"}}; }

AdjustPanner fullPanner() {
    return AdjustPanner{.mode = AdjustPanner::Mode::music,
                        .amount = -25,
                        .originalDecodedMix = 1,
                        .ambientDirectMix = 2,
                        .surroundWidth = 3,
                        .leftRightMix = 4,
                        .frontBackMix = 5,
                        .lfeBalance = 6,
                        .rotation = 7,
                        .stereoSpread = 8,
                        .attenuateCollapseMix = 9,
                        .centerBalance = 10.5,
                        .params = eqParams()};
}

AdjustAudioEnhanced fullGroup() {
    return AdjustAudioEnhanced{
        .loudness = AdjustLoudness{.amount = 1, .uniformity = 2},
        .noiseReduction = AdjustNoiseReduction{.amount = 30},
        .humReduction = AdjustHumReduction{.frequency = AdjustHumReduction::Frequency::fiftyHz},
        .eq = AdjustAudioEQ(AdjustEQ{.mode = AdjustEQ::Mode::bassBoost, .params = eqParams()}),
        .voiceIsolation = AdjustVoiceIsolation{.amount = 0.5},
        .volume = AdjustVolume{.amount = Decibels{-6}, .params = eqParams()},
        .panner = fullPanner()};
}

FilterAudio fullFilter() {
    return FilterAudio{.ref = IDREF<Effect>("env-effect"),
                       .name = "Channel EQ",
                       .nameOverride = "My EQ",
                       .enabled = false,
                       .presetID = "p1",
                       .data = Data{.key = "effectData", .value = "AAEC"},
                       .params = eqParams()};
}

Mute mute() { return Mute{.start = Time(1, 1), .duration = Time(1, 1)}; }

AudioChannelSource fullChannelSource() {
    return AudioChannelSource{.srcCh = std::vector<std::int64_t>{1, 2},
                              .outCh = std::vector<OutputChannel>{OutputChannel::left, OutputChannel::right},
                              .role = AudioRole("dialogue.dialogue-1"),
                              .start = Time(0, 1),
                              .duration = Time(5, 1),
                              .enabled = false,
                              .active = false,
                              .adjust = fullGroup(),
                              .filterAudio = std::vector<FilterAudio>{fullFilter()},
                              .mutes = std::vector<Mute>{mute()}};
}

AudioRoleSource fullRoleSource() {
    return AudioRoleSource{.role = AudioRole("music.Score"),
                           .start = Time(0, 1),
                           .duration = Time(5, 1),
                           .enabled = false,
                           .active = false,
                           .adjust = fullGroup(),
                           .filterAudio = std::vector<FilterAudio>{fullFilter()},
                           .mutes = std::vector<Mute>{mute()}};
}

// What of a value a version holds: voice isolation from 1.11, the filter's name override from 1.12.
template <class S>
S restrictedSource(S source, FCPXMLVersion v) {
    if (v < FCPXMLVersion::v1_11) source.adjust.voiceIsolation.reset();
    if (v < FCPXMLVersion::v1_12) (*source.filterAudio)[0].nameOverride.reset();
    return source;
}

TEST(AudioSourcesTest, EveryElementRoundTripsAndValidatesInEveryVersion) {
    test::expectEveryVersion(AdjustVolume{.amount = Decibels{-6.5}, .params = eqParams()}, test::everyVersion,
                             test::inChannelSource);
    test::expectEveryVersion(fullPanner(), test::everyVersion, test::inChannelSource);
    test::expectEveryVersion(AdjustEQ{.mode = AdjustEQ::Mode::voiceEnhance, .params = eqParams()},
                             test::everyVersion, test::inChannelSource);
    test::expectEveryVersion(AdjustMatchEQ{.data = Data{.value = "AAEC"}}, test::everyVersion,
                             test::inChannelSource);
    test::expectEveryVersion(AdjustAudioEQ(AdjustMatchEQ{.data = Data{.key = "k", .value = "x"}}),
                             test::everyVersion, test::inChannelSource);
    for (FCPXMLVersion v : test::versions()) {
        SCOPED_TRACE(test::versionText(v));
        for (const auto& [written, expected] :
             {std::pair(writeText(fullChannelSource(), v), restrictedSource(fullChannelSource(), v))}) {
            const auto back = readText<AudioChannelSource>(written, v);
            EXPECT_TRUE(back == expected) << written;
            EXPECT_EQ(writeText(back, v), written);
            EXPECT_EQ(test::dtdErrors(v, {.eventItems = inClip(written)}), "");
        }
        const std::string role = writeText(fullRoleSource(), v);
        const auto roleBack = readText<AudioRoleSource>(role, v);
        EXPECT_TRUE(roleBack == restrictedSource(fullRoleSource(), v)) << role;
        EXPECT_EQ(writeText(roleBack, v), role);
        const SyncSource sync{.sourceID = SyncSource::SourceID::connected,
                              .audioRoleSources = std::vector<AudioRoleSource>{fullRoleSource()}};
        const std::string syncText = writeText(sync, v);
        EXPECT_EQ(writeText(readText<SyncSource>(syncText, v), v), syncText);
        EXPECT_EQ(test::dtdErrors(v, {.eventItems = inSyncClip(syncText)}), "");
        const std::string filter = writeText(fullFilter(), v);
        EXPECT_EQ(filter.find("nameOverride") != std::string::npos, v >= FCPXMLVersion::v1_12);
        EXPECT_EQ(test::dtdErrors(v, {.eventItems = inClip(filter)}), "");
    }
}

TEST(AudioSourcesTest, GroupMembersAreWrittenInTheirOwnOrder) {
    AudioChannelSource source{.srcCh = std::vector<std::int64_t>{1}};
    source.adjust.volume = AdjustVolume{.amount = Decibels{3}};
    source.adjust.loudness = AdjustLoudness{.amount = 1, .uniformity = 0};
    EXPECT_EQ(writeText(source),
              "<audio-channel-source srcCh=\"1\"><adjust-loudness amount=\"1\" uniformity=\"0\"/>"
              "<adjust-volume amount=\"3dB\"/></audio-channel-source>");
    AdjustAudioEnhanced group;
    group.panner = AdjustPanner{};
    group.voiceIsolation = AdjustVoiceIsolation{.amount = 1};
    source.adjust = group;
    EXPECT_EQ(writeText(source, FCPXMLVersion::v1_11),
              "<audio-channel-source srcCh=\"1\"><adjust-voiceIsolation amount=\"1\"/><adjust-panner/>"
              "</audio-channel-source>");
    EXPECT_EQ(writeText(source, FCPXMLVersion::v1_10),
              "<audio-channel-source srcCh=\"1\"><adjust-panner/></audio-channel-source>");
    EXPECT_EQ(
        writeText(AudioChannelSource{.srcCh = std::vector<std::int64_t>{1}, .enabled = true, .active = true}),
        "<audio-channel-source srcCh=\"1\"/>");
}

TEST(AudioSourcesTest, ChannelListsAndLookUp) {
    const std::vector<std::pair<std::string, std::vector<std::int64_t>>> lists = {
        {"1,2", {1, 2}}, {" 1 , 2 ", {1, 2}}, {"1,,2", {1, 2}}, {"-3, +4", {-3, 4}}};
    for (const auto& [text, channels] : lists) {
        EXPECT_EQ(readText<AudioChannelSource>("<audio-channel-source srcCh=\"" + text + "\"/>").srcCh,
                  channels)
            << text;
    }
    const auto source = readText<AudioChannelSource>("<audio-channel-source srcCh=\"3\" outCh=\"L, LFE\"/>");
    EXPECT_EQ(source.outCh,
              (std::vector<OutputChannel>{OutputChannel::left, OutputChannel::lowFrequencyEffects}));
    const std::vector<AudioChannelSource> sources = {
        AudioChannelSource{.srcCh = std::vector<std::int64_t>{1, 2}},
        AudioChannelSource{.srcCh = std::vector<std::int64_t>{3, 4}},
        AudioChannelSource{.srcCh = std::vector<std::int64_t>{3}}};
    EXPECT_EQ(find(sources, 3), &sources[1]);
    EXPECT_EQ(find(sources, 5), nullptr);
}

TEST(AudioSourcesTest, VolumeAndPannerTexts) {
    EXPECT_EQ(writeText(AdjustVolume{.amount = Decibels{0}}), "<adjust-volume/>");
    EXPECT_EQ(writeText(AdjustVolume{.amount = Decibels{-0.0}}), "<adjust-volume/>");
    EXPECT_EQ(readText<AdjustVolume>("<adjust-volume/>").effectiveAmount(), Decibels{0});
    EXPECT_EQ(writeText(readText<AdjustVolume>("<adjust-volume amount=\"-6dB\"/>")),
              "<adjust-volume amount=\"-6dB\"/>");
    EXPECT_EQ(writeText(AdjustPanner{}), "<adjust-panner/>");
    EXPECT_EQ(writeText(AdjustPanner{.amount = 0}), "<adjust-panner amount=\"0\"/>");
    EXPECT_EQ(writeText(AdjustPanner{.mode = AdjustPanner::Mode::music}),
              "<adjust-panner mode=\"4 (Music)\"/>");
    EXPECT_EQ(writeText(AdjustPanner{.mode = AdjustPanner::Mode::default_}),
              "<adjust-panner mode=\"0 (Default)\"/>");
    for (const std::string text : {"4", "4 (Music)", "04 (Music)", "4 (Dialogue)", "4 (a (b)"}) {
        EXPECT_EQ(readText<AdjustPanner>("<adjust-panner mode=\"" + text + "\"/>").mode,
                  AdjustPanner::Mode::music)
            << text;
    }
    EXPECT_EQ(readText<AdjustPanner>("<adjust-panner mode=\"10 (x)\"/>").mode,
              AdjustPanner::Mode::rightSurroundToLeftFront);
    const auto panner = readText<AdjustPanner>("<adjust-panner LFE_balance=\"-1.5\" stereo_spread=\"2\"/>");
    EXPECT_EQ(panner.lfeBalance, -1.5);
    EXPECT_EQ(writeText(panner), "<adjust-panner LFE_balance=\"-1.5\" stereo_spread=\"2\"/>");
    EXPECT_EQ(AdjustPanner::text(AdjustPanner::Mode::leftSurroundToRightFront),
              "9 (Left Surround to Right Front)");
}

TEST(AudioSourcesTest, VoiceIsolationAfterThePannerIn1_11MovesIntoTheGroup) {
    const std::string after =
        "<audio-role-source role=\"dialogue\"><adjust-EQ mode=\"flat\"/><adjust-panner/>"
        "<adjust-voiceIsolation amount=\"0.5\"/></audio-role-source>";
    const auto source = readText<AudioRoleSource>(after, FCPXMLVersion::v1_11);
    ASSERT_TRUE(source.adjust.voiceIsolation);
    EXPECT_EQ(source.adjust.voiceIsolation->amount, 0.5);
    EXPECT_FALSE(source.voiceIsolationAfterPanner);
    const std::string inGroupPlace =
        "<audio-role-source role=\"dialogue\"><adjust-EQ mode=\"flat\"/><adjust-voiceIsolation "
        "amount=\"0.5\"/>"
        "<adjust-panner/></audio-role-source>";
    EXPECT_EQ(writeText(source, FCPXMLVersion::v1_11), inGroupPlace);
    EXPECT_EQ(writeText(source, FCPXMLVersion::v1_12), inGroupPlace);
    EXPECT_EQ(readText<AudioRoleSource>(inGroupPlace, FCPXMLVersion::v1_11), source);
    // Two voice isolations: both are read (the values differ from one with only the first), and the
    // second is not written, since no DTD has a place for it.
    const auto both = readText<AudioRoleSource>(
        "<audio-role-source role=\"r\"><adjust-voiceIsolation amount=\"1\"/><adjust-panner/>"
        "<adjust-voiceIsolation amount=\"2\"/></audio-role-source>",
        FCPXMLVersion::v1_11);
    EXPECT_EQ(both.adjust.voiceIsolation->amount, 1);
    EXPECT_EQ(both.voiceIsolationAfterPanner->amount, 2);
    EXPECT_FALSE(both ==
                 readText<AudioRoleSource>(
                     "<audio-role-source role=\"r\"><adjust-voiceIsolation amount=\"1\"/><adjust-panner/>"
                     "</audio-role-source>",
                     FCPXMLVersion::v1_11));
    EXPECT_EQ(writeText(both, FCPXMLVersion::v1_11),
              "<audio-role-source role=\"r\"><adjust-voiceIsolation "
              "amount=\"1\"/><adjust-panner/></audio-role-source>");
    EXPECT_EQ(
        errorOf([&] { readText<AudioRoleSource>(after, FCPXMLVersion::v1_12); }),
        "invalid node '<adjust-voiceIsolation amount=\"0.5\"/>' because it wasn't expected at index 2 in "
        "/audio-role-source");
}

TEST(AudioSourcesTest, Errors) {
    test::expectErrors({
        {"volume with a blank", [] { readText<AdjustVolume>("<adjust-volume amount=\"-6 dB\"/>"); },
         "invalid attribute named \"amount\" with value of \"-6 dB\": invalid value of \"-6 dB\" because it "
         "is not a "
         "level in decibels (a number followed by \"dB\"))"},
        {"volume without unit", [] { readText<AdjustVolume>("<adjust-volume amount=\"-6\"/>"); },
         "invalid attribute named \"amount\" with value of \"-6\": invalid value of \"-6\" because it is not "
         "a level "
         "in decibels (a number followed by \"dB\"))"},
        {"panner mode without blank", [] { readText<AdjustPanner>("<adjust-panner mode=\"4(Music)\"/>"); },
         "invalid attribute named \"mode\" with value of \"4(Music)\": invalid value of \"4(Music)\" because "
         "it is not "
         "a panner mode (a number from 0 to 10, optionally followed by its name in parentheses))"},
        {"panner mode out of range", [] { readText<AdjustPanner>("<adjust-panner mode=\"11 (Other)\"/>"); },
         "invalid attribute named \"mode\" with value of \"11 (Other)\": invalid value of \"11 (Other)\" "
         "because it "
         "is not a panner mode (a number from 0 to 10, optionally followed by its name in parentheses))"},
        {"panner mode by name", [] { readText<AdjustPanner>("<adjust-panner mode=\"music\"/>"); },
         "invalid attribute named \"mode\" with value of \"music\": invalid value of \"music\" because it is "
         "not a "
         "panner mode (a number from 0 to 10, optionally followed by its name in parentheses))"},
        {"empty mode name", [] { readText<AdjustPanner>("<adjust-panner mode=\"4 ()\"/>"); },
         "invalid attribute named \"mode\" with value of \"4 ()\": invalid value of \"4 ()\" because it is "
         "not a "
         "panner mode (a number from 0 to 10, optionally followed by its name in parentheses))"},
        {"unknown EQ mode", [] { readText<AdjustEQ>("<adjust-EQ mode=\"Bass_Boost\"/>"); },
         "invalid attribute named \"mode\" with value of \"Bass_Boost\": invalid value of \"Bass_Boost\" "
         "because it is "
         "not a recognised value for Cutlane.AdjustEQ.Mode)"},
        {"EQ without mode", [] { readText<AdjustEQ>("<adjust-EQ/>"); },
         "unitialized AdjustEQ.Mode attribute named \"mode\""},
        {"match EQ without data", [] { readText<AdjustMatchEQ>("<adjust-matchEQ/>"); },
         "minimum children with the name \"data\" is 1, but actually has 0"},
        {"writing a match EQ without data", [] { writeText(AdjustMatchEQ{}); },
         "invalid value of \"nil\" because a required Element was not initialized"},
        {"filter without ref", [] { readText<FilterAudio>("<filter-audio name=\"x\"/>"); },
         "unitialized IDREF attribute named \"ref\""},
        {"an unknown equaliser", [] { readText<AdjustAudioEQ>("<adjust-volume/>"); },
         "element with name \"adjust-volume\" must match one of [\"AdjustEQ\", \"AdjustMatchEQ\"]"},
        {"channel source without channels",
         [] { readText<AudioChannelSource>("<audio-channel-source role=\"x\"/>"); },
         "unitialized Value attribute named \"srcCh\""},
        {"writing a channel source with no channels",
         [] { writeText(AudioChannelSource{.srcCh = std::vector<std::int64_t>{}}); },
         "invalid attribute named \"srcCh\" with value of <nil>"},
        {"no channel", [] { readText<AudioChannelSource>("<audio-channel-source srcCh=\",\"/>"); },
         "invalid attribute named \"srcCh\" with value of \",\""},
        {"a blank channel", [] { readText<AudioChannelSource>("<audio-channel-source srcCh=\"1, ,2\"/>"); },
         "invalid attribute named \"srcCh\" with value of \"1, ,2\": invalid value for Cutlane.Int "
         "attribute: )"},
        {"an unknown output channel",
         [] { readText<AudioChannelSource>("<audio-channel-source srcCh=\"1\" outCh=\"lfe\"/>"); },
         "invalid attribute named \"outCh\" with value of \"lfe\": invalid value of \"lfe\" because it is "
         "not a "
         "recognised value for Cutlane.OutputChannel)"},
        {"role source without role", [] { readText<AudioRoleSource>("<audio-role-source/>"); },
         "unitialized AudioRole attribute named \"role\""},
        {"sync source in other case", [] { readText<SyncSource>("<sync-source sourceID=\"Storyline\"/>"); },
         "invalid attribute named \"sourceID\" with value of \"Storyline\": invalid value of \"Storyline\" "
         "because it "
         "is not a recognised value for Cutlane.SyncSource.SourceID)"},
        {"sync source without id", [] { readText<SyncSource>("<sync-source/>"); },
         "unitialized SyncSource.SourceID attribute named \"sourceID\""},
        {"filters after mutes",
         [] {
             readText<AudioChannelSource>(
                 "<audio-channel-source srcCh=\"1\"><mute/><filter-audio ref=\"e\"/></audio-channel-source>");
         },
         "invalid node '<filter-audio ref=\"e\"/>' because it wasn't expected at index 1 in "
         "/audio-channel-source"},
    });
}

}  // namespace
