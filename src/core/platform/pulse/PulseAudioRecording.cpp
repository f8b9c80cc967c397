// A recording of one PulseAudio source on the asynchronous API: a threaded main loop reads the
// stream and stamps every chunk with the capture time of its first sample, from the stream's
// timing snapshots (see AudioCaptureClock).

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>

#include "core/platform/pulse/AudioCaptureClock.h"
#include "core/platform/pulse/AudioRecording.h"

namespace vistrel::platform {
namespace {

std::int64_t clockNanos(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class PulseAudioRecording final : public AudioRecording {
public:
    PulseAudioRecording(AudioRecordingOptions options, BufferHandler onBuffer, ErrorHandler onError)
        : options_(std::move(options)),
          onBuffer_(std::move(onBuffer)),
          onError_(std::move(onError)),
          clock_(options_.sampleRate) {}
    ~PulseAudioRecording() override { stop(); }

    void start() override {
        if (mainloop_) return;
        frameBytes_ = static_cast<std::size_t>(options_.channels) * sizeof(float);
        mainloop_ = pa_threaded_mainloop_new();
        if (!mainloop_) throw AudioRecordingError("Cannot record \"" + options_.source + "\": out of memory");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "OrvaneVistrel");
        if (!context_) {
            teardown();
            throw AudioRecordingError("Cannot record \"" + options_.source + "\": out of memory");
        }
        pa_context_set_state_callback(context_, &PulseAudioRecording::contextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 ||
            pa_threaded_mainloop_start(mainloop_) < 0)
            failStart();
        pa_threaded_mainloop_lock(mainloop_);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                pa_threaded_mainloop_unlock(mainloop_);
                failStart();
            }
            pa_threaded_mainloop_wait(mainloop_);
        }

        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = static_cast<std::uint32_t>(options_.sampleRate);
        spec.channels = static_cast<std::uint8_t>(options_.channels);
        stream_ = pa_stream_new(context_, options_.streamName.c_str(), &spec, nullptr);
        if (!stream_) {
            pa_threaded_mainloop_unlock(mainloop_);
            failStart();
        }
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(
            static_cast<std::size_t>(options_.sampleRate * options_.bufferMilliseconds / 1000) * frameBytes_);
        pa_stream_set_state_callback(stream_, &PulseAudioRecording::streamState, this);
        pa_stream_set_read_callback(stream_, &PulseAudioRecording::readable, this);
        pa_stream_set_suspended_callback(stream_, &PulseAudioRecording::interrupted, this);
        pa_stream_set_moved_callback(stream_, &PulseAudioRecording::interrupted, this);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_, options_.source.c_str(), &attributes, flags) < 0) {
            pa_threaded_mainloop_unlock(mainloop_);
            failStart();
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) {
                pa_threaded_mainloop_unlock(mainloop_);
                failStart();
            }
            pa_threaded_mainloop_wait(mainloop_);
        }
        running_ = true;
        pa_threaded_mainloop_unlock(mainloop_);
    }

    void stop() override {
        if (!mainloop_) return;
        pa_threaded_mainloop_lock(mainloop_);
        if (running_) {  // the buffer being filled, and chunks held for a jump being confirmed
            finishBuffer();
            deliver(clock_.flush());
        }
        running_ = false;
        pa_threaded_mainloop_unlock(mainloop_);
        teardown();
        std::lock_guard guard(deliveredMutex_);
        ended_ = true;
        delivered_.notify_all();
    }

    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(deliveredMutex_);
        return delivered_.wait_for(lock, timeout, [&] { return ended_ || deliveredThrough_ >= timeNanos; }) &&
               deliveredThrough_ >= timeNanos;
    }

