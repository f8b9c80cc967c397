#include "core/capture/ScreenMovieWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "DecodedMovie.h"
#include "TempDir.h"
#include "core/media/AudioReader.h"

namespace vistrel {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kBase = 5'000 * kSecond;  // an arbitrary monotonic time for the session start

platform::ScreenFrame solidFrame(int width, int height, std::int64_t time, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b) {
    auto pixels =
        std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(width) * height * 4]);
    for (int i = 0; i < width * height; ++i) {
        pixels[i * 4 + 0] = b;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = r;
        pixels[i * 4 + 3] = 0;
    }
    platform::ScreenFrame frame;
    frame.status = platform::FrameStatus::complete;
    frame.presentationTimeNanos = time;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    frame.pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels.get());
    return frame;
}

platform::AudioBuffer sine(std::int64_t time, int frames, std::int64_t firstSample, double amplitude = 0.5) {
    platform::AudioBuffer buffer;
    buffer.presentationTimeNanos = time;
    buffer.samples.resize(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v =
            static_cast<float>(amplitude * std::sin(2 * M_PI * 440.0 * double(firstSample + i) / 48000));
        buffer.samples[2 * i] = v;
        buffer.samples[2 * i + 1] = v;
    }
    return buffer;
}

ScreenMovieWriter::Settings smallSettings(int width = 320, int height = 180) {
    ScreenMovieWriter::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 10;
    settings.averageBitRate = ScreenMovieWriter::adaptiveBitrate(width, height, 10);
    settings.maxKeyFrameInterval = 10;
    return settings;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AdaptiveBitrate, FollowsSizeAndRateUpToSixtyFramesPerSecond) {
    struct Case {
        int width, height, frameRate;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1920, 1080, 50, 15333333}, {1920, 1080, 60, 17000000},  {1920, 1080, 30, 12000000},
        {3840, 2160, 60, 23000000}, {1920, 1080, 120, 17000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenMovieWriter::adaptiveBitrate(c.width, c.height, c.frameRate), c.expected)
            << c.width << "x" << c.height << "@" << c.frameRate;
}

// Frames and audio with a pause in the middle: HEVC tagged hvc1 with BT.709 tags, an AAC 48 kHz
// stereo track, audio before the first frame cut off, the pause a gap of frames and silence.
TEST(ScreenMovieWriter, WritesHevcAndAacWithPauseGap) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    {
        ScreenMovieWriter writer(path, smallSettings());
        ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        // Audio that starts before the session: the part before time zero is dropped.
        std::int64_t sample = -4800;
        auto feedAudio = [&](double from, double to) {
            for (double t = from; t < to - 1e-9; t += 0.02) {
                const auto time = kBase + static_cast<std::int64_t>(std::llround(t * kSecond));
                writer.appendAudio(0, sine(time, 960, sample));
                sample += 960;
            }
        };
        feedAudio(-0.1, 0.0);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase + i * kSecond / 10, 230, 30, 30)));
        feedAudio(0.0, 1.0);
        // Paused from 1.0 s to 1.5 s: no samples at all.
        for (int i = 15; i < 20; ++i)
            ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase + i * kSecond / 10, 30, 30, 230)));
        feedAudio(1.5, 2.0);
        EXPECT_TRUE(writer.finish());
        EXPECT_EQ(writer.status(), ScreenMovieWriter::Status::completed);
    }

    const auto movie = test::decodeMovie(path);
    EXPECT_EQ(movie.videoCodec, "hevc");
    EXPECT_EQ(movie.videoTag, "hvc1");
    EXPECT_EQ(movie.width, 320);
    EXPECT_EQ(movie.height, 180);
    EXPECT_EQ(movie.colorPrimaries, "bt709");
    EXPECT_NEAR(movie.duration, 2.0, 0.1);
    ASSERT_EQ(movie.frames.size(), 15u);
    for (std::size_t i = 1; i < movie.frames.size(); ++i) {
        const double gap = movie.frames[i].time - movie.frames[i - 1].time;
        EXPECT_GT(gap, 0.05);
        if (i != 10) {
            EXPECT_LT(gap, 0.15);
        }
    }
    EXPECT_NEAR(movie.frames[10].time - movie.frames[9].time, 0.6, 0.02);
    // Colours survive the BT.709 conversion.
    const auto red = movie.frames[5].at(160, 90);
    EXPECT_NEAR(red.r, 230, 8);
    EXPECT_NEAR(red.g, 30, 8);
    EXPECT_NEAR(red.b, 30, 8);
    const auto blue = movie.frames[12].at(160, 90);
    EXPECT_NEAR(blue.b, 230, 8);

    ASSERT_EQ(movie.audio.size(), 1u);
    const auto& audio = movie.audio[0];
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(audio.startTime, 0.0, 0.03);
    const double toneRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(audio.rms(0.1, 0.9), toneRms, 0.05);
    EXPECT_LT(audio.rms(1.1, 1.4), 0.01);  // the pause is silent
    EXPECT_NEAR(audio.rms(1.6, 1.9), toneRms, 0.05);
    EXPECT_NEAR(audio.duration(), 2.0, 0.05);
}

