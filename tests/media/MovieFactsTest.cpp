#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "media/TestMedia.h"

using namespace vistrel;
namespace fx = vistrel::test::media;

TEST(MovieFacts, ReportsSizeRateDurationAndEveryAudioTrack) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.fps = 30;
    spec.seconds = 1.0;
    fx::ToneSpec first, second;
    first.amplitude = second.amplitude = 0.3;
    second.frequency = 660;
    second.startTime = second.duration = 0.5;
    second.sampleRate = 44100;
    second.channels = 1;
    second.codec = "pcm_s16le";
    spec.audio = {first, second};
    fx::makeMovie(dir / "screen.mov", spec);

    media::MovieFacts facts = media::probeMovie(dir / "screen.mov");
    ASSERT_TRUE(facts.hasVideo());
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 180);
    EXPECT_DOUBLE_EQ(facts.frameRate, 30.0);
    EXPECT_EQ(facts.video->codec, "h264");
    EXPECT_EQ(facts.video->frameCount, 30);
    EXPECT_EQ(facts.video->colorMatrix, 1);
    EXPECT_NEAR(facts.duration, 1.0, 0.05);
    ASSERT_EQ(facts.audioTrackCount(), 2u);
    EXPECT_EQ(facts.audio[0].sampleRate, 48000);
    EXPECT_EQ(facts.audio[0].channels, 2);
    EXPECT_EQ(facts.audio[1].codec, "pcm_s16le");
    EXPECT_EQ(facts.audio[1].channels, 1);
    EXPECT_NEAR(facts.audio[1].startTime, 0.5, 0.01);
}

TEST(MovieFacts, AudioOnlyFileHasNoVideo) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.video = false;
    spec.seconds = 0.5;
    spec.audio = {fx::ToneSpec{}};
    fx::makeMovie(dir / "tone.m4a", spec);
    media::MovieFacts facts = media::probeMovie(dir / "tone.m4a");
    EXPECT_FALSE(facts.hasVideo());
    EXPECT_EQ(facts.width, 0);
    EXPECT_EQ(facts.audioTrackCount(), 1u);
    EXPECT_NEAR(facts.duration, 0.5, 0.05);
}

TEST(MovieFacts, MissingOrBrokenFileIsAMediaError) {
    test::TempDir dir;
    EXPECT_THROW(media::probeMovie(dir / "absent.mov"), media::MediaError);
    auto junk = dir.write("junk.mov", "this is not a movie at all");
    try {
        media::probeMovie(junk);
        FAIL() << "no error";
    } catch (const media::MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("junk.mov"), std::string::npos) << e.what();
    }
}

TEST(TestMedia, FixtureFramesCarryTheirColoursAndTimes) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 10;
    spec.seconds = 0.5;
    fx::makeMovie(dir / "m.mov", spec);
    auto pictures = fx::readPictures(dir / "m.mov");
    ASSERT_EQ(pictures.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(pictures[i].seconds, i * 0.1, 1e-9);
        fx::Rgb c = fx::colorOfFrame(i);
        const uint8_t* p = pictures[i].at(80, 45);
        EXPECT_NEAR(p[0], c.r, 4);
        EXPECT_NEAR(p[1], c.g, 4);
        EXPECT_NEAR(p[2], c.b, 4);
    }
}

TEST(MovieFacts, RotationSwapsTheDisplaySize) {
    test::TempDir dir;
    for (int rotation : {0, 90, 180, 270}) {
        fx::MovieSpec spec;
        spec.seconds = 0.2;
        spec.rotation = rotation;
        fx::makeMovie(dir / "r.mov", spec);
        media::MovieFacts facts = media::probeMovie(dir / "r.mov");
        EXPECT_EQ(facts.video->rotation, rotation);
        EXPECT_EQ(facts.width, 160);  // natural size stays as coded
        bool turned = rotation % 180 != 0;
        EXPECT_EQ(facts.displayWidth(), turned ? 90 : 160);
        EXPECT_EQ(facts.displayHeight(), turned ? 160 : 90);
    }
}
