#include "core/platform/pulse/AudioCaptureClock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vistrel::platform {

namespace {
// Chunks wait this long (in frames, half a second at the stream's rate) for a first measurement.
constexpr int kMaxWaitDivisor = 2;
}  // namespace

AudioCaptureClock::AudioCaptureClock(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 48000) {}

std::int64_t AudioCaptureClock::duration(std::int64_t frames) const {
    return frames * 1'000'000'000 / rate_;
}

std::optional<std::int64_t> AudioCaptureClock::anchor() const {
    if (!anchor_) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*anchor_));
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::release(std::size_t count) {
    std::vector<Stamped> out;
    count = std::min(count, held_.size());
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Held& chunk = held_.front();
        out.push_back({chunk.frames, static_cast<std::int64_t>(std::llround(*anchor_)) + duration(chunk.position)});
        held_.pop_front();
    }
    return out;
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::push(std::int64_t frames,
                                                                std::optional<std::int64_t> measured,
                                                                std::int64_t arrivalNanos) {
    const std::int64_t position = position_;
    position_ += std::max<std::int64_t>(frames, 0);
    held_.push_back({position, std::max<std::int64_t>(frames, 0)});
    lastArrival_ = arrivalNanos;

    if (!measured) {
        if (anchor_) {
            // Nothing new to judge by: the anchor stands, unless a jump is being confirmed.
            return suspects_.empty() ? release(held_.size()) : std::vector<Stamped>{};
        }
        if (position_ - held_.front().position < rate_ / kMaxWaitDivisor) return {};
        // No timing at all for a while: this chunk ends about when it arrived.
        anchor_ = static_cast<double>(arrivalNanos - duration(position_));
        measurements_ = 0;
        return release(held_.size());
    }

    const double offset = static_cast<double>(*measured - duration(position));
    if (!anchor_ || measurements_ == 0) {
        anchor_ = offset;
        measurements_ = 1;
        suspects_.clear();
        return release(held_.size());
    }

    const double difference = offset - *anchor_;
    if (std::abs(difference) <= static_cast<double>(kJumpNanos)) {
        suspects_.clear();  // those were outliers: their chunks keep the anchor
        ++measurements_;
        *anchor_ += difference / static_cast<double>(std::min<std::int64_t>(measurements_, kSettledWeight));
        return release(held_.size());
    }

    suspects_.push_back(offset);
    if (static_cast<int>(suspects_.size()) < kConfirmations) return {};
    const double mean = std::accumulate(suspects_.begin(), suspects_.end(), 0.0) / static_cast<double>(suspects_.size());
    const bool agree = std::all_of(suspects_.begin(), suspects_.end(), [mean](double s) {
        return std::abs(s - mean) <= static_cast<double>(kJumpNanos);
    });
    if (!agree) {
        suspects_.erase(suspects_.begin());  // the oldest disagrees with the rest
        // A stream whose timing keeps scattering for a whole second: follow its latest word.
        if (position_ - held_.front().position < rate_) return {};
        anchor_ = offset;
        measurements_ = 1;
        suspects_.clear();
        return release(held_.size());
    }
    // The stream moved: the chunks held since the first disagreeing one go with it.
    anchor_ = mean;
    measurements_ = static_cast<std::int64_t>(suspects_.size());
    suspects_.clear();
    return release(held_.size());
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::flush() {
    if (held_.empty()) return {};
    if (!anchor_) anchor_ = static_cast<double>(lastArrival_ - duration(position_));
    suspects_.clear();
    return release(held_.size());
}

}  // namespace vistrel::platform
