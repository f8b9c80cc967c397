#pragma once

// The microphone level meter: one buffer's RMS in decibels mapped onto 0…1 (−50 dB → 0,
// −3 dB and above → 1, linear in decibels between), smoothed per buffer (fast rise, decay by
// 0.85) and published at most every 1/30 s.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vistrel {

// Level of interleaved samples, all channels alike. Floats are full scale at ±1; 16-bit
// samples are divided by 32,767. An empty buffer has level 0. One pass, no allocation.
float calculateAudioLevel(const float* samples, std::size_t count);
float calculateAudioLevel(const std::int16_t* samples, std::size_t count);

class AudioLevelMeter {
public:
    static constexpr double kUpdateIntervalSeconds = 1.0 / 30.0;

    // Smooths in the level of one buffer. Returns the value to publish (0 below 0.02) when at
    // least 1/30 s has passed since the last publication, otherwise nothing.
    std::optional<float> update(float level, std::int64_t nowNanos);

    float smoothedLevel() const { return smoothed_; }
    // Back to silence (a new preview or the end of a recording's microphone).
    void reset() {
        smoothed_ = 0;
        lastUpdateNanos_.reset();
    }

private:
    float smoothed_ = 0;
    std::optional<std::int64_t> lastUpdateNanos_;
};

}  // namespace vistrel
