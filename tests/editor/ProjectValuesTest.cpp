#include "core/editor/AudioTrack.h"
#include "core/editor/ProjectSettings.h"
#include "core/editor/VideoClip.h"
#include "core/editor/VideoEffect.h"
#include "core/support/Json.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

std::string compact(const json::Value& value) {
    return json::write(value, {.prettyPrinted = false, .sortedKeys = true});
}

TEST(VideoEffectTest, EachCaseIsOneKeyHoldingItsPayload) {
    struct Case {
        VideoEffect effect;
        const char* json;
    };
    const Case cases[] = {
        {VideoEffect::roundedCorners(12), R"({"roundedCorners":{"radius":12}})"},
        {VideoEffect::blur(4.5), R"({"blur":{"radius":4.5}})"},
        {VideoEffect::dropShadow({{0, 0, 0, 1}, {0, 4}, 20, 0.3}),
         R"({"dropShadow":{"_0":{"blur":20,"color":{"alpha":1,"blue":0,"green":0,"red":0},"offset":[0,4],"opacity":0.3}}})"},
        {VideoEffect::motionBlur({0.5, 8}), R"({"motionBlur":{"_0":{"samples":8,"strength":0.5}}})"},
        {VideoEffect::colorCorrection({0.1, 1.1, -0.2, 5000}),
         R"({"colorCorrection":{"_0":{"brightness":0.1,"contrast":1.1,"saturation":-0.2,"temperature":5000}}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact(json::toJson(c.effect)), c.json);
        EXPECT_EQ(json::asVideoEffect(json::parse(c.json), "effects[0]"), c.effect) << c.json;
    }
}

TEST(VideoEffectTest, ReadingCountsOnlyCaseKeys) {
    EXPECT_EQ(json::asVideoEffect(json::parse(R"({"blur":{"radius":2},"glow":{"radius":9}})"), "e"),
              VideoEffect::blur(2));
    EXPECT_EQ(json::asVideoEffect(json::parse(R"({"roundedCorners":{"radius":3,"extra":1}})"), "e"),
              VideoEffect::roundedCorners(3));
    for (const char* bad :
         {R"({})", R"({"glow":{"radius":9}})", R"({"blur":{"radius":2},"roundedCorners":{"radius":3}})",
          R"({"blur":{}})", R"({"dropShadow":{"radius":2}})",
          R"({"motionBlur":{"_0":{"samples":1.5,"strength":1}}})", R"([])"}) {
        EXPECT_THROW(json::asVideoEffect(json::parse(bad), "e"), json::DecodingError) << bad;
    }
    try {
        json::asVideoEffect(json::parse(R"({"blur":{"radius":2},"roundedCorners":{"radius":3}})"),
                            "clips[0].effects[1]");
        FAIL();
    } catch (const json::DecodingError& error) {
        EXPECT_STREQ(error.what(), "clips[0].effects[1]: Invalid number of keys found, expected one.");
    }
}

TEST(VideoClipTest, KindsAreStoredByTheirExactRawTexts) {
    const std::pair<VideoClip::TrackType, const char*> video[] = {
        {VideoClip::TrackType::screen, "screen"},
        {VideoClip::TrackType::webcam, "webcam"},
        {VideoClip::TrackType::imported, "imported"}};
    for (auto [type, text] : video) {
        EXPECT_EQ(rawValue(type), text);
        EXPECT_EQ(videoClipTrackTypeFromRawValue(text), type);
    }
    const std::pair<AudioTrack::TrackType, const char*> audio[] = {
        {AudioTrack::TrackType::systemAudio, "systemAudio"},
        {AudioTrack::TrackType::microphone, "microphone"},
        {AudioTrack::TrackType::imported, "imported"}};
    for (auto [type, text] : audio) {
        EXPECT_EQ(rawValue(type), text);
        EXPECT_EQ(audioTrackTypeFromRawValue(text), type);
    }
    for (const char* text : {"Screen", "SCREEN", "camera", "", "system_audio", "Microphone"}) {
        EXPECT_FALSE(videoClipTrackTypeFromRawValue(text).has_value()) << text;
        EXPECT_FALSE(audioTrackTypeFromRawValue(text).has_value()) << text;
    }
}

TEST(VideoClipTest, SystemMadeClipHasIdentityTransformAndNoExtras) {
    const VideoClip clip =
        VideoClip::screenRecording("Screen Recording", Url::fromFilePath("/tmp/r/screen.mov"), 7.5);
    EXPECT_EQ(clip.startTime, 0);
    EXPECT_EQ(clip.inPoint, 0);
    EXPECT_EQ(clip.outPoint, 7.5);
    EXPECT_EQ(clip.duration, 7.5);
    EXPECT_EQ(clip.type, VideoClip::TrackType::screen);
    EXPECT_EQ(clip.opacity, 1);
    EXPECT_EQ(clip.transform, ClipTransform::identity());
    EXPECT_FALSE(clip.cursorMetadataURL.has_value());
    EXPECT_NE(clip.id, VideoClip::screenRecording("Screen Recording", std::nullopt, 7.5).id);

    const json::Value value = json::toJson(clip);
    EXPECT_EQ(compact(value["transform"]),
              R"({"anchor":[0.5,0.5],"position":[0,0],"rotation":0,"scale":[1,1]})");
    EXPECT_EQ(compact(value["effects"]), "[]");
    EXPECT_FALSE(value.contains("cursorMetadataURL"));
    EXPECT_EQ(json::asVideoClip(value, "clips[0]"), clip);
}

TEST(AudioTrackTest, KeepsIdentityVolumeAndMuteAcrossAWrite) {
    AudioTrack track;
    track.name = "System";
    track.volume = 0.35;
    track.isMuted = true;
    track.type = AudioTrack::TrackType::systemAudio;
    const json::Value value = json::toJson(track);
    EXPECT_FALSE(value.contains("sourceURL"));
    EXPECT_EQ(json::asAudioTrack(json::parse(json::write(value)), "audioTracks[0]"), track);

    json::Value wrong = value;
    wrong["isMuted"] = 1;
    EXPECT_THROW(json::asAudioTrack(wrong, "audioTracks[0]"), json::DecodingError);
}

TEST(ProjectSettingsTest, SmoothingIsReadByItsDisplayText) {
    json::Value value = json::toJson(ProjectSettings{});
    value["cursorSmoothing"] = "Very Smooth";
    EXPECT_EQ(json::asProjectSettings(value, "settings").cursorSmoothing, CursorSmoothingLevel::verySmooth);
    value["cursorSmoothing"] = "verySmooth";
    EXPECT_THROW(json::asProjectSettings(value, "settings"), json::DecodingError);
}

TEST(ProjectSettingsTest, EverySettingIsRequired) {
    const json::Value good = json::toJson(ProjectSettings{});
    ASSERT_EQ(good.size(), 17u);
    for (auto it = good.begin(); it != good.end(); ++it) {
        json::Value broken = good;
        broken.erase(it.key());
        EXPECT_THROW(json::asProjectSettings(broken, "settings"), json::DecodingError) << it.key();
    }
}

}  // namespace
}  // namespace vistrel