// A click at 0.5 s of sound and a white picture at 0.5 s stay at 0.5 s in the movie (the AAC
// encoder's priming samples go before time zero, not into the sound), and the last picture lasts
// until the stop although the screen did not change after it.
TEST(ScreenMovieWriter, SoundAndPictureKeepTheirTimesAndThePictureLastsUntilTheStop) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    {
        ScreenMovieWriter writer(path, smallSettings());
        ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase, 0, 0, 0)));
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase + kSecond / 2, 255, 255, 255)));
        for (int i = 0; i < 100; ++i) {  // 2 s in 20 ms buffers, loud from 0.5 s on
            platform::AudioBuffer buffer = sine(kBase + i * kSecond / 50, 960, i * 960, i >= 25 ? 0.5 : 0.0);
            ASSERT_TRUE(writer.appendAudio(0, buffer));
        }
        EXPECT_TRUE(writer.holdLastPictureUntil(kBase + 2 * kSecond));
        EXPECT_FALSE(writer.holdLastPictureUntil(kBase + 2 * kSecond)) << "already held that long";
        EXPECT_EQ(writer.videoFramesWritten(), 2);
        EXPECT_TRUE(writer.finish());
    }
    media::AudioTrackReader reader(path, 0, 48000, 1);
    ASSERT_TRUE(reader.prime());
    const std::int64_t first = reader.startSample();
    std::vector<float> samples(48000 * 2);
    samples.resize(static_cast<std::size_t>(reader.read(samples.data(), 48000 * 2)));
    const auto loud = std::find_if(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 0.05f; });
    ASSERT_NE(loud, samples.end());
    EXPECT_NEAR(static_cast<double>(first + (loud - samples.begin())) / 48000, 0.5, 0.002);

    const auto movie = test::decodeMovie(path);
    ASSERT_EQ(movie.frames.size(), 3u);
    EXPECT_NEAR(movie.frames[1].time, 0.5, 0.001);
    EXPECT_GT(movie.frames[2].at(10, 10).r, 200) << "the held picture is the last one";
    EXPECT_NEAR(movie.frames[2].time + 0.1, 2.0, 0.001) << "the video ends at the stop";
}

// A process that dies mid-recording never writes the trailer: the fragments written so far
// (one per key frame) stay readable.
TEST(ScreenMovieWriter, MovieWithoutTrailerStaysReadableUpToLastFragment) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    {
        ScreenMovieWriter writer(path, smallSettings());
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        for (int i = 0; i < 35; ++i)
            ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase + i * kSecond / 10, 10, 200, 10)));
        // Destroyed without finish(): like a crash, the file is closed where it stands.
    }
    EXPECT_NE(fileBytes(path).find("moof"), std::string::npos);
    const auto movie = test::decodeMovie(path, false);
    EXPECT_EQ(movie.videoTag, "hvc1");
    EXPECT_GE(movie.frames.size(), 20u);  // at least the fragments up to 3 s minus the open one
}

TEST(ScreenMovieWriter, OddSizeDropsLastColumnAndRow) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    ScreenMovieWriter writer(path, smallSettings(101, 51));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(kBase);
    ASSERT_TRUE(writer.appendVideo(solidFrame(101, 51, kBase, 200, 200, 200)));
    ASSERT_TRUE(writer.finish());
    const auto movie = test::decodeMovie(path);
    EXPECT_EQ(movie.width, 100);
    EXPECT_EQ(movie.height, 50);
    EXPECT_EQ(movie.frames.size(), 1u);
}

TEST(ScreenMovieWriter, RefusesSamplesOutsideTheSessionAndAfterFinishing) {
    test::TempDir dir;
    ScreenMovieWriter writer(dir / "screen.mov", smallSettings());
    ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
    ASSERT_TRUE(writer.startWriting());
    EXPECT_EQ(writer.addAudioTrack("late"), -1);
    EXPECT_FALSE(writer.appendVideo(solidFrame(320, 180, kBase, 0, 0, 0)));  // no session yet
    writer.startSession(kBase);
    EXPECT_FALSE(writer.appendVideo(solidFrame(320, 180, kBase - kSecond, 0, 0, 0)));  // before time zero
    EXPECT_FALSE(writer.appendVideo(solidFrame(160, 90, kBase, 0, 0, 0)));             // wrong size
    EXPECT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase, 0, 0, 0)));
    writer.markVideoFinished();
    EXPECT_FALSE(writer.appendVideo(solidFrame(320, 180, kBase + kSecond, 0, 0, 0)));
    EXPECT_TRUE(writer.finish());
}

TEST(ScreenMovieWriter, UnwritableFolderFailsWithoutLeavingAFile) {
    test::TempDir dir;
    const auto path = dir / "missing" / "screen.mov";
    EXPECT_THROW(ScreenMovieWriter(path, smallSettings()), std::exception);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace vistrel
