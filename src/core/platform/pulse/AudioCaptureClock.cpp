#include "core/platform/pulse/AudioCaptureClock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vistrel::platform {

namespace {
// Chunks wait this long (in frames, half a second at the stream's rate) for first measurements.
constexpr int kMaxWaitDivisor = 2;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
}  // namespace

AudioCaptureClock::AudioCaptureClock(int sampleRate)
    : rate_(sampleRate > 0 ? sampleRate : 48000), breakNext_(true) {}

std::int64_t AudioCaptureClock::duration(std::int64_t frames) const { return frames * 1'000'000'000 / rate_; }

std::optional<std::int64_t> AudioCaptureClock::anchor() const {
    if (!anchor_) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*anchor_));
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::release(std::size_t count) {
    std::vector<Stamped> out;
    count = std::min(count, held_.size());
    out.reserve(count);
    const auto anchor = static_cast<std::int64_t>(std::llround(*anchor_));
    for (std::size_t i = 0; i < count; ++i) {
        const Held& chunk = held_.front();
        out.push_back({chunk.frames, anchor + duration(chunk.position), chunk.continues});
        held_.pop_front();
    }
    return out;
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::push(std::int64_t frames,
                                                                std::optional<std::int64_t> measured,
                                                                std::int64_t arrivalNanos, bool newSnapshot) {
    const std::int64_t position = position_;
    position_ += std::max<std::int64_t>(frames, 0);
    held_.push_back({position, std::max<std::int64_t>(frames, 0), !breakNext_});
    breakNext_ = false;
    lastArrival_ = arrivalNanos;

    if (!anchor_) {  // a run begins: its chunks wait for the first measurements
        if (measured) starting_.push_back(static_cast<double>(*measured - duration(position)));
        const bool waitedLongEnough = position_ - held_.front().position >= rate_ / kMaxWaitDivisor;
        if (static_cast<int>(starting_.size()) < kStartMeasurements && !waitedLongEnough) return {};
        return startRun(arrivalNanos);
    }
    if (!measured) {
        // Nothing new to judge by: the anchor stands, unless a jump is being confirmed.
        return suspects_.empty() ? release(held_.size()) : std::vector<Stamped>{};
    }
    return judge(static_cast<double>(*measured - duration(position)), newSnapshot);
}

std::int64_t AudioCaptureClock::heldFrames() const {
    std::int64_t frames = 0;
    for (const Held& chunk : held_) frames += chunk.frames;
    return frames;
}

// The anchor of a new run: the median of its first measurements, or without any, the arrival of
// the latest chunk (less the audio pushed so far).
std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::startRun(std::int64_t arrivalNanos) {
    if (starting_.empty()) {
        anchor_ = static_cast<double>(arrivalNanos - duration(position_));
        measurements_ = 0;
        spread_ = 0;
    } else {
        const double middle = median(starting_);
        anchor_ = middle;
        measurements_ = static_cast<std::int64_t>(starting_.size());
        spread_ = std::accumulate(starting_.begin(), starting_.end(), 0.0,
                                  [middle](double sum, double s) { return sum + std::abs(s - middle); }) /
                  static_cast<double>(starting_.size());
    }
    starting_.clear();
    suspects_.clear();
    return release(held_.size());
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::judge(double offset, bool newSnapshot) {
    const double difference = offset - *anchor_;
    const double reach = std::max(static_cast<double>(kMinJumpNanos), kJumpSpreads * spread_);
    if (std::abs(difference) <= reach) {
        suspects_.clear();  // those were outliers: their chunks keep the anchor
        ++measurements_;
        const auto weight = static_cast<double>(std::min<std::int64_t>(measurements_, kSettledWeight));
        *anchor_ += difference / weight;
        spread_ += (std::abs(difference) - spread_) / weight;
        return release(held_.size());
    }

    suspects_.push_back({offset, newSnapshot});
    const auto snapshots =
        std::count_if(suspects_.begin(), suspects_.end(), [](const Suspect& s) { return s.newSnapshot; });
    if (snapshots < kConfirmations) {
        if (heldFrames() < rate_ / kMaxWaitDivisor) return {};
        // Half a second of audio on too few snapshots: the oldest is an outlier.
        suspects_.erase(suspects_.begin());
        return release(1);
    }
    const double mean = std::accumulate(suspects_.begin(), suspects_.end(), 0.0,
                                        [](double sum, const Suspect& s) { return sum + s.offset; }) /
                        static_cast<double>(suspects_.size());
    const bool agree = std::all_of(suspects_.begin(), suspects_.end(), [mean, reach](const Suspect& s) {
        return std::abs(s.offset - mean) <= reach / 2;
    });
    if (!agree) {
        // Scattered, not moved: the oldest is an outlier, and its chunk keeps the anchor.
        suspects_.erase(suspects_.begin());
        return release(1);
    }
    // The stream moved (audio was lost in the server): the chunks held since the first
    // disagreeing one go with it, and the first of them starts a new run.
    anchor_ = mean;
    measurements_ = snapshots;
    suspects_.clear();
    held_.front().continues = false;
    return release(held_.size());
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::restart() {
    // The chunks held were captured before the interruption: they end the run that ended, also
    // when it had no anchor yet (then they get one from what that run measured, or their arrival).
    std::vector<Stamped> out = flush();
    anchor_.reset();
    measurements_ = 0;
    spread_ = 0;
    starting_.clear();
    suspects_.clear();
    breakNext_ = true;
    return out;
}

std::vector<AudioCaptureClock::Stamped> AudioCaptureClock::flush() {
    if (held_.empty()) return {};
    if (!anchor_) return startRun(lastArrival_);
    suspects_.clear();
    return release(held_.size());
}

}  // namespace vistrel::platform
