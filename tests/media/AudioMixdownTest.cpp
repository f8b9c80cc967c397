#include <gtest/gtest.h>

#include <cmath>

#include "TempDir.h"
#include "core/export/audio/AudioMixdownService.h"
#include "media/TestMedia.h"

using namespace vistrel;
namespace fx = vistrel::test::media;

namespace {

fx::ToneSpec pcmTone(double frequency, double amplitude, double start = 0, double duration = -1) {
    fx::ToneSpec tone;
    tone.frequency = frequency;
    tone.amplitude = amplitude;
    tone.startTime = start;
    tone.duration = duration;
    tone.codec = "pcm_s16le";
    return tone;
}

double sine(double f, double a, double t) { return a * std::sin(2 * M_PI * f * t); }

// Root-mean-square difference between decoded stereo samples and an expected signal over [from, to).
double rmsError(const std::vector<float>& samples, double from, double to,
                const std::function<double(double)>& expected) {
    double sum = 0;
    int n = 0;
    for (int64_t i = std::llround(from * 48000); i < std::llround(to * 48000); ++i) {
        if (static_cast<size_t>(i * 2 + 1) >= samples.size()) break;
        double e = expected(i / 48000.0);
        for (int c = 0; c < 2; ++c) sum += std::pow(samples[i * 2 + c] - e, 2);
        n += 2;
    }
    return n ? std::sqrt(sum / n) : 1e9;
}

}  // namespace

TEST(AudioMixdown, SumsEveryTrackUnnormalisedAndKeepsEachTracksStart) {
    test::TempDir dir;
    fx::MovieSpec screen;
    screen.seconds = 2.0;
    screen.audio = {pcmTone(440, 0.3), pcmTone(660, 0.3)};
    fx::makeMovie(dir / "screen.mov", screen);
    fx::MovieSpec webcam;
    webcam.seconds = 2.0;
    webcam.audio = {pcmTone(880, 0.3, 1.0, 1.0)};  // the microphone starts 1 s in
    fx::makeMovie(dir / "webcam_with_mic.mov", webcam);
    dir.write("quickexport_tmp_audio.m4a", "an old file to be replaced");

    auto result = AudioMixdownService::mixdown(
        {{dir / "screen.mov", 1.0f}, {dir / "webcam_with_mic.mov", 1.0f}}, dir / "quickexport_tmp_audio.m4a");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, dir / "quickexport_tmp_audio.m4a");

    fx::FileFacts facts = fx::probe(*result);
    ASSERT_EQ(facts.streams.size(), 1u);
    EXPECT_EQ(facts.streams[0].codec, "aac");
    EXPECT_EQ(facts.streams[0].sampleRate, 48000);
    EXPECT_EQ(facts.streams[0].channels, 2);
    EXPECT_NEAR(facts.duration, 2.0, 0.05);

    auto mixed = fx::readAudio(*result);
    auto first = [](double t) { return sine(440, 0.3, t) + sine(660, 0.3, t); };
    auto all = [&](double t) { return first(t) + sine(880, 0.3, t); };
    EXPECT_LT(rmsError(mixed, 0.05, 0.95, first), 0.01);  // the microphone is silent before 1 s
    EXPECT_LT(rmsError(mixed, 1.05, 1.95, all), 0.01);    // then all three add up (peaks near 0.9)
    float peak = 0;
    for (float s : mixed) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.8f);
}

TEST(AudioMixdown, VolumeScalesASourceAndTheSumIsClampedNotNormalised) {
    test::TempDir dir;
    fx::MovieSpec loud;
    loud.video = false;
    loud.seconds = 0.5;
    loud.audio = {pcmTone(440, 0.9)};
    fx::makeMovie(dir / "a.mov", loud);
    fx::makeMovie(dir / "b.mov", loud);
    fx::MovieSpec other;
    other.video = false;
    other.seconds = 0.5;
    other.audio = {pcmTone(300, 0.5)};
    fx::makeMovie(dir / "c.mov", other);

    // a + b in phase: 1.8 peak → clamped at full scale; c at volume 0 adds nothing.
    auto result = AudioMixdownService::mixdown(
        {{dir / "a.mov", 1.0f}, {dir / "b.mov", 1.0f}, {dir / "c.mov", 0.0f}}, dir / "mix.m4a");
    ASSERT_TRUE(result);
    auto mixed = fx::readAudio(*result);
    auto clamped = [](double t) { return std::clamp(sine(440, 1.8, t), -1.0, 1.0); };
    EXPECT_LT(rmsError(mixed, 0.05, 0.45, clamped), 0.08);
    int high = 0, total = 0;
    for (size_t i = 4800; i < 21600 && i < mixed.size(); ++i, ++total) {
        EXPECT_LE(std::fabs(mixed[i]), 1.0f);
        high += std::fabs(mixed[i]) > 0.9f;
    }
    EXPECT_GT(high, total / 2);  // a full-scale sine would sit above 0.9 only 29 % of the time

    auto half = AudioMixdownService::mixdown({{dir / "c.mov", 0.5f}}, dir / "half.m4a");
    ASSERT_TRUE(half);
    EXPECT_LT(rmsError(fx::readAudio(*half), 0.05, 0.45, [](double t) { return sine(300, 0.25, t); }), 0.01);
}

