#include "core/capture/ScreenMovieWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

#include "DecodedMovie.h"
#include "ScreenMovieFixtures.h"
#include "TempDir.h"
#include "core/capture/AudioTrackSink.h"
#include "core/capture/CaptureLog.h"
#include "core/media/AudioReader.h"
#include "core/support/Cores.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kBase = 5'000 * kSecond;  // an arbitrary monotonic time for the session start

using test::solidFrame;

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

using test::smallSettings;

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
    const auto loud =
        std::find_if(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 0.05f; });
    ASSERT_NE(loud, samples.end());
    EXPECT_NEAR(static_cast<double>(first + (loud - samples.begin())) / 48000, 0.5, 0.002);

    const auto movie = test::decodeMovie(path);
    ASSERT_EQ(movie.frames.size(), 3u);
    EXPECT_NEAR(movie.frames[1].time, 0.5, 0.001);
    EXPECT_GT(movie.frames[2].at(10, 10).r, 200) << "the held picture is the last one";
    EXPECT_NEAR(movie.frames[2].time + 0.1, 2.0, 0.001) << "the video ends at the stop";
}

// A stream kept ready hands a recording what it kept, which for a source that fell silent can be
// a buffer captured minutes before the recording (the writer cuts it at the movie's first frame):
// the track's log line gives when its sound in the movie starts, not that buffer's time.
TEST(AudioTrackSink, ItsLogLineSaysWhenTheTracksSoundInTheMovieStarts) {
    struct Case {
        const char* name;
        std::int64_t keptFrom;     // the first buffer's capture time
        std::int64_t followsFrom;  // the buffers after it, 20 ms each
        std::int64_t soundFrom;    // the time the log line gives
    } cases[] = {
        {"kept from minutes before", kBase - 180 * kSecond, kBase - kSecond / 100, kBase},
        {"kept from just before", kBase - kSecond / 50, kBase - kSecond / 100, kBase},
        {"begins after the first frame", kBase + kSecond / 4, kBase + kSecond / 4 + kSecond / 50,
         kBase + kSecond / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ScreenMovieWriter writer(dir / "screen.mov", smallSettings());
        ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase, 0, 0, 0)));
        std::vector<std::string> lines;
        const log::Sink previous = log::setSink([&](const log::Entry& e) { lines.push_back(e.message); });
        AudioTrackSink sink("🔊 System audio");
        sink.attach(&writer, 0, nullptr);
        sink.append(sine(c.keptFrom, 960, 0));  // 20 ms, kept by the stream
        for (int i = 0; i < 10; ++i) sink.append(sine(c.followsFrom + i * kSecond / 50, 960, i * 960));
        log::setSink(previous);
        const std::string expected = "🔊 System audio started at " + capturelog::seconds(c.soundFrom) + "s";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << testing::PrintToString(lines);
        writer.cancel();
    }
}

// The left channel of a track read back from time zero.
std::vector<float> trackSound(const std::filesystem::path& path, int track) {
    media::AudioTrackReader reader(path, track, 48000, 2);
    std::vector<float> sound;
    if (!reader.prime()) return sound;
    sound.assign(static_cast<std::size_t>(reader.startSample()), 0.0f);
    std::vector<float> chunk(2 * 4096);
    for (int n; (n = reader.read(chunk.data(), 4096)) > 0;)
        for (int i = 0; i < n; ++i) sound.push_back(chunk[static_cast<std::size_t>(2 * i)]);
    return sound;
}

