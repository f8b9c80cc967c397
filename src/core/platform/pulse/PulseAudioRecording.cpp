// A recording of one PulseAudio source on the asynchronous API: a threaded main loop reads the
// stream and stamps every chunk with the capture time of its first sample, from the stream's
// timing snapshots (see AudioCaptureClock). Streams kept ready (AudioStandby) wait in a registry
// of this process until a recording of their source takes one over; the standby connects them on
// a thread of its own. Every wait for the server is bounded (kSoundServerAnswerLimit).

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "core/platform/pulse/AudioCaptureClock.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/pulse/ServerWatch.h"

namespace vistrel::platform {
namespace {

using pulse_internal::ServerWatch;

std::int64_t clockNanos(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// While a stream has no handler (kept ready), the audio of this last stretch is kept for the
// recording that takes it over: the buffers captured since that recording's start, and a little
// before, which its movie cuts at its first frame.
constexpr std::int64_t kKeptNanos = 1'000'000'000;
// How often a stream kept ready asks the server for a timing snapshot (a recording's: after
// every read).
constexpr std::int64_t kKeptTimingIntervalNanos = 500'000'000;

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
    // Whether its source is suspended now (nothing uses the device): it delivers nothing then.
    bool suspended() {
        std::lock_guard guard(deliveredMutex_);
        return suspended_ && !ended_;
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

    // Connects, waiting for the server at most kSoundServerAnswerLimit. Throws
    // AudioRecordingError when it cannot; at once when the server left a call unanswered a moment
    // ago, unless this is a `probe` (the standby's attempts in the background).
    void start(bool probe) {
        if (mainloop_) return;
        ServerWatch& watch = ServerWatch::shared();
        if (!watch.mayAsk(probe))
            throw AudioRecordingError("Cannot record \"" + options_.source + "\": " + kUnanswered);
        frameBytes_ = static_cast<std::size_t>(options_.channels) * sizeof(float);
        mainloop_ = pa_threaded_mainloop_new();
        if (!mainloop_) throw AudioRecordingError("Cannot record \"" + options_.source + "\": out of memory");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "OrvaneVistrel");
        if (!context_) {
            teardown();
            throw AudioRecordingError("Cannot record \"" + options_.source + "\": out of memory");
        }
        pa_context_set_state_callback(context_, &PulseStream::contextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(mainloop_) < 0)
            failStart();
        pa_threaded_mainloop_lock(mainloop_);
        // A server that accepts the connection and then says nothing (stopped, hung) is given up
        // on after the limit.
        limit_ = pa_context_rttime_new(
            context_,
            pa_rtclock_now() +
                static_cast<pa_usec_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(kSoundServerAnswerLimit).count()),
            &PulseStream::limitReached, this);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state) || unanswered_) {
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
        auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY |
            (options_.timed ? PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE : PA_STREAM_NOFLAGS));
        if (options_.letsDeviceSuspend)
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (pa_stream_connect_record(stream_, options_.source.c_str(), &attributes, flags) < 0) {
            pa_threaded_mainloop_unlock(mainloop_);
            failStart();
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state) || unanswered_) {
                pa_threaded_mainloop_unlock(mainloop_);
                failStart();
            }
            pa_threaded_mainloop_wait(mainloop_);
        }
        freeLimit();
        running_ = true;
        {
            std::lock_guard guard(deliveredMutex_);
            suspended_ = pa_stream_is_suspended(stream_) == 1;
        }
        pa_threaded_mainloop_unlock(mainloop_);
        watch.answered();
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

    // A suspended source captures nothing, so there is nothing to wait for.
    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
        std::unique_lock lock(deliveredMutex_);
        delivered_.wait_for(lock, timeout,
                            [&] { return ended_ || suspended_ || deliveredThrough_ >= timeNanos; });
        return deliveredThrough_ >= timeNanos || (suspended_ && !ended_);
    }