private:
    struct Chunk {
        std::vector<float> samples;  // empty: a hole the stream reported
    };

    [[noreturn]] void failStart() {
        const std::string reason = context_ ? pa_strerror(pa_context_errno(context_)) : "no sound server";
        teardown();
        throw AudioRecordingError("Cannot record \"" + options_.source + "\": " + reason);
    }

    // Without the main loop's lock (its thread is stopped here).
    void teardown() {
        if (mainloop_) pa_threaded_mainloop_stop(mainloop_);
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
            pa_stream_set_moved_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (mainloop_) {
            pa_threaded_mainloop_free(mainloop_);
            mainloop_ = nullptr;
        }
    }

    static void contextState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseAudioRecording*>(self)->mainloop_, 0);
    }

    static void streamState(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseAudioRecording*>(user);
        pa_threaded_mainloop_signal(self->mainloop_, 0);
        if (self->running_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->running_ = false;
            if (self->onError_)
                self->onError_(std::string("Audio recording stopped: ") +
                               pa_strerror(pa_context_errno(self->context_)));
            std::lock_guard guard(self->deliveredMutex_);
            self->ended_ = true;
            self->delivered_.notify_all();
        }
    }

    // The source was suspended or resumed, or the stream moved to another source: the audio
    // that follows is not the continuation of what came before.
    static void interrupted(pa_stream*, void* user) {
        auto* self = static_cast<PulseAudioRecording*>(user);
        if (!self->running_) return;
        self->finishBuffer();
        self->deliver(self->clock_.restart());
    }

    static void timingUpdated(pa_stream*, int, void* user) {
        static_cast<PulseAudioRecording*>(user)->timingRequested_ = false;
    }

    std::int64_t bytesToNanos(std::int64_t bytes) const {
        return bytes / static_cast<std::int64_t>(frameBytes_) * 1'000'000'000 / options_.sampleRate;
    }

    // The capture time of the sample at the stream's read index, from the latest timing
    // snapshot: at the snapshot's time the server's queue ended at the write index, and the
    // source still held `source_usec` of captured audio (a monitor: the sink will play what it
    // posted `sink_usec` later).
    std::optional<std::int64_t> measure() const {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        if (!timing || timing->read_index_corrupt || timing->write_index_corrupt) return std::nullopt;
        // A snapshot from before the server queued anything can predate the stream's start.
        if (timing->write_index <= 0) return std::nullopt;
        if (timing->timestamp.tv_sec == 0 && timing->timestamp.tv_usec == 0) return std::nullopt;
        // The snapshot's time is on the system clock: bring it to the monotonic one.
        const std::int64_t snapshot = static_cast<std::int64_t>(pa_timeval_load(&timing->timestamp)) * 1000 -
                                      (clockNanos(CLOCK_REALTIME) - clockNanos(CLOCK_MONOTONIC));
        return snapshot - static_cast<std::int64_t>(timing->source_usec) * 1000 +
               static_cast<std::int64_t>(timing->sink_usec) * 1000 -
               bytesToNanos(timing->write_index - timing->read_index);
    }

    static void readable(pa_stream* stream, std::size_t, void* user) {
        auto* self = static_cast<PulseAudioRecording*>(user);
        while (self->running_ && pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
            self->take(data, bytes / self->frameBytes_, self->measure());
            pa_stream_drop(stream);
        }
        // Fresh snapshots keep the measurements close to the stream.
        if (self->running_ && !self->timingRequested_) {
            if (pa_operation* operation = pa_stream_update_timing_info(stream, &timingUpdated, self)) {
                self->timingRequested_ = true;
                pa_operation_unref(operation);
            }
        }
    }

    // One piece of the stream (`data` null: a hole). The server hands over pieces of any size,
    // down to single frames: they are gathered into buffers of the asked-for length.
    void take(const void* data, std::size_t frames, std::optional<std::int64_t> measured) {
        if (!data) {
            finishBuffer();
            held_.push_back({});
            deliver(clock_.push(static_cast<std::int64_t>(frames), measured, clockNanos(CLOCK_MONOTONIC)));
            return;
        }
        if (!building_.measured && measured)
            building_.measured = *measured - building_.frames * 1'000'000'000 / options_.sampleRate;
        const auto* samples = static_cast<const float*>(data);
        building_.samples.insert(building_.samples.end(), samples,
                                 samples + frames * static_cast<std::size_t>(options_.channels));
        building_.frames += static_cast<std::int64_t>(frames);
        if (building_.frames >= options_.sampleRate * options_.bufferMilliseconds / 1000) finishBuffer();
    }

    void finishBuffer() {
        if (building_.frames == 0) return;
        Building done = std::move(building_);
        building_ = {};
        held_.push_back({std::move(done.samples)});
        deliver(clock_.push(done.frames, done.measured, clockNanos(CLOCK_MONOTONIC)));
    }

    // The chunks the clock has placed, oldest first (main loop thread, or stop()). A buffer
    // continues the one delivered before it unless the clock started a new run or a hole lies
    // between them.
    void deliver(const std::vector<AudioCaptureClock::Stamped>& stamped) {
        for (const auto& placed : stamped) {
            if (held_.empty()) break;
            Chunk chunk = std::move(held_.front());
            held_.pop_front();
            if (chunk.samples.empty()) {
                afterGap_ = true;
            } else {
                AudioBuffer buffer;
                buffer.samples = std::move(chunk.samples);
                buffer.channels = options_.channels;
                buffer.sampleRate = options_.sampleRate;
                buffer.presentationTimeNanos = placed.timeNanos;
                buffer.sequence = nextSequence_++;
                buffer.continuesPrevious = placed.continues && !afterGap_;
                afterGap_ = false;
                if (onBuffer_) onBuffer_(std::move(buffer));
            }
            std::lock_guard guard(deliveredMutex_);
            deliveredThrough_ = placed.timeNanos + placed.frames * 1'000'000'000 / options_.sampleRate;
            delivered_.notify_all();
        }
    }

    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::size_t frameBytes_ = 8;
    // Main loop thread (under its lock).
    bool running_ = false;
    bool timingRequested_ = false;
    AudioCaptureClock clock_;
    std::deque<Chunk> held_;  // the chunks the clock holds, in the same order
    std::int64_t nextSequence_ = 0;
    bool afterGap_ = false;  // a hole was delivered since the last buffer
    struct Building {
        std::vector<float> samples;
        std::int64_t frames = 0;
        std::optional<std::int64_t> measured;  // of its first frame
    } building_;

    std::mutex deliveredMutex_;
    std::condition_variable delivered_;
    std::int64_t deliveredThrough_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<AudioRecording> makeAudioRecording(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError) {
    return std::make_unique<PulseAudioRecording>(options, std::move(onBuffer), std::move(onError));
}

}  // namespace vistrel::platform