// A source's numbered 20 ms buffers of the 440 Hz tone, each continuing the one before, stamped as
// a capture clock following a scattering source might stamp them: up to 4.6 ms from where they
// lie end to end. Every sample goes in, in order: the movie's sound is the tone itself, sample for
// sample (up to the coder's noise), with no silence put in and nothing cut. A buffer that does not
// continue (after a pause: its number skips) goes at its time.
TEST(ScreenMovieWriter, BuffersThatContinueEachOtherAreWrittenEndToEndWhateverTheirTimesSay) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    const std::int64_t wobble[] = {0,          4'600'000, 4'600'000, -1'000'000,
                                   -4'600'000, 2'000'000, 4'600'000, -4'600'000};
    {
        ScreenMovieWriter writer(path, smallSettings());
        ASSERT_EQ(writer.addAudioTrack("Microphone"), 0);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase, 0, 0, 0)));
        for (int i = 0; i < 150; ++i) {
            platform::AudioBuffer buffer =
                sine(kBase + i * kSecond / 50 + wobble[(i / 10) % 8], 960, i * 960);
            buffer.sequence = i;
            buffer.continuesPrevious = i > 0;
            ASSERT_TRUE(writer.appendAudio(0, buffer)) << i;
        }
        // Paused for half a second: the next buffer's number skips, and it goes at its time.
        for (int i = 175; i < 180; ++i) {
            platform::AudioBuffer resumed = sine(kBase + i * kSecond / 50, 960, i * 960);
            resumed.sequence = i;
            resumed.continuesPrevious = true;
            ASSERT_TRUE(writer.appendAudio(0, resumed));
        }
        ASSERT_TRUE(writer.finish());
    }
    const auto sound = trackSound(path, 0);
    ASSERT_GE(sound.size(), 3'580u * 48);
    double worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t n = 2048; n < 150u * 960 - 1024; ++n) {  // past the coder's start-up
        const double expected = 0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 48000);
        if (std::abs(sound[n] - expected) > worst) worst = std::abs(sound[n] - expected), worstAt = n;
    }
    EXPECT_LT(worst, 0.03) << "at sample " << worstAt;
    // The pause: silence from 3.0 s, the tone again from 3.5 s.
    auto rms = [&](double from, double to) {
        double sum = 0;
        for (auto n = static_cast<std::size_t>(from * 48000); n < static_cast<std::size_t>(to * 48000); ++n)
            sum += static_cast<double>(sound[n]) * sound[n];
        return std::sqrt(sum / ((to - from) * 48000));
    };
    EXPECT_LT(rms(3.05, 3.45), 0.01);
    EXPECT_NEAR(rms(3.52, 3.58), 0.5 / std::sqrt(2.0), 0.05);
}

