// A recording of one PulseAudio source on the asynchronous API: a threaded main loop reads the
// stream and stamps every chunk with the capture time of its first sample, from the stream's
// timing snapshots (see AudioCaptureClock). Streams kept ready (AudioStandby) wait in a registry
// of this process until a recording of their source takes one over.

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "core/platform/pulse/AudioCaptureClock.h"
#include "core/platform/pulse/AudioRecording.h"

namespace vistrel::platform {
namespace {

std::int64_t clockNanos(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// While a stream has no handler (kept ready), the audio of this last stretch is kept for the
// recording that takes it over: the buffers captured since that recording's start, and a little
// before, which its movie cuts at its first frame.
constexpr std::int64_t kKeptNanos = 1'000'000'000;

using BufferHandler = AudioRecording::BufferHandler;
using ErrorHandler = AudioRecording::ErrorHandler;

// One connected record stream of a source.
class PulseStream {
public:
    explicit PulseStream(AudioRecordingOptions options)
        : options_(std::move(options)), clock_(options_.sampleRate) {}
    ~PulseStream() { stop(); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    const AudioRecordingOptions& options() const { return options_; }

    // Whether the stream has handed over audio, and whether it has ended (an error, or stop()).
    bool delivering() {
        std::lock_guard guard(deliveredMutex_);
        return deliveredThrough_ > 0 && !ended_;
    }
    bool ended() {
        std::lock_guard guard(deliveredMutex_);
        return ended_;
    }

    // From now on the stream's buffers and failure go to these handlers; the buffers it kept
    // while it had none go first (on the calling thread).
    void attach(BufferHandler onBuffer, ErrorHandler onError) {
        if (mainloop_) pa_threaded_mainloop_lock(mainloop_);
        onBuffer_ = std::move(onBuffer);
        onError_ = std::move(onError);
        std::deque<AudioBuffer> kept = std::move(kept_);
        kept_.clear();
        if (onBuffer_)
            for (AudioBuffer& buffer : kept) onBuffer_(std::move(buffer));
        if (mainloop_) pa_threaded_mainloop_unlock(mainloop_);
    }

    void start() {
        if (mainloop_) return;
        frameBytes_ = static_cast<std::size_t>(options_.channels) * sizeof(float);
        mainloop_ = pa_threaded_mainloop_new();
        if (!mainloop_) throw AudioRecordingError("Cannot record \"" + options_.source + "\": out of memory");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "OrvaneVistrel");
        if (!context_) {
            teardown();
            throw AudioRecordingError("Cannot record \"" + options_.source + "\": out of memory");
        }
        pa_context_set_state_callback(context_, &PulseStream::contextState, this);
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
        pa_stream_set_state_callback(stream_, &PulseStream::streamState, this);
        pa_stream_set_read_callback(stream_, &PulseStream::readable, this);
        pa_stream_set_suspended_callback(stream_, &PulseStream::interrupted, this);
        pa_stream_set_moved_callback(stream_, &PulseStream::interrupted, this);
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

    void stop() {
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

    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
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
        pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->mainloop_, 0);
    }

    static void streamState(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseStream*>(user);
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
        auto* self = static_cast<PulseStream*>(user);
        if (!self->running_) return;
        self->finishBuffer();
        self->deliver(self->clock_.restart());
    }

    static void timingUpdated(pa_stream*, int, void* user) {
        static_cast<PulseStream*>(user)->timingRequested_ = false;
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
        auto* self = static_cast<PulseStream*>(user);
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
                if (onBuffer_) {
                    onBuffer_(std::move(buffer));
                } else {
                    kept_.push_back(std::move(buffer));
                    const std::int64_t from = kept_.back().presentationTimeNanos - kKeptNanos;
                    while (kept_.front().presentationTimeNanos < from) kept_.pop_front();
                }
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
    bool afterGap_ = false;         // a hole was delivered since the last buffer
    std::deque<AudioBuffer> kept_;  // while there is no handler: the last kKeptNanos of audio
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

bool sameSource(const AudioRecordingOptions& a, const AudioRecordingOptions& b) {
    return a.source == b.source && a.streamName == b.streamName && a.sampleRate == b.sampleRate &&
           a.channels == b.channels && a.bufferMilliseconds == b.bufferMilliseconds;
}

// The streams kept ready in this process, each with the standby that keeps it.
struct ReadyStreams {
    struct Entry {
        const void* owner;
        std::unique_ptr<PulseStream> stream;
    };
    std::mutex mutex;
    std::vector<Entry> entries;

    static ReadyStreams& shared() {
        static ReadyStreams streams;
        return streams;
    }

    // A running stream of the source, no longer kept by its standby; none when there is none.
    std::unique_ptr<PulseStream> take(const AudioRecordingOptions& options) {
        std::lock_guard guard(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!sameSource(it->stream->options(), options) || it->stream->ended()) continue;
            std::unique_ptr<PulseStream> stream = std::move(it->stream);
            entries.erase(it);
            return stream;
        }
        return nullptr;
    }
};

class PulseAudioRecording final : public AudioRecording {
public:
    PulseAudioRecording(AudioRecordingOptions options, BufferHandler onBuffer, ErrorHandler onError)
        : options_(std::move(options)), onBuffer_(std::move(onBuffer)), onError_(std::move(onError)) {}
    ~PulseAudioRecording() override { stop(); }

    // Takes over a stream of the source kept ready, when there is one: its audio is there from
    // the first moment. Otherwise connects a new one, whose first sound may come up to a second
    // after the connection (a monitor's: when the sink has settled on the new latency).
    void start() override {
        if (stream_) return;
        std::unique_ptr<PulseStream> stream = ReadyStreams::shared().take(options_);
        if (!stream) {
            stream = std::make_unique<PulseStream>(options_);
            stream->start();
        }
        stream->attach(onBuffer_, onError_);
        stream_ = std::move(stream);
    }

    void stop() override {
        if (stream_) stream_->stop();
    }

    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) override {
        return stream_ && stream_->waitForCaptureTime(timeNanos, timeout);
    }

private:
    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    std::unique_ptr<PulseStream> stream_;
};

class PulseAudioStandby final : public AudioStandby {
public:
    ~PulseAudioStandby() override { keep({}); }

    void keep(const std::vector<AudioRecordingOptions>& sources) override {
        wanted_ = sources;
        ReadyStreams& ready = ReadyStreams::shared();
        std::vector<std::unique_ptr<PulseStream>> closing;
        std::vector<AudioRecordingOptions> missing = sources;
        {
            std::lock_guard guard(ready.mutex);
            for (auto it = ready.entries.begin(); it != ready.entries.end();) {
                if (it->owner != this) {
                    ++it;
                    continue;
                }
                const auto wanted = std::find_if(missing.begin(), missing.end(), [&](const auto& options) {
                    return sameSource(options, it->stream->options());
                });
                if (wanted != missing.end() && !it->stream->ended()) {
                    missing.erase(wanted);
                    ++it;
                } else {
                    closing.push_back(std::move(it->stream));
                    it = ready.entries.erase(it);
                }
            }
        }
        closing.clear();  // stopped outside the registry's lock
        for (const AudioRecordingOptions& options : missing) {
            auto stream = std::make_unique<PulseStream>(options);
            try {
                stream->start();
            } catch (const AudioRecordingError&) {
                continue;  // not kept ready: a recording connects it itself (and reports why it cannot)
            }
            std::lock_guard guard(ready.mutex);
            ready.entries.push_back({this, std::move(stream)});
        }
    }

    bool ready() const override {
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard guard(ready.mutex);
        return std::all_of(wanted_.begin(), wanted_.end(), [&](const AudioRecordingOptions& options) {
            return std::any_of(ready.entries.begin(), ready.entries.end(), [&](const ReadyStreams::Entry& e) {
                return e.owner == this && sameSource(e.stream->options(), options) && e.stream->delivering();
            });
        });
    }

private:
    std::vector<AudioRecordingOptions> wanted_;
};

}  // namespace

std::unique_ptr<AudioRecording> makeAudioRecording(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError) {
    return std::make_unique<PulseAudioRecording>(options, std::move(onBuffer), std::move(onError));
}

std::unique_ptr<AudioStandby> makeAudioStandby() { return std::make_unique<PulseAudioStandby>(); }

}  // namespace vistrel::platform
