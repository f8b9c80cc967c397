#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

#include "core/platform/pulse/AudioRecording.h"

namespace vistrel::platform {
namespace {

struct SimpleDeleter {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using SimplePtr = std::unique_ptr<pa_simple, SimpleDeleter>;

std::int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class PulseAudioRecording final : public AudioRecording {
public:
    PulseAudioRecording(AudioRecordingOptions options, BufferHandler onBuffer, ErrorHandler onError)
        : options_(std::move(options)), onBuffer_(std::move(onBuffer)), onError_(std::move(onError)) {}
    ~PulseAudioRecording() override { stop(); }

    void start() override {
        if (thread_.joinable()) return;
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = static_cast<std::uint32_t>(options_.sampleRate);
        spec.channels = static_cast<std::uint8_t>(options_.channels);
        const std::uint32_t chunkBytes =
            static_cast<std::uint32_t>(options_.sampleRate * options_.bufferMilliseconds / 1000) *
            static_cast<std::uint32_t>(options_.channels) * 4u;
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = chunkBytes;
        int error = 0;
        simple_.reset(pa_simple_new(nullptr, "OrvaneVistrel", PA_STREAM_RECORD, options_.source.c_str(),
                                    options_.streamName.c_str(), &spec, nullptr, &attributes, &error));
        if (!simple_)
            throw AudioRecordingError("Cannot record \"" + options_.source + "\": " + pa_strerror(error));
        chunkFrames_ = static_cast<int>(chunkBytes / (4u * static_cast<std::uint32_t>(options_.channels)));
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        simple_.reset();
    }

private:
    void run() {
        const std::int64_t rate = options_.sampleRate;
        std::int64_t anchor = 0;  // monotonic time of sample 0
        std::int64_t samplesRead = 0;
        bool anchored = false;
        while (running_) {
            AudioBuffer buffer;
            buffer.channels = options_.channels;
            buffer.sampleRate = options_.sampleRate;
            buffer.samples.resize(static_cast<std::size_t>(chunkFrames_) * options_.channels);
            int error = 0;
            if (pa_simple_read(simple_.get(), buffer.samples.data(), buffer.samples.size() * sizeof(float),
                               &error) < 0) {
                running_ = false;
                if (onError_) onError_(std::string("Audio recording stopped: ") + pa_strerror(error));
                break;
            }
            // The last sample read was captured about `latency` ago.
            const pa_usec_t latency = pa_simple_get_latency(simple_.get(), &error);
            const std::int64_t endTime = monotonicNow() - static_cast<std::int64_t>(latency) * 1000;
            const std::int64_t expectedStart = anchor + samplesRead * 1'000'000'000 / rate;
            const std::int64_t measuredStart =
                endTime - static_cast<std::int64_t>(chunkFrames_) * 1'000'000'000 / rate;
            if (!anchored || std::llabs(measuredStart - expectedStart) > 100'000'000) {
                anchor = measuredStart - samplesRead * 1'000'000'000 / rate;
                anchored = true;
            }
            buffer.presentationTimeNanos = anchor + samplesRead * 1'000'000'000 / rate;
            samplesRead += chunkFrames_;
            if (onBuffer_) onBuffer_(std::move(buffer));
        }
    }

    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    SimplePtr simple_;
    int chunkFrames_ = 960;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioRecording> makeAudioRecording(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError) {
    return std::make_unique<PulseAudioRecording>(options, std::move(onBuffer), std::move(onError));
}

}  // namespace vistrel::platform
