#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

#include "core/platform/pulse/AudioPlayback.h"

namespace vistrel::platform {

namespace {

class PulsePlayback final : public AudioPlayback {
public:
    PulsePlayback(pa_simple* stream, int sampleRate, int channels)
        : stream_(stream, pa_simple_free), sampleRate_(sampleRate), channels_(channels) {}

    bool write(const float* samples, int frames) override {
        int error = 0;
        if (pa_simple_write(stream_.get(), samples, static_cast<size_t>(frames) * channels_ * sizeof(float),
                            &error) < 0)
            return false;
        written_ += frames;
        return true;
    }

    std::int64_t playedFrames() override {
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(stream_.get(), &error);
        if (latency == static_cast<pa_usec_t>(-1)) return written_;
        const auto waiting = static_cast<std::int64_t>(latency * sampleRate_ / 1'000'000);
        return std::max<std::int64_t>(0, written_ - waiting);
    }

    void drain() override {
        int error = 0;
        pa_simple_drain(stream_.get(), &error);
    }

private:
    std::unique_ptr<pa_simple, void (*)(pa_simple*)> stream_;
    int sampleRate_;
    int channels_;
    std::int64_t written_ = 0;
};

}  // namespace

std::unique_ptr<AudioPlayback> makeAudioPlayback(int sampleRate, int channels,
                                                 const std::string& streamName) {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32LE;
    format.rate = static_cast<uint32_t>(sampleRate);
    format.channels = static_cast<uint8_t>(channels);
    // About 100 ms in the server: short enough that pausing and seeking feel immediate.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(sampleRate / 10 * channels * sizeof(float));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Orvane Vistrel", PA_STREAM_PLAYBACK, nullptr,
                                      streamName.c_str(), &format, nullptr, &attributes, &error);
    if (!stream) return nullptr;
    return std::make_unique<PulsePlayback>(stream, sampleRate, channels);
}

}  // namespace vistrel::platform
