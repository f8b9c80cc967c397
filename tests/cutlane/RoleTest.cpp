// Audio and video roles (names, subroles, descriptions, attribute texts) and output channels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/OutputChannel.h"
#include "cutlane/model/Role.h"
#include "cutlane/xml/Codec.h"

using namespace cutlane;

namespace {

struct RoleCase {
    std::string id;
    std::string name;
    std::optional<std::string> subrole;
    std::string audioDescription;
    std::string videoDescription;
};

TEST(RoleTest, NameSubroleAndDescriptionFollowTheIdText) {
    const std::vector<RoleCase> cases = {
        {"dialogue", "dialogue", std::nullopt, "Dialogue", "dialogue"},
        {"dialogue.dialogue-1", "dialogue", "dialogue-1", "Dialogue", "dialogue"},
        {"dialogue.dialogue-2", "dialogue", "dialogue-2", "Dialogue (Dialogue-2)", "dialogue (dialogue-2)"},
        {"dialogue.Dialogue-1", "dialogue", "Dialogue-1", "Dialogue", "dialogue (Dialogue-1)"},
        {"music.Score", "music", "Score", "Music (Score)", "music (Score)"},
        {"effects-3", "effects-3", std::nullopt, "Effects-3", "effects-3"},
        {"Interview.Boom", "Interview", "Boom", "Interview (Boom)", "Interview (Boom)"},
        {"a.b.c", "a", std::nullopt, "a", "a"},
        {"music.", "music", "", "Music ()", "music ()"},
        {"Music", "Music", std::nullopt, "Music", "Music"},
        {"", "", std::nullopt, "", ""},
        {"video.video-1", "video", "video-1", "video", "Video"},
        {"video.video-2", "video", "video-2", "video (video-2)", "Video (Video-2)"},
        {"titles-12", "titles-12", std::nullopt, "titles-12", "Titles-12"},
        {"music-", "music-", std::nullopt, "music-", "music-"},
        {"dialogue-2x", "dialogue-2x", std::nullopt, "dialogue-2x", "dialogue-2x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const AudioRole audio(c.id);
        const VideoRole video(c.id);
        EXPECT_EQ(audio.name(), c.name);
        EXPECT_EQ(video.name(), c.name);
        EXPECT_EQ(audio.subrole(), c.subrole);
        EXPECT_EQ(audio.description(), c.audioDescription);
        EXPECT_EQ(video.description(), c.videoDescription);
    }
}

TEST(RoleTest, BuiltInRolesLiteralsEqualityAndHashing) {
    EXPECT_EQ(AudioRole::dialogue().id(), "dialogue");
    EXPECT_EQ(AudioRole::effects().id(), "effects");
    EXPECT_EQ(AudioRole::music().id(), "music");
    EXPECT_EQ(VideoRole::video().id(), "video");
    EXPECT_EQ(VideoRole::titles().id(), "titles");
    const AudioRole literal = "dialogue";
    EXPECT_EQ(literal, AudioRole::dialogue());
    EXPECT_NE(AudioRole("Dialogue"), AudioRole::dialogue());
    EXPECT_EQ(std::hash<AudioRole>{}(literal), std::hash<AudioRole>{}(AudioRole::dialogue()));

    AudioRole role = "music";
    role.setID("music.Score");
    EXPECT_EQ(role.subrole(), "Score");
    EXPECT_EQ(role.nameDescription(), "Music");
    EXPECT_EQ(role.subroleDescription(), "Score");
}

TEST(RoleTest, AttributeTextIsTheIdBothWays) {
    const XMLContext context{FCPXMLVersion::v1_11};
    for (const std::string text : {"Dialogue.X y", "", "a,b", "music.music-2"}) {
        const auto audio = AttributeCodec<AudioRole>::read(text, context);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->id(), text);
        EXPECT_EQ(AttributeCodec<AudioRole>::write(*audio, context), text);
        const auto video = AttributeCodec<VideoRole>::read(text, context);
        ASSERT_TRUE(video);
        EXPECT_EQ(AttributeCodec<VideoRole>::write(*video, context), text);
    }
}

TEST(RoleTest, OutputChannelTextsAreExact) {
    const XMLContext context{FCPXMLVersion::v1_11};
    const std::vector<std::pair<std::string, OutputChannel>> texts = {
        {"L", OutputChannel::left},          {"R", OutputChannel::right},
        {"C", OutputChannel::center},        {"LFE", OutputChannel::lowFrequencyEffects},
        {"Ls", OutputChannel::leftSurround}, {"Rs", OutputChannel::rightSurround},
        {"X", OutputChannel::other},
    };
    for (const auto& [text, channel] : texts) {
        EXPECT_EQ(AttributeCodec<OutputChannel>::read(text, context), channel);
        EXPECT_EQ(AttributeCodec<OutputChannel>::write(channel, context), text);
    }
    EXPECT_EQ(test::errorOf([&] { AttributeCodec<OutputChannel>::read("lfe", context); }),
              "invalid value of \"lfe\" because it is not a recognised value for Cutlane.OutputChannel");
    EXPECT_EQ(AttributeCodec<std::vector<OutputChannel>>::write(
                  {OutputChannel::left, OutputChannel::right, OutputChannel::lowFrequencyEffects}, context),
              "L, R, LFE");
}

}  // namespace