// A source whose clock runs 0.1 % slow against ours: its continuing buffers' times fall behind
// where they lie end to end by 1 ms a second. The track stays one unbroken tone (no silence put in,
// no jump in the waveform) and is stretched gently to keep up: at the end it is within a few
// milliseconds of the buffers' times.
TEST(ScreenMovieWriter, ASourceClockThatDriftsIsFollowedByStretchingNotByGaps) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    constexpr int kBuffers = 500;  // 10 s
    std::int64_t lastTime = 0;
    {
        ScreenMovieWriter writer(path, smallSettings());
        ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase, 0, 0, 0)));
        for (int i = 0; i < kBuffers; ++i) {
            lastTime = kBase + static_cast<std::int64_t>(std::llround(i * kSecond / 50 * 1.001));
            platform::AudioBuffer buffer = sine(lastTime, 960, i * 960);
            buffer.sequence = i;
            buffer.continuesPrevious = i > 0;
            if (i == kBuffers - 1) buffer.samples[0] = buffer.samples[1] = 0.99f;  // a click to find it by
            ASSERT_TRUE(writer.appendAudio(0, buffer));
        }
        ASSERT_TRUE(writer.finish());
    }
    const auto sound = trackSound(path, 0);
    const std::size_t lastBuffer = (kBuffers - 1) * 960;
    ASSERT_GT(sound.size(), lastBuffer + 480);
    const auto click =
        std::max_element(sound.begin() + static_cast<std::ptrdiff_t>(lastBuffer - 960), sound.end(),
                         [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_NEAR(static_cast<double>(click - sound.begin()) / 48000,
                static_cast<double>(lastTime - kBase) / kSecond, 0.004)
        << "the last buffer lies within a few ms of its time";
    // One unbroken tone: no silent run and no step off the tone's course (a sine obeys
    // x[n+1] = 2 cos(w) x[n] − x[n−1]; stretching by 0.2 % bends that far less than a cut does).
    const double c = 2 * std::cos(2 * M_PI * 440.0 / 48000);
    double worstStep = 0;
    for (std::size_t n = 2048; n + 2048 < lastBuffer; ++n)
        worstStep = std::max(worstStep, std::abs(sound[n + 1] - c * sound[n] + sound[n - 1]));
    EXPECT_LT(worstStep, 0.02);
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

// While a recording runs, each checkpoint puts what was recorded into the file, which reads back
// as it stands (the process may die at any moment): the pictures of a screen that stopped
// changing, which the encoder would hold until the next change, and the header once every track
// has its first sound, which no silence stands in for while it is on its way. Each picture lasts
// until the next one, also where a fragment ends between them.
TEST(ScreenMovieWriter, ACheckpointPutsWhatWasRecordedIntoTheFileAsItStands) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    ScreenMovieWriter writer(path, smallSettings());
    ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(kBase);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase + i * kSecond / 10, 10, 10, 80 * i)));
    // The screen stands still; the track's first sound is late.
    writer.checkpoint(kBase + kSecond, kBase + 2 * kSecond / 10);
    writer.checkpoint(kBase + 2 * kSecond, kBase + 2 * kSecond / 10);
    EXPECT_TRUE(fileBytes(path).empty()) << "the header waits for the track's first sound";
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writer.appendAudio(0, sine(kBase + i * kSecond / 50, 960, i * 960)));
    writer.checkpoint(kBase + 2 * kSecond + kSecond / 4, kBase + 2 * kSecond / 10);
    {
        const auto movie = test::decodeMovie(path);
        ASSERT_GE(movie.frames.size(), 3u);
        EXPECT_NEAR(movie.frames.back().at(160, 90).b, 160, 24) << "the last picture";
        ASSERT_EQ(movie.audio.size(), 1u);
        EXPECT_GT(movie.audio[0].rms(0, 0.5), 0.3) << "the sound from time zero on";
    }
    // The screen changes at uneven times, a checkpoint after each change: each picture is where
    // it was recorded, also the first of a fragment (the muxer puts that one where the durations
    // of the fragment before end).
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const std::int64_t time = kBase + 2 * kSecond + i * kSecond * 13 / 100 + (i % 3) * kSecond / 20;
        times.push_back(static_cast<double>(time - kBase) / kSecond);
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, time, 10 * i, 200, 10)));
        writer.checkpoint(time + kSecond / 100, time);
    }
    ASSERT_TRUE(writer.finish());
    const auto movie = test::decodeMovie(path, false);
    for (const double time : times)
        EXPECT_TRUE(
            std::any_of(movie.frames.begin(), movie.frames.end(),
                        [&](const test::DecodedFrame& frame) { return std::abs(frame.time - time) < 0.001; }))
            << "no picture at " << time << " s";
}

// What the kernel's page cache holds of a file (cachestat): its pages, those of them not on the
// disk yet and those being written to it. None where the kernel cannot tell (before Linux 6.5).
struct CachedPages {
    std::uint64_t cached = 0, dirty = 0, writeback = 0;
};
std::optional<CachedPages> cachedPages(const std::filesystem::path& file) {
    constexpr long kCachestat = 451;  // the system call's number on every architecture
    struct {
        std::uint64_t offset = 0, length = 0;  // length 0: to the end
    } range;
    struct {
        std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } pages{};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const long r = ::syscall(kCachestat, fd, &range, &pages, 0);
    ::close(fd);
    if (r != 0) return std::nullopt;
    return CachedPages{pages.cached, pages.dirty, pages.writeback};
}