private:
    struct Chunk {
        std::vector<float> samples;  // empty: a hole the stream reported
    };

    static constexpr const char* kUnanswered = "the sound server does not answer";

    [[noreturn]] void failStart() {
        std::string reason = context_ ? pa_strerror(pa_context_errno(context_)) : "no sound server";
        if (unanswered_) {
            reason = kUnanswered;
            ServerWatch::shared().unanswered();
        }
        teardown();
        throw AudioRecordingError("Cannot record \"" + options_.source + "\": " + reason);
    }

    static void limitReached(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        self->unanswered_ = true;
        pa_threaded_mainloop_signal(self->mainloop_, 0);
    }

    // Under the main loop's lock, or with its thread stopped.
    void freeLimit() {
        if (!limit_) return;
        pa_threaded_mainloop_get_api(mainloop_)->time_free(limit_);
        limit_ = nullptr;
    }

    // Without the main loop's lock (its thread is stopped here).
    void teardown() {
        if (mainloop_) pa_threaded_mainloop_stop(mainloop_);
        if (mainloop_) freeLimit();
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
            {
                std::lock_guard guard(self->deliveredMutex_);
                self->ended_ = true;
                self->delivered_.notify_all();
            }
            if (self->onError_)
                self->onError_(std::string("Audio recording stopped: ") +
                               pa_strerror(pa_context_errno(self->context_)));
        }
    }

    // The source was suspended or resumed, or the stream moved to another source: the audio
    // that follows is not the continuation of what came before.
    static void interrupted(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        if (!self->running_) return;
        self->finishBuffer();
        self->deliver(self->clock_.restart());
        // A snapshot from before counts the samples on across the pause: the stream's audio is
        // measured again only from a snapshot taken after it.
        ++self->interruptions_;
        self->timingRequested_ = false;
        std::lock_guard guard(self->deliveredMutex_);
        self->suspended_ = pa_stream_is_suspended(stream) == 1;
        self->delivered_.notify_all();
    }

    static void timingUpdated(pa_stream*, int success, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        self->timingRequested_ = false;
        if (success && self->requestedAfter_ == self->interruptions_) self->snapshotAfter_ = self->interruptions_;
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
            const bool snapshotValid = self->snapshotAfter_ == self->interruptions_;
            self->take(data, bytes / self->frameBytes_,
                       self->options_.timed && snapshotValid ? self->measure() : std::optional<std::int64_t>());
            pa_stream_drop(stream);
        }
        // Fresh snapshots keep the measurements close to the stream. A snapshot stays true for
        // the samples read after it (they are counted on from it), so a stream kept ready asks
        // only now and then: a recording that takes it over asks after every read again.
        const std::int64_t now = clockNanos(CLOCK_MONOTONIC);
        const bool kept = !self->onBuffer_;
        const bool stale = self->snapshotAfter_ != self->interruptions_;
        if (self->running_ && self->options_.timed && !self->timingRequested_ &&
            (!kept || stale || now - self->lastTimingRequest_ >= kKeptTimingIntervalNanos)) {
            if (pa_operation* operation = pa_stream_update_timing_info(stream, &timingUpdated, self)) {
                self->timingRequested_ = true;
                self->requestedAfter_ = self->interruptions_;
                self->lastTimingRequest_ = now;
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
    pa_time_event* limit_ = nullptr;  // while connecting
    std::size_t frameBytes_ = 8;
    // Main loop thread (under its lock).
    bool unanswered_ = false;
    bool running_ = false;
    bool timingRequested_ = false;
    std::int64_t lastTimingRequest_ = 0;
    // Suspensions and moves so far; the latest snapshot was asked for after this many (-1: none
    // yet), and the request in flight after this many.
    std::int64_t interruptions_ = 0;
    std::int64_t snapshotAfter_ = -1;
    std::int64_t requestedAfter_ = -1;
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
    bool suspended_ = false;
};

bool sameSource(const AudioRecordingOptions& a, const AudioRecordingOptions& b) {
    return std::tie(a.source, a.streamName, a.sampleRate, a.channels, a.bufferMilliseconds, a.letsDeviceSuspend,
                    a.timed) ==
           std::tie(b.source, b.streamName, b.sampleRate, b.channels, b.bufferMilliseconds, b.letsDeviceSuspend,
                    b.timed);
}

// The streams kept ready in this process, each with the standby that keeps it.
struct ReadyStreams {
    struct Entry {
        const void* owner;
        std::unique_ptr<PulseStream> stream;
    };
    std::mutex mutex;
    std::vector<Entry> entries;

    // Never destroyed: a standby's thread may still be connecting while the process exits.
    static ReadyStreams& shared() {
        static ReadyStreams* streams = new ReadyStreams;
        return *streams;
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
    void start() override { start(false); }
    void startInBackground() override { start(true); }

    void stop() override {
        if (stream_) stream_->stop();
    }

    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) override {
        return stream_ && stream_->waitForCaptureTime(timeNanos, timeout);
    }

private:
    void start(bool background) {
        if (stream_) return;
        std::unique_ptr<PulseStream> stream = ReadyStreams::shared().take(options_);
        if (!stream) {
            stream = std::make_unique<PulseStream>(options_);
            stream->start(background);
        }
        stream->attach(onBuffer_, onError_);
        stream_ = std::move(stream);
    }

    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    std::unique_ptr<PulseStream> stream_;
};

// The standby's wishes and its thread's state, shared with the handlers of the streams it keeps
// (which tell it when one ended).
struct StandbyState {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<AudioRecordingOptions> wanted;
    // When each source asked for may be connected next: absent or past: now; a source the
    // standby connected waits for the next keep() (a recording may take it over meanwhile).
    std::vector<std::pair<AudioRecordingOptions, std::chrono::steady_clock::time_point>> nextAttempt;
    std::vector<std::pair<AudioRecordingOptions, int>> failures;  // consecutive, per source
    bool streamEnded = false;
    bool quit = false;

    template <typename T>
    static T* find(std::vector<std::pair<AudioRecordingOptions, T>>& list, const AudioRecordingOptions& options) {
        for (auto& [source, value] : list)
            if (sameSource(source, options)) return &value;
        return nullptr;
    }
    template <typename T>
    static void set(std::vector<std::pair<AudioRecordingOptions, T>>& list, const AudioRecordingOptions& options,
                    T value) {
        if (T* existing = find(list, options))
            *existing = value;
        else
            list.emplace_back(options, value);
    }
};

class PulseAudioStandby final : public AudioStandby {
public:
    using Clock = std::chrono::steady_clock;
    // A source that cannot be connected is tried again after 1, 2, 4 and then every 5 seconds.
    static constexpr std::chrono::seconds kLongestRetry{5};

    ~PulseAudioStandby() override {
        keep({});
        {
            std::lock_guard guard(state_->mutex);
            state_->quit = true;
        }
        state_->wake.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    void keep(const std::vector<AudioRecordingOptions>& sources) override {
        std::vector<std::unique_ptr<PulseStream>> closing;
        {
            std::lock_guard guard(state_->mutex);
            state_->wanted = sources;
            state_->nextAttempt.clear();  // whatever is missing is connected now
            state_->failures.clear();
            closing = takeKept([&](const PulseStream& stream) {
                return !std::any_of(sources.begin(), sources.end(),
                                    [&](const auto& options) { return sameSource(options, stream.options()); });
            });
            if (!sources.empty() && !worker_.joinable()) worker_ = std::thread([this] { run(); });
        }
        state_->wake.notify_all();
        closing.clear();  // stopped here, outside the locks: closing a stream never waits for the server
    }

    bool ready() const override {
        std::lock_guard guard(state_->mutex);
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard registry(ready.mutex);
        return std::all_of(state_->wanted.begin(), state_->wanted.end(), [&](const AudioRecordingOptions& options) {
            return std::any_of(ready.entries.begin(), ready.entries.end(), [&](const ReadyStreams::Entry& e) {
                return e.owner == this && sameSource(e.stream->options(), options) &&
                       (e.stream->delivering() || e.stream->suspended());
            });
        });
    }

private:
    // The streams this standby keeps that `drop` picks, out of the registry (state lock held).
    template <typename Drop>
    std::vector<std::unique_ptr<PulseStream>> takeKept(Drop drop) {
        std::vector<std::unique_ptr<PulseStream>> taken;
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard registry(ready.mutex);
        for (auto it = ready.entries.begin(); it != ready.entries.end();) {
            if (it->owner == this && drop(*it->stream)) {
                taken.push_back(std::move(it->stream));
                it = ready.entries.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    bool kept(const AudioRecordingOptions& options) {
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard registry(ready.mutex);
        return std::any_of(ready.entries.begin(), ready.entries.end(), [&](const ReadyStreams::Entry& e) {
            return e.owner == this && sameSource(e.stream->options(), options);
        });
    }

    // The standby's thread: connects what is asked for and missing, one source at a time, and
    // sleeps until a source is due again, the wishes change, or a kept stream ends. Streams are
    // started and stopped outside the state's lock (their own thread takes it to report an end).
    void run() {
        std::unique_lock lock(state_->mutex);
        while (!state_->quit) {
            const Clock::time_point now = Clock::now();
            if (state_->streamEnded) {
                state_->streamEnded = false;
                auto ended = takeKept([](PulseStream& stream) { return stream.ended(); });
                for (const auto& stream : ended) StandbyState::set(state_->nextAttempt, stream->options(), now);
                lock.unlock();
                ended.clear();
                lock.lock();
                continue;
            }
            std::optional<AudioRecordingOptions> due;
            std::optional<Clock::time_point> wakeAt;
            for (const AudioRecordingOptions& options : state_->wanted) {
                if (kept(options)) continue;
                const Clock::time_point* at = StandbyState::find(state_->nextAttempt, options);
                if (!at || *at <= now) {
                    due = options;
                    break;
                }
                if (*at != Clock::time_point::max() && (!wakeAt || *at < *wakeAt)) wakeAt = *at;
            }
            if (!due) {
                if (wakeAt)
                    state_->wake.wait_until(lock, *wakeAt);
                else
                    state_->wake.wait(lock);
                continue;
            }
            lock.unlock();
            auto stream = std::make_unique<PulseStream>(*due);
            bool connected = true;
            try {
                stream->start(true);
                // Kept without a handler; an end of the stream wakes this thread to connect it anew.
                stream->attach({}, [state = state_](const std::string&) {
                    {
                        std::lock_guard guard(state->mutex);
                        state->streamEnded = true;
                    }
                    state->wake.notify_all();
                });
            } catch (const AudioRecordingError&) {
                connected = false;
            }
            lock.lock();
            const bool wanted = std::any_of(state_->wanted.begin(), state_->wanted.end(),
                                            [&](const auto& options) { return sameSource(options, *due); });
            if (!connected) {
                int* failures = StandbyState::find(state_->failures, *due);
                if (!failures) failures = &state_->failures.emplace_back(*due, 0).second;
                const std::chrono::seconds wait =
                    std::min(kLongestRetry, std::chrono::seconds(1 << std::min(*failures, 3)));
                ++*failures;
                StandbyState::set(state_->nextAttempt, *due, Clock::now() + wait);
                continue;
            }
            if (!wanted || state_->quit || kept(*due)) {
                lock.unlock();
                stream.reset();
                lock.lock();
                continue;
            }
            StandbyState::set(state_->nextAttempt, *due, Clock::time_point::max());
            StandbyState::set(state_->failures, *due, 0);
            ReadyStreams& ready = ReadyStreams::shared();
            std::lock_guard registry(ready.mutex);
            ready.entries.push_back({this, std::move(stream)});
        }
    }

    std::shared_ptr<StandbyState> state_ = std::make_shared<StandbyState>();
    std::thread worker_;
};

}  // namespace

std::unique_ptr<AudioRecording> makeAudioRecording(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError) {
    return std::make_unique<PulseAudioRecording>(options, std::move(onBuffer), std::move(onError));
}

std::unique_ptr<AudioStandby> makeAudioStandby() { return std::make_unique<PulseAudioStandby>(); }

}  // namespace vistrel::platform
