#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/capture/inputs/AudioLevel.h"

namespace vistrel {
namespace {

std::vector<float> sine(double rmsDecibels, int count = 4800) {
    const double amplitude = std::pow(10.0, rmsDecibels / 20.0) * std::sqrt(2.0);
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 480.0 * i / 48000.0));
    return samples;
}

TEST(AudioLevel, MapsTheRmsInDecibelsOntoZeroToOne) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        float expected;
    };
    const std::vector<Case> cases = {
        {"silence floors at -80 dB", std::vector<float>(960, 0.0f), 0.0f},
        {"-20 dB sine", sine(-20), 30.0f / 47.0f},
        {"-50 dB sine is the bottom", sine(-50), 0.0f},
        {"-3 dB sine is the top", sine(-3), 1.0f},
        {"full-scale square", [] {
             std::vector<float> s(960);
             for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i / 48) % 2 ? 1.0f : -1.0f;
             return s;
         }(), 1.0f},
        {"empty buffer", {}, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(calculateAudioLevel(c.samples.data(), c.samples.size()), c.expected, 0.002) << c.name;
}

TEST(AudioLevel, SixteenBitSamplesAreScaledBy32767) {
    std::vector<std::int16_t> square(960);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 48) % 2 ? 32767 : -32767;
    EXPECT_FLOAT_EQ(calculateAudioLevel(square.data(), square.size()), 1.0f);
    std::vector<std::int16_t> quiet(960, 0);
    EXPECT_EQ(calculateAudioLevel(quiet.data(), quiet.size()), 0.0f);
}

TEST(AudioLevelMeter, RisesFastDecaysPerBufferAndPublishesAtMostEvery30thSecond) {
    AudioLevelMeter meter;
    constexpr std::int64_t ms = 1'000'000;
    ASSERT_EQ(meter.update(1.0f, 0), std::optional<float>(0.85f));
    // 10 ms later: smoothed, not published.
    EXPECT_EQ(meter.update(0.0f, 10 * ms), std::nullopt);
    EXPECT_FLOAT_EQ(meter.smoothedLevel(), 0.7225f);
    EXPECT_EQ(meter.update(0.0f, 20 * ms), std::nullopt);
    // 40 ms after the last publication: published.
    auto published = meter.update(0.0f, 40 * ms);
    ASSERT_TRUE(published);
    EXPECT_NEAR(*published, 0.7225f * 0.85f * 0.85f, 1e-6);
}

TEST(AudioLevelMeter, PublishesZeroBelowTwoHundredths) {
    struct Case {
        float level;
        float published;
    };
    for (const Case c : {Case{0.015f / 0.85f, 0.0f}, Case{0.02f / 0.85f, 0.02f}}) {
        AudioLevelMeter meter;
        auto value = meter.update(c.level, 0);
        ASSERT_TRUE(value);
        EXPECT_NEAR(*value, c.published, 1e-6) << c.level;
    }
}

}  // namespace
}  // namespace vistrel