// A normal stop's movie is on the disk when finish() returns, before the recording is said to be
// saved: the kernel holds none of its pages back (a power cut then takes nothing of it).
TEST(ScreenMovieWriter, AFinishedMovieIsOnTheDiskWhenFinishReturns) {
    test::TempDir dir;
    struct statfs where {};
    ASSERT_EQ(::statfs(dir.path().c_str(), &where), 0);
    if (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << "the temporary folder is in memory: no disk to sync to";
    const auto path = dir / "screen.mov";
    ScreenMovieWriter writer(path, smallSettings());
    ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(kBase);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, kBase + i * kSecond / 10, 20 * i, 90, 30)));
        ASSERT_TRUE(writer.appendAudio(0, sine(kBase + i * kSecond / 10, 4800, i * 4800)));
    }
    ASSERT_TRUE(writer.finish());
    const std::optional<CachedPages> pages = cachedPages(path);
    if (!pages || pages->cached == 0) GTEST_SKIP() << "the kernel does not tell what of the file it holds";
    EXPECT_EQ(pages->dirty, 0u) << "of " << pages->cached << " pages";
    EXPECT_EQ(pages->writeback, 0u) << "of " << pages->cached << " pages";
}

// A writer behind gets a source's sound late, while its checkpoints go on: the sound goes into the
// movie at its time, with no silence put in its place and nothing of it cut off, though it came a
// second and a half after the rest.
TEST(ScreenMovieWriter, SoundThatComesLateGoesInAtItsTime) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    {
        ScreenMovieWriter writer(path, smallSettings());
        ASSERT_EQ(writer.addAudioTrack("System Audio"), 0);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        // 2.5 s of the tone in numbered 20 ms buffers, each continuing the one before.
        auto buffer = [](int i) {
            platform::AudioBuffer b = sine(kBase + i * kSecond / 50, 960, i * 960);
            b.sequence = i;
            b.continuesPrevious = i > 0;
            return b;
        };
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(writer.appendAudio(0, buffer(i)));
        // Pictures and checkpoints go on to 3 s; the sound from 1 s on comes only then.
        for (int i = 0; i < 30; ++i) {
            const std::int64_t time = kBase + i * kSecond / 10;
            ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, time, 10, 8 * i, 10)));
            writer.checkpoint(time + kSecond / 20, time);
        }
        for (int i = 50; i < 125; ++i) ASSERT_TRUE(writer.appendAudio(0, buffer(i)));
        EXPECT_EQ(writer.audioSamplesCutOff(0), 0);
        ASSERT_TRUE(writer.finish());
    }
    const auto sound = trackSound(path, 0);
    ASSERT_GE(sound.size(), static_cast<std::size_t>(125 * 960));
    // One unbroken tone: every 5 ms of it loud (a silent run would be quiet throughout).
    for (std::size_t from = 0; from + 240 <= 125 * 960; from += 240) {
        float loudest = 0;
        for (std::size_t n = from; n < from + 240; ++n) loudest = std::max(loudest, std::abs(sound[n]));
        ASSERT_GT(loudest, 0.3f) << "silent at " << static_cast<double>(from) / 48000 << " s";
    }
}

