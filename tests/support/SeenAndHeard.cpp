#include "SeenAndHeard.h"

#include <cmath>
#include <cstdlib>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/pulse/AudioRecording.h"

namespace vistrel::test {
namespace {

// A sample above this (of full scale) is sound; a sound begins after this much silence.
constexpr float kSoundLevel = 0.1f;
constexpr std::int64_t kSilenceBeforeOnset = 40'000'000;

}  // namespace

std::uint32_t rgbOf(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

bool alike(std::uint32_t a, std::uint32_t b) {
    int distance = 0;
    for (int shift : {16, 8, 0})
        distance += std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff));
    return distance < 30;
}

SeenAndHeard::SeenAndHeard(const std::string& display, int x, int y, const std::string& sink) {
    platform::AudioRecordingOptions options;
    options.source = sink + ".monitor";
    options.streamName = "Heard";
    options.bufferMilliseconds = 10;
    try {
        monitor_ = platform::makeAudioRecording(
            options,
            [this](platform::AudioBuffer buffer) {
                std::lock_guard lock(mutex_);
                const std::int64_t frames = buffer.frameCount();
                for (std::int64_t frame = 0; frame < frames; ++frame) {
                    const std::int64_t at =
                        buffer.presentationTimeNanos + frame * 1'000'000'000 / buffer.sampleRate;
                    if (firstHeard_ == 0) firstHeard_ = at;
                    bool loud = false;
                    for (int channel = 0; channel < buffer.channels; ++channel)
                        loud = loud ||
                               std::fabs(buffer.samples[frame * buffer.channels + channel]) > kSoundLevel;
                    if (!loud) continue;
                    if (at - (lastLoud_ > 0 ? lastLoud_ : firstHeard_) >= kSilenceBeforeOnset)
                        onsets_.push_back(at);
                    lastLoud_ = at;
                }
                heardThrough_ = buffer.presentationTimeNanos + frames * 1'000'000'000 / buffer.sampleRate;
            },
            [this](const std::string& reason) {
                std::lock_guard lock(mutex_);
                if (error_.empty()) error_ = reason;
            });
        monitor_->start();
    } catch (const std::exception& e) {
        error_ = e.what();
        monitor_.reset();
    }
    screen_ = std::make_unique<ScreenWatch>(display, x, y, 1, 1, [](const std::uint8_t* pixel, int, int) {
        return static_cast<std::int64_t>(rgbOf(pixel[2], pixel[1], pixel[0]));
    });
    if (error_.empty()) error_ = screen_->error();
}

SeenAndHeard::~SeenAndHeard() {
    screen_.reset();
    if (monitor_) monitor_->stop();
}

std::vector<SeenAndHeard::ColourChange> SeenAndHeard::changes() const {
    std::vector<ColourChange> changes;
    for (const ScreenWatch::Change& change : screen_->changes())
        changes.push_back({change.notBefore, change.by, static_cast<std::uint32_t>(change.value)});
    return changes;
}

std::optional<std::uint32_t> SeenAndHeard::colour() const {
    const std::optional<std::int64_t> value = screen_->value();
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::vector<std::int64_t> SeenAndHeard::onsets() const {
    std::lock_guard lock(mutex_);
    return onsets_;
}

std::int64_t SeenAndHeard::heardThrough() const {
    std::lock_guard lock(mutex_);
    return heardThrough_;
}

}  // namespace vistrel::test
