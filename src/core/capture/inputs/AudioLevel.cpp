#include "core/capture/inputs/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace vistrel {
namespace {

float levelOfMeanSquare(double sumOfSquares, std::size_t count) {
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(std::max<std::size_t>(count, 1)));
    const double decibels = 20.0 * std::log10(std::max(rms, 0.0001));
    if (decibels < -50.0) return 0.0f;
    return static_cast<float>(std::clamp((decibels + 50.0) / 47.0, 0.0, 1.0));
}

}  // namespace

float calculateAudioLevel(const float* samples, std::size_t count) {
    if (!samples || count == 0) return 0.0f;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return levelOfMeanSquare(sum, count);
}

float calculateAudioLevel(const std::int16_t* samples, std::size_t count) {
    if (!samples || count == 0) return 0.0f;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = samples[i] / 32767.0;
        sum += value * value;
    }
    return levelOfMeanSquare(sum, count);
}

std::optional<float> AudioLevelMeter::update(float level, std::int64_t nowNanos) {
    if (smoothed_ < level)
        smoothed_ += (level - smoothed_) * 0.85f;
    else
        smoothed_ *= 0.85f;
    constexpr auto interval = static_cast<std::int64_t>(kUpdateIntervalSeconds * 1e9);
    if (lastUpdateNanos_ && nowNanos - *lastUpdateNanos_ < interval) return std::nullopt;
    lastUpdateNanos_ = nowNanos;
    return smoothed_ < 0.02f ? 0.0f : smoothed_;
}

}  // namespace vistrel