// A writer behind the screen takes pictures taken long ago while newer ones wait for it: the
// encoder holds pictures as it does for a screen that stopped changing, but the pictures on
// their way push them out. A checkpoint gives it no repeat of the last picture (encoding that a
// writer behind has no time for), and each picture keeps its own time.
TEST(ScreenMovieWriter, ACheckpointGivesNoRepeatWhilePicturesAreOnTheirWay) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    ScreenMovieWriter writer(path, smallSettings());
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(kBase);
    constexpr int kPictures = 12;
    constexpr std::int64_t kBehind = 3 * kSecond / 2;
    std::vector<double> times;
    for (int i = 0; i < kPictures; ++i) {
        const std::int64_t time = kBase + i * kSecond / 4;
        times.push_back(static_cast<double>(time - kBase) / kSecond);
        ASSERT_TRUE(writer.appendVideo(solidFrame(320, 180, time, 20 * i, 200, 10)));
        // The screen kept changing: pictures up to a moment ago are waiting for the writer.
        writer.checkpoint(time + kBehind, time + kBehind - kSecond / 30);
    }
    ASSERT_TRUE(writer.finish());
    const auto movie = test::decodeMovie(path, false);
    ASSERT_EQ(movie.frames.size(), times.size()) << "pictures given to the encoder again";
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(movie.frames[i].time, times[i], 0.001) << "picture " << i;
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

// The encoder's settings as x265 writes them into the movie: each picture is coded whole on one
// of its frame threads (no wavefront rows, no lookahead slices: no thread pool), one a core this
// process may use, two to four. A pool of workers handing rows of a picture to each other falls
// behind on a machine whose cores are all busy.
TEST(ScreenMovieWriter, CodesEachPictureWholeOnFrameThreadsOneACore) {
    test::TempDir dir;
    const auto path = dir / "screen.mov";
    ScreenMovieWriter writer(path, smallSettings(640, 360));
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(kBase);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.appendVideo(solidFrame(640, 360, kBase + i * kSecond / 10, 200, 60 * i, 30)));
    ASSERT_TRUE(writer.finish());
    const std::string bytes = fileBytes(path);
    const auto from = bytes.find("options: ");
    ASSERT_NE(from, std::string::npos) << "no x265 settings in the movie";
    const std::string options = bytes.substr(from, bytes.find('\0', from) - from) + " ";
    const int frameThreads = std::clamp(static_cast<int>(usableCores()), 2, 4);
    EXPECT_NE(options.find(" frame-threads=" + std::to_string(frameThreads) + " "), std::string::npos)
        << options;
    EXPECT_NE(options.find(" no-wpp "), std::string::npos) << options;
    EXPECT_NE(options.find(" lookahead-slices=0 "), std::string::npos) << options;
    EXPECT_NE(options.find(" bframes=0 "), std::string::npos) << options;
}

// x265 keeps a table of motion vector costs for each quantizer its encoders meet (half a megabyte
// each), shared by all of them: a recording whose rate control met quantizers the ones before it
// had not left their tables behind in the resting application. Recordings at bit rates far apart
// meet different quantizers.
TEST(ScreenMovieWriter, ARecordingsEncoderLeavesNoMemoryBehindOnceClosed) {
    auto record = [](std::int64_t bitRate, std::uint32_t seed) {
        test::TempDir dir;
        auto settings = smallSettings(320, 180);
        settings.averageBitRate = bitRate;
        ScreenMovieWriter writer(dir / "screen.mov", settings);
        ASSERT_TRUE(writer.startWriting());
        writer.startSession(kBase);
        for (int i = 0; i < 20; ++i) {
            auto frame = solidFrame(320, 180, kBase + i * kSecond / 10, 0, 0, 0);
            auto* pixels = const_cast<std::uint8_t*>(frame.pixels.get());
            for (int p = 0; p < 320 * 180 * 4; ++p) {
                seed = seed * 1664525u + 1013904223u;
                pixels[p] = static_cast<std::uint8_t>(seed >> 24);
            }
            ASSERT_TRUE(writer.appendVideo(frame));
        }
        ASSERT_TRUE(writer.finish());
    };
    auto inUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return heap.uordblks + heap.hblkhd;
    };
    record(2'000'000, 1);  // what the libraries keep from their first use on
    const std::size_t before = inUse();
    record(20'000, 2);
    record(200'000, 3);
    record(8'000'000, 4);
    const std::size_t after = inUse();
    EXPECT_LT(after, before + 256 * 1024)
        << "in use before " << before << " bytes, after three more recordings " << after;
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
