#include "core/recording/RecordingRate.h"

#include <cmath>
#include <numeric>

namespace vistrel::recording {

namespace {

bool usable(double rate) {
    return std::isfinite(rate) && rate >= kLowestFrameRate && rate <= kHighestFrameRate;
}

// A whole rate as n/1; another (29.97) in thousandths.
media::Rational rationalOf(double rate) {
    if (std::fabs(rate - std::round(rate)) < 1e-6) return {static_cast<int>(std::lround(rate)), 1};
    const long long thousandths = std::llround(rate * 1000);
    const long long divisor = std::gcd(thousandths, 1000LL);
    return {static_cast<int>(thousandths / divisor), static_cast<int>(1000 / divisor)};
}

}  // namespace

media::Rational exportFrameRate(const std::optional<RecordingInfo>& info, const media::MovieFacts& screen) {
    if (info && info->frameRate && usable(*info->frameRate)) return rationalOf(*info->frameRate);
    if (screen.video) {
        // The base rate is libavformat's guess snapped to a common rate (30000/1001 rather than
        // the average's 2997/100), so the grid falls on the pictures.
        const double mean = screen.video->frameRate.toDouble();
        const double base = screen.video->baseFrameRate.toDouble();
        if (usable(mean) && usable(base) && std::fabs(mean - base) <= 0.02 * base)
            return screen.video->baseFrameRate;
    }
    return {kCaptureFrameRate, 1};
}

}  // namespace vistrel::recording