TEST(AudioMixdown, NothingToMixWritesNothing) {
    test::TempDir dir;
    fx::MovieSpec silent;
    silent.seconds = 0.4;  // video only
    fx::makeMovie(dir / "silent.mov", silent);
    auto old = dir.write("out.m4a", "keep");
    struct Case {
        const char* name;
        std::vector<AudioMixdownService::Source> sources;
    } cases[] = {
        {"empty list", {}},
        {"missing files", {{dir / "nope.mov", 1.0f}, {dir / "gone.mov", 1.0f}}},
        {"no audio tracks", {{dir / "silent.mov", 1.0f}}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(AudioMixdownService::mixdown(c.sources, old)) << c.name;
        EXPECT_EQ(test::readFile(old), "keep") << c.name;
    }
}

TEST(AudioMixdown, UnreadableSourceIsSkipped) {
    test::TempDir dir;
    auto junk = dir.write("junk.mov", "not a movie");
    fx::MovieSpec tone;
    tone.video = false;
    tone.seconds = 0.3;
    tone.audio = {pcmTone(440, 0.3)};
    fx::makeMovie(dir / "tone.mov", tone);
    auto result = AudioMixdownService::mixdown({{junk, 1.0f}, {dir / "tone.mov", 1.0f}}, dir / "out.m4a");
    ASSERT_TRUE(result);
    EXPECT_NEAR(fx::probe(*result).duration, 0.3, 0.05);
}

// A single AAC track at full volume from the start, already at 48 kHz stereo, is the mix itself:
// its packets are copied unchanged. Any gain, other rate or channel count, later start or second
// track makes a real mix, encoded again and still holding the same sound.
TEST(AudioMixdown, ATrackThatIsTheMixAlreadyIsCopiedUnchanged) {
    test::TempDir dir;
    auto aac = [](double start, int rate, int channels) {
        fx::ToneSpec t;
        t.frequency = 440;
        t.amplitude = 0.4;
        t.startTime = start;
        t.sampleRate = rate;
        t.channels = channels;
        return t;
    };
    auto make = [&](const std::string& name, std::vector<fx::ToneSpec> tones) {
        fx::MovieSpec m;
        m.seconds = 0.6;
        m.audio = std::move(tones);
        fx::makeMovie(dir / name, m);
        return dir / name;
    };
    const auto plain = make("plain.mov", {aac(0, 48000, 2)});
    struct Case {
        const char* name;
        std::filesystem::path file;
        float volume;
        bool copied;
        double from;      // where the tone starts in the mix
        double expected;  // its peak there; 0: not compared (see below)
    } cases[] = {
        {"full volume", plain, 1.0f, true, 0, 0.4},
        {"half volume", plain, 0.5f, false, 0, 0.2},
        {"44.1 kHz", make("cd.mov", {aac(0, 44100, 2)}), 1.0f, false, 0, 0.4},
        {"mono", make("mono.mov", {aac(0, 48000, 1)}), 1.0f, false, 0, 0.4 * std::sqrt(0.5)},  // -3 dB a side
        // Sound not compared: the fixture's late AAC track has no edit list to hide the encoder's
        // priming frame, so its tone sits one AAC frame early (ffmpeg decodes it there too).
        {"starts later", make("late.mov", {aac(0.3, 48000, 2)}), 1.0f, false, 0.25, 0},
        {"two tracks in the file", make("two.mov", {aac(0, 48000, 2), pcmTone(440, 0)}), 1.0f, false, 0, 0.4},
    };
    for (const Case& c : cases) {
        const auto out = dir / (std::string(c.name) + ".m4a");
        ASSERT_TRUE(AudioMixdownService::mixdown({{c.file, c.volume}}, out)) << c.name;
        const fx::FileFacts facts = fx::probe(out);
        ASSERT_EQ(facts.streams.size(), 1u) << c.name;
        EXPECT_EQ(facts.streams[0].codec, "aac") << c.name;
        EXPECT_EQ(facts.streams[0].sampleRate, 48000) << c.name;
        EXPECT_EQ(facts.streams[0].channels, 2) << c.name;
        const bool samePackets =
            facts.streams[0].packetHashes == fx::probe(c.file).firstOf("audio")->packetHashes;
        EXPECT_EQ(samePackets, c.copied) << c.name;
        const std::vector<float> mixed = fx::readAudio(out);
        if (c.copied) {
            EXPECT_EQ(mixed, fx::readAudio(c.file)) << c.name;
        }
        if (c.expected > 0) {
            EXPECT_LT(
                rmsError(mixed, c.from + 0.05, 0.55, [&](double t) { return sine(440, c.expected, t); }),
                0.01)
                << c.name;
        }
        if (c.from > 0) {
            EXPECT_LT(rmsError(mixed, 0, c.from - 0.03, [](double) { return 0.0; }), 0.001) << c.name;
        }
    }
}
