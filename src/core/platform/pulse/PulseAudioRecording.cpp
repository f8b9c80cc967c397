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
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "core/platform/pulse/AudioCaptureClock.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/pulse/ServerConnection.h"

namespace vistrel::platform {
namespace {

using pulse_internal::ServerConnection;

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
// How much audio a stream kept ready receives at a time: the server's fragment, and so how often
// it wakes this process (a level meter that listens needs no more than twenty levels a second).
// A recording that takes it over asks for fragments of its buffers' length again.
constexpr int kKeptFragmentMilliseconds = 50;
// While the source of a stream that has a handler is suspended, the server is asked this often
// whether it still is: the silence it captured meanwhile is handed over so (see askWhetherQuiet).
constexpr pa_usec_t kQuietQuestionIntervalUsec = 250'000;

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

    // From any thread: start() ends at once, under way or to come (it throws).
    void interrupt() { connection_.interrupt(); }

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

    // Besides its handler, listeners hear every buffer the stream delivers (a level meter), and
    // its end: a failure, or stop() by whoever holds it; a listener that comes after the end hears
    // of it at once. The handlers run under the listeners' lock, so they must not call back here.
    void listen(const void* key, BufferHandler onBuffer, ErrorHandler onEnd) {
        std::lock_guard guard(listenersMutex_);
        if (listenersTold_) {
            if (onEnd) onEnd(*listenersTold_);
            return;
        }
        listeners_.push_back({key, std::move(onBuffer), std::move(onEnd)});
    }
    // No handler of `key` runs after this returns.
    void unlisten(const void* key) {
        std::lock_guard guard(listenersMutex_);
        std::erase_if(listeners_, [key](const Listener& l) { return l.key == key; });
    }

    // From now on the stream's buffers and failure go to these handlers; the buffers it kept
    // while it had none go first (on the calling thread), and the silence of a source suspended
    // meanwhile follows them.
    void attach(BufferHandler onBuffer, ErrorHandler onError) {
        pa_threaded_mainloop* loop = connection_.loop();
        if (loop) pa_threaded_mainloop_lock(loop);
        onBuffer_ = std::move(onBuffer);
        onError_ = std::move(onError);
        if (onBuffer_ && keptReadyFragments_ && running_) {
            pa_buffer_attr attributes = bufferAttributes(options_.bufferMilliseconds);
            if (pa_operation* operation = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr))
                pa_operation_unref(operation);
            keptReadyFragments_ = false;
        }
        std::deque<AudioBuffer> kept = std::move(kept_);
        kept_.clear();
        if (onBuffer_)
            for (AudioBuffer& buffer : kept) onBuffer_(std::move(buffer));
        askWhetherQuiet();
        askWhetherQuietLater();
        if (loop) pa_threaded_mainloop_unlock(loop);
    }

    // Connects, waiting for the server at most kSoundServerAnswerLimit. Throws
    // AudioRecordingError when it cannot; at once when the server left a call unanswered a moment
    // ago, unless this is a `probe` (the standby's attempts in the background). A stream to be
    // kept ready receives larger fragments until a recording attaches to it.
    void start(bool probe, bool keptReady = false) {
        if (connection_.loop()) return;
        frameBytes_ = static_cast<std::size_t>(options_.channels) * sizeof(float);
        if (!connection_.connect(probe))
            throw AudioRecordingError("Cannot record \"" + options_.source + "\": " + connection_.failure());
        // The loop's lock is held from here on.
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = static_cast<std::uint32_t>(options_.sampleRate);
        spec.channels = static_cast<std::uint8_t>(options_.channels);
        stream_ = pa_stream_new(connection_.context(), options_.streamName.c_str(), &spec, nullptr);
        if (!stream_) failStart();
        keptReadyFragments_ = keptReady && kKeptFragmentMilliseconds > options_.bufferMilliseconds;
        const pa_buffer_attr attributes =
            bufferAttributes(keptReadyFragments_ ? kKeptFragmentMilliseconds : options_.bufferMilliseconds);
        pa_stream_set_state_callback(stream_, &PulseStream::streamState, this);
        pa_stream_set_read_callback(stream_, &PulseStream::readable, this);
        pa_stream_set_suspended_callback(stream_, &PulseStream::interrupted, this);
        pa_stream_set_moved_callback(stream_, &PulseStream::interrupted, this);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
        if (options_.letsDeviceSuspend)
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (pa_stream_connect_record(stream_, options_.source.c_str(), &attributes, flags) < 0) failStart();
        // Within the same limit as the connection.
        const ServerConnection::Outcome outcome = connection_.await([this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) return ServerConnection::Progress::done;
            return PA_STREAM_IS_GOOD(state) ? ServerConnection::Progress::waiting
                                            : ServerConnection::Progress::failed;
        });
        if (outcome != ServerConnection::Outcome::done) failStart();
        running_ = true;
        connectedAt_ = clockNanos(CLOCK_MONOTONIC);
        {
            std::lock_guard guard(deliveredMutex_);
            suspended_ = pa_stream_is_suspended(stream_) == 1;
        }
        pa_threaded_mainloop_unlock(connection_.loop());
    }

    void stop() {
        pa_threaded_mainloop* loop = connection_.loop();
        if (!loop) return;
        pa_threaded_mainloop_lock(loop);
        if (running_) {  // the buffer being filled, and chunks held for a jump being confirmed
            finishBuffer();
            deliver(clock_.flush());
        }
        running_ = false;
        pa_threaded_mainloop_unlock(loop);
        teardown();
        {
            std::lock_guard guard(deliveredMutex_);
            ended_ = true;
            delivered_.notify_all();
        }
        tellListenersEnded("the stream was closed");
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

    struct Listener {
        const void* key;
        BufferHandler onBuffer;
        ErrorHandler onEnd;
    };

    // Each listener hears of the end once.
    void tellListenersEnded(const std::string& reason) {
        std::lock_guard guard(listenersMutex_);
        if (listenersTold_) return;
        listenersTold_ = reason;
        for (const Listener& listener : listeners_)
            if (listener.onEnd) listener.onEnd(reason);
        listeners_.clear();
    }

    // Fragments of `milliseconds`; the server chooses the rest.
    pa_buffer_attr bufferAttributes(int milliseconds) const {
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(
            static_cast<std::size_t>(options_.sampleRate * milliseconds / 1000) * frameBytes_);
        return attributes;
    }

    // The loop's lock held: the stream could not be connected (the connection says why).
    [[noreturn]] void failStart() {
        std::string reason = connection_.failure();
        if (reason.empty()) reason = pa_strerror(pa_context_errno(connection_.context()));
        pa_threaded_mainloop_unlock(connection_.loop());
        teardown();
        throw AudioRecordingError("Cannot record \"" + options_.source + "\": " + reason);
    }

    // Without the main loop's lock: no callback runs once its thread is stopped.
    void teardown() {
        connection_.stopLoop();
        if (quietTimer_) pa_threaded_mainloop_get_api(connection_.loop())->time_free(quietTimer_);
        quietTimer_ = nullptr;
        ServerConnection::dropStream(stream_);
        connection_.close();
    }

    static void streamState(pa_stream* stream, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        pa_threaded_mainloop_signal(self->connection_.loop(), 0);
        if (self->running_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->running_ = false;
            {
                std::lock_guard guard(self->deliveredMutex_);
                self->ended_ = true;
                self->delivered_.notify_all();
            }
            const std::string reason = std::string("Audio recording stopped: ") +
                                       pa_strerror(pa_context_errno(self->connection_.context()));
            if (self->onError_) self->onError_(reason);
            self->tellListenersEnded(reason);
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
        {
            std::lock_guard guard(self->deliveredMutex_);
            self->suspended_ = pa_stream_is_suspended(stream) == 1;
            self->delivered_.notify_all();
        }
        self->askWhetherQuietLater();
    }

    bool suspendedNow() {
        std::lock_guard guard(deliveredMutex_);
        return suspended_;
    }

    // A suspended source delivers nothing, and captures nothing: the sink of a monitor plays
    // nothing then. For a stream with a handler, the server is asked whether the source is
    // suspended still; an answer that says so, with no suspension, resumption or move heard of
    // since the question (the server tells of those before it answers, and a resumed source's
    // first audio after that), shows that the source captured nothing until the question was
    // sent: that silence is handed over as a buffer, at its time, after everything the stream
    // delivered before. A writer then has the source's sound up to that moment, and never
    // silence in place of sound that is only on its way. Main loop thread, its lock held.
    void askWhetherQuiet() {
        if (!running_ || !onBuffer_ || questionAsked_ || !suspendedNow()) return;
        pa_operation* operation = pa_context_get_source_info_by_index(
            connection_.context(), pa_stream_get_device_index(stream_), &PulseStream::quietAnswered, this);
        if (!operation) return;
        pa_operation_unref(operation);
        questionAsked_ = true;
        questionAskedAt_ = clockNanos(CLOCK_MONOTONIC);
        questionAskedAfter_ = interruptions_;
    }

    // The next question, while the source is suspended.
    void askWhetherQuietLater() {
        if (!running_ || !onBuffer_ || !suspendedNow()) return;
        const pa_usec_t at = pa_rtclock_now() + kQuietQuestionIntervalUsec;
        if (quietTimer_)
            pa_context_rttime_restart(connection_.context(), quietTimer_, at);
        else
            quietTimer_ = pa_context_rttime_new(connection_.context(), at, &PulseStream::quietTick, this);
    }

    static void quietTick(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        self->askWhetherQuiet();
        self->askWhetherQuietLater();
    }

    static void quietAnswered(pa_context*, const pa_source_info* info, int last, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        if (last) {
            self->questionAsked_ = false;
            return;
        }
        if (info && info->state == PA_SOURCE_SUSPENDED && self->running_ &&
            self->interruptions_ == self->questionAskedAfter_ && self->suspendedNow())
            self->deliverSilence(self->questionAskedAt_);
    }

    // Silence from the end of what was delivered (at most kKeptNanos of it) until `until`.
    void deliverSilence(std::int64_t until) {
        std::int64_t from = 0;
        {
            std::lock_guard guard(deliveredMutex_);
            from = std::max({deliveredThrough_, connectedAt_, until - kKeptNanos});
        }
        const std::int64_t frames = (until - from) * options_.sampleRate / 1'000'000'000;
        if (frames <= 0) return;
        AudioBuffer buffer;
        buffer.samples.assign(static_cast<std::size_t>(frames * options_.channels), 0.0f);
        buffer.channels = options_.channels;
        buffer.sampleRate = options_.sampleRate;
        buffer.presentationTimeNanos = from;
        handOver(std::move(buffer), from + frames * 1'000'000'000 / options_.sampleRate);
    }

    static void timingUpdated(pa_stream*, int success, void* user) {
        auto* self = static_cast<PulseStream*>(user);
        self->timingRequested_ = false;
        if (success && self->requestedAfter_ == self->interruptions_)
            self->snapshotAfter_ = self->interruptions_;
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
                       snapshotValid ? self->measure() : std::optional<std::int64_t>(), self->snapshotTime());
            pa_stream_drop(stream);
        }
        // Fresh snapshots keep the measurements close to the stream. A snapshot stays true for
        // the samples read after it (they are counted on from it), so a stream kept ready asks
        // only now and then: a recording that takes it over asks after every read again.
        const std::int64_t now = clockNanos(CLOCK_MONOTONIC);
        const bool kept = !self->onBuffer_;
        const bool stale = self->snapshotAfter_ != self->interruptions_;
        if (self->running_ && !self->timingRequested_ &&
            (!kept || stale || now - self->lastTimingRequest_ >= kKeptTimingIntervalNanos)) {
            if (pa_operation* operation = pa_stream_update_timing_info(stream, &timingUpdated, self)) {
                self->timingRequested_ = true;
                self->requestedAfter_ = self->interruptions_;
                self->lastTimingRequest_ = now;
                pa_operation_unref(operation);
            }
        }
    }

    // The time of the latest timing snapshot, which tells one from the next (0: none).
    std::uint64_t snapshotTime() const {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        return timing ? pa_timeval_load(&timing->timestamp) : 0;
    }

    // Whether a chunk measured on `snapshot` is the first measured on it: a reader starved of
    // processor time reads many chunks on one snapshot, whose error they then all share.
    bool firstOnSnapshot(const std::optional<std::int64_t>& measured, std::uint64_t snapshot) {
        if (!measured) return false;
        const bool first = snapshot != lastSnapshot_;
        lastSnapshot_ = snapshot;
        return first;
    }

    // One piece of the stream (`data` null: a hole), `measured` on the snapshot of `snapshot`.
    // The server hands over pieces of any size, down to single frames: they are gathered into
    // buffers of the asked-for length.
    void take(const void* data, std::size_t frames, std::optional<std::int64_t> measured,
              std::uint64_t snapshot) {
        if (!data) {
            finishBuffer();
            held_.push_back({});
            const bool first = firstOnSnapshot(measured, snapshot);
            deliver(
                clock_.push(static_cast<std::int64_t>(frames), measured, clockNanos(CLOCK_MONOTONIC), first));
            return;
        }
        if (!building_.measured && measured) {
            building_.measured = *measured - building_.frames * 1'000'000'000 / options_.sampleRate;
            building_.snapshot = snapshot;
        }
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
        const bool first = firstOnSnapshot(done.measured, done.snapshot);
        deliver(clock_.push(done.frames, done.measured, clockNanos(CLOCK_MONOTONIC), first));
    }

    // The chunks the clock has placed, oldest first (main loop thread, or stop()). A buffer
    // continues the one delivered before it unless the clock started a new run or a hole lies
    // between them.
    void deliver(const std::vector<AudioCaptureClock::Stamped>& stamped) {
        for (const auto& placed : stamped) {
            if (held_.empty()) break;
            Chunk chunk = std::move(held_.front());
            held_.pop_front();
            const std::int64_t end = placed.timeNanos + placed.frames * 1'000'000'000 / options_.sampleRate;
            if (chunk.samples.empty()) {
                afterGap_ = true;
                noteDelivered(end);
                continue;
            }
            AudioBuffer buffer;
            buffer.samples = std::move(chunk.samples);
            buffer.channels = options_.channels;
            buffer.sampleRate = options_.sampleRate;
            buffer.presentationTimeNanos = placed.timeNanos;
            buffer.continuesPrevious = placed.continues && !afterGap_;
            afterGap_ = false;
            handOver(std::move(buffer), end);
        }
    }

    // `buffer` (numbered here) to the listeners and the handler, else kept; the stream's audio
    // captured before `end` has then been handed over.
    void handOver(AudioBuffer buffer, std::int64_t end) {
        buffer.sequence = nextSequence_++;
        {
            std::lock_guard guard(listenersMutex_);
            for (const Listener& listener : listeners_)
                if (listener.onBuffer) listener.onBuffer(buffer);
        }
        if (onBuffer_) {
            onBuffer_(std::move(buffer));
        } else {
            kept_.push_back(std::move(buffer));
            const std::int64_t from = kept_.back().presentationTimeNanos - kKeptNanos;
            while (kept_.front().presentationTimeNanos < from) kept_.pop_front();
        }
        noteDelivered(end);
    }

    void noteDelivered(std::int64_t end) {
        std::lock_guard guard(deliveredMutex_);
        deliveredThrough_ = end;
        delivered_.notify_all();
    }

    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    ServerConnection connection_;
    pa_stream* stream_ = nullptr;
    std::size_t frameBytes_ = 8;
    // Main loop thread (under its lock).
    bool running_ = false;
    bool keptReadyFragments_ = false;  // kKeptFragmentMilliseconds asked for
    bool timingRequested_ = false;
    std::int64_t lastTimingRequest_ = 0;
    // Suspensions and moves so far; the latest snapshot was asked for after this many (-1: none
    // yet), and the request in flight after this many.
    std::int64_t interruptions_ = 0;
    std::int64_t snapshotAfter_ = -1;
    std::int64_t requestedAfter_ = -1;
    // Whether the source is suspended still: the question in flight, when it was sent (monotonic),
    // after how many interruptions; the timer of the next one.
    bool questionAsked_ = false;
    std::int64_t questionAskedAt_ = 0;
    std::int64_t questionAskedAfter_ = -1;
    pa_time_event* quietTimer_ = nullptr;
    std::int64_t connectedAt_ = 0;  // monotonic: when the stream became ready
    AudioCaptureClock clock_;
    std::deque<Chunk> held_;  // the chunks the clock holds, in the same order
    std::int64_t nextSequence_ = 0;
    bool afterGap_ = false;         // a hole was delivered since the last buffer
    std::deque<AudioBuffer> kept_;  // while there is no handler: the last kKeptNanos of audio
    std::mutex listenersMutex_;     // also held while they are called
    std::vector<Listener> listeners_;
    std::optional<std::string> listenersTold_;  // the end they heard of
    struct Building {
        std::vector<float> samples;
        std::int64_t frames = 0;
        std::optional<std::int64_t> measured;  // of its first frame
        std::uint64_t snapshot = 0;            // the snapshot it was measured on
    } building_;
    std::uint64_t lastSnapshot_ = 0;  // the snapshot the last measured chunk was measured on

    std::mutex deliveredMutex_;
    std::condition_variable delivered_;
    std::int64_t deliveredThrough_ = 0;
    bool ended_ = false;
    bool suspended_ = false;
};

bool sameSource(const AudioRecordingOptions& a, const AudioRecordingOptions& b) {
    return std::tie(a.source, a.streamName, a.sampleRate, a.channels, a.bufferMilliseconds,
                    a.letsDeviceSuspend) == std::tie(b.source, b.streamName, b.sampleRate, b.channels,
                                                     b.bufferMilliseconds, b.letsDeviceSuspend);
}

struct StandbyState;

// The streams kept ready in this process. A stream of a source is shared by whoever keeps it: the
// standbys that want it and the listenings (level meters) that hear it, so a source has one
// stream however many keep it; it is closed when the last of them lets go, or taken over by a
// recording of its source.
struct ReadyStreams {
    struct Entry {
        std::shared_ptr<PulseStream> stream;
        std::vector<const void*> holders;
        bool heldBy(const void* holder) const {
            return std::find(holders.begin(), holders.end(), holder) != holders.end();
        }
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<std::weak_ptr<StandbyState>> standbys;  // told when a kept stream ends

    // Never destroyed: a standby's thread may still be connecting while the process exits.
    static ReadyStreams& shared() {
        static ReadyStreams* streams = new ReadyStreams;
        return *streams;
    }

    // A running stream of the source, no longer kept by anyone; none when there is none.
    std::shared_ptr<PulseStream> take(const AudioRecordingOptions& options) {
        std::lock_guard guard(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!sameSource(it->stream->options(), options) || it->stream->ended()) continue;
            std::shared_ptr<PulseStream> stream = std::move(it->stream);
            entries.erase(it);
            return stream;
        }
        return nullptr;
    }

    // `holder` holds the running stream of the source kept already, if there is one (the lock held).
    std::shared_ptr<PulseStream> join(const AudioRecordingOptions& options, const void* holder) {
        for (Entry& entry : entries) {
            if (!sameSource(entry.stream->options(), options) || entry.stream->ended()) continue;
            if (!entry.heldBy(holder)) entry.holders.push_back(holder);
            return entry.stream;
        }
        return nullptr;
    }

    // `holder` holds `stream`, which it connected, unless another kept a stream of the source
    // meanwhile: then it holds that one, and `stream` is to be closed (the lock held).
    std::shared_ptr<PulseStream> keep(std::shared_ptr<PulseStream> stream, const void* holder) {
        if (auto kept = join(stream->options(), holder)) return kept;
        entries.push_back({std::move(stream), {holder}});
        return entries.back().stream;
    }

    // `holder` lets go of the streams it holds that `drop` picks; those nobody holds any more
    // are returned, to be closed outside the lock (the lock held).
    template <typename Drop>
    std::vector<std::shared_ptr<PulseStream>> release(const void* holder, Drop drop) {
        std::vector<std::shared_ptr<PulseStream>> closing;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->heldBy(holder) && drop(*it->stream)) {
                std::erase(it->holders, holder);
                if (it->holders.empty()) {
                    closing.push_back(std::move(it->stream));
                    it = entries.erase(it);
                    continue;
                }
            }
            ++it;
        }
        return closing;
    }

    // A kept stream ended: every standby looks at what it keeps.
    void streamEnded();
};

// The stream a recording connects on its caller's thread, for interrupt() from another.
class StreamStart {
public:
    // Connects `stream` (PulseStream::start), unless interrupt() came first.
    void run(PulseStream& stream, bool probe, bool keptReady = false) {
        {
            std::lock_guard guard(mutex_);
            if (interrupted_) stream.interrupt();
            connecting_ = &stream;
        }
        struct Done {
            StreamStart& start;
            ~Done() {
                std::lock_guard guard(start.mutex_);
                start.connecting_ = nullptr;
            }
        } done{*this};
        stream.start(probe, keptReady);
    }
    void interrupt() {
        std::lock_guard guard(mutex_);
        interrupted_ = true;
        if (connecting_) connecting_->interrupt();
    }

private:
    std::mutex mutex_;
    bool interrupted_ = false;
    PulseStream* connecting_ = nullptr;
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

    void interrupt() override { start_.interrupt(); }

    void stop() override {
        if (stream_) stream_->stop();
    }

    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) override {
        return stream_ && stream_->waitForCaptureTime(timeNanos, timeout);
    }

private:
    void start(bool background) {
        if (stream_) return;
        std::shared_ptr<PulseStream> stream = ReadyStreams::shared().take(options_);
        if (!stream) {
            stream = std::make_shared<PulseStream>(options_);
            start_.run(*stream, background);
        }
        stream->attach(onBuffer_, onError_);
        stream_ = std::move(stream);
    }

    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    StreamStart start_;
    std::shared_ptr<PulseStream> stream_;
};

// The handler of a kept stream's end (on the stream's thread).
void keptStreamEnded(const std::string&) { ReadyStreams::shared().streamEnded(); }

// Hears a source through the stream kept ready of it, connecting and keeping one when there is
// none: a level meter and the recording's standby share one stream of the microphone.
class PulseAudioListening final : public AudioRecording {
public:
    PulseAudioListening(AudioRecordingOptions options, BufferHandler onBuffer, ErrorHandler onError)
        : options_(std::move(options)), onBuffer_(std::move(onBuffer)), onError_(std::move(onError)) {}
    ~PulseAudioListening() override { stop(); }

    void start() override { start(false); }
    void startInBackground() override { start(true); }
    void interrupt() override { start_.interrupt(); }

    void stop() override {
        if (!stream_) return;
        stream_->unlisten(this);
        std::vector<std::shared_ptr<PulseStream>> closing;
        {
            ReadyStreams& ready = ReadyStreams::shared();
            std::lock_guard guard(ready.mutex);
            closing = ready.release(this, [this](PulseStream& s) { return &s == stream_.get(); });
        }
        stream_.reset();
        closing.clear();  // closed here, outside the lock, when nobody else keeps it
    }

private:
    void start(bool background) {
        if (stream_) return;
        ReadyStreams& ready = ReadyStreams::shared();
        std::shared_ptr<PulseStream> stream;
        {
            std::lock_guard guard(ready.mutex);
            stream = ready.join(options_, this);
        }
        if (!stream) {
            auto connected = std::make_shared<PulseStream>(options_);
            start_.run(*connected, background, true);
            connected->attach({}, &keptStreamEnded);
            {
                std::lock_guard guard(ready.mutex);
                stream = ready.keep(connected, this);
            }
            if (stream != connected) connected.reset();  // another was kept meanwhile: this one closes
        }
        stream->listen(this, onBuffer_, onError_);
        stream_ = std::move(stream);
    }

    AudioRecordingOptions options_;
    BufferHandler onBuffer_;
    ErrorHandler onError_;
    StreamStart start_;
    std::shared_ptr<PulseStream> stream_;
};

// The standby's wishes and its thread's state, shared with the registry (which tells it when a
// kept stream ended).
struct StandbyState {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<AudioRecordingOptions> wanted;
    // When each source asked for may be connected next: absent or past: now; a source the
    // standby keeps a stream of waits for the next keep() (a recording may take it over
    // meanwhile).
    std::vector<std::pair<AudioRecordingOptions, std::chrono::steady_clock::time_point>> nextAttempt;
    std::vector<std::pair<AudioRecordingOptions, int>> failures;  // consecutive, per source
    bool streamEnded = false;
    bool quit = false;
    std::shared_ptr<PulseStream> connecting;  // the stream the thread connects now

    template <typename T>
    static T* find(std::vector<std::pair<AudioRecordingOptions, T>>& list,
                   const AudioRecordingOptions& options) {
        for (auto& [source, value] : list)
            if (sameSource(source, options)) return &value;
        return nullptr;
    }
    template <typename T>
    static void set(std::vector<std::pair<AudioRecordingOptions, T>>& list,
                    const AudioRecordingOptions& options, T value) {
        if (T* existing = find(list, options))
            *existing = value;
        else
            list.emplace_back(options, value);
    }
};

void ReadyStreams::streamEnded() {
    std::vector<std::shared_ptr<StandbyState>> told;
    {
        std::lock_guard guard(mutex);
        std::erase_if(standbys, [](const std::weak_ptr<StandbyState>& s) { return s.expired(); });
        for (const auto& standby : standbys)
            if (auto state = standby.lock()) told.push_back(std::move(state));
    }
    for (const auto& state : told) {
        {
            std::lock_guard guard(state->mutex);
            state->streamEnded = true;
        }
        state->wake.notify_all();
    }
}

class PulseAudioStandby final : public AudioStandby {
public:
    using Clock = std::chrono::steady_clock;
    // A source that cannot be connected is tried again after 1, 2, 4 and then every 5 seconds.
    static constexpr std::chrono::seconds kLongestRetry{5};

    PulseAudioStandby() {
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard guard(ready.mutex);
        ready.standbys.push_back(state_);
    }

    ~PulseAudioStandby() override {
        keep({});
        std::shared_ptr<PulseStream> connecting;
        {
            std::lock_guard guard(state_->mutex);
            state_->quit = true;
            connecting = state_->connecting;
        }
        // A connection under way ends at once: letting go of the audio never waits for the server.
        if (connecting) connecting->interrupt();
        state_->wake.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    void keep(const std::vector<AudioRecordingOptions>& sources) override {
        std::vector<std::shared_ptr<PulseStream>> closing;
        {
            std::lock_guard guard(state_->mutex);
            state_->wanted = sources;
            state_->nextAttempt.clear();  // whatever is missing is connected now
            state_->failures.clear();
            closing = release([&](PulseStream& stream) {
                return !std::any_of(sources.begin(), sources.end(), [&](const auto& options) {
                    return sameSource(options, stream.options());
                });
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
        return std::all_of(
            state_->wanted.begin(), state_->wanted.end(), [&](const AudioRecordingOptions& options) {
                return std::any_of(ready.entries.begin(), ready.entries.end(),
                                   [&](const ReadyStreams::Entry& e) {
                                       return e.heldBy(this) && sameSource(e.stream->options(), options) &&
                                              (e.stream->delivering() || e.stream->suspended());
                                   });
            });
    }

private:
    // Lets go of the streams this standby keeps that `drop` picks; returns those nobody keeps
    // any more (state lock held).
    template <typename Drop>
    std::vector<std::shared_ptr<PulseStream>> release(Drop drop) {
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard registry(ready.mutex);
        return ready.release(this, drop);
    }

    bool kept(const AudioRecordingOptions& options) {
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard registry(ready.mutex);
        return std::any_of(ready.entries.begin(), ready.entries.end(), [&](const ReadyStreams::Entry& e) {
            return e.heldBy(this) && sameSource(e.stream->options(), options);
        });
    }

    // Keeps the stream of a source kept already (by a level meter) too; false when there is none.
    bool join(const AudioRecordingOptions& options) {
        ReadyStreams& ready = ReadyStreams::shared();
        std::lock_guard registry(ready.mutex);
        return ready.join(options, this) != nullptr;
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
                std::vector<AudioRecordingOptions> endedSources;
                auto closing = release([&](PulseStream& stream) {
                    if (stream.ended()) endedSources.push_back(stream.options());
                    return stream.ended();
                });
                for (const auto& options : endedSources) StandbyState::set(state_->nextAttempt, options, now);
                lock.unlock();
                closing.clear();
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
            if (join(*due)) {
                StandbyState::set(state_->nextAttempt, *due, Clock::time_point::max());
                StandbyState::set(state_->failures, *due, 0);
                continue;
            }
            auto stream = std::make_shared<PulseStream>(*due);
            state_->connecting = stream;
            lock.unlock();
            bool connected = true;
            try {
                stream->start(true, true);
                // Kept without a handler; an end of the stream wakes this thread to connect it anew.
                stream->attach({}, &keptStreamEnded);
            } catch (const AudioRecordingError&) {
                connected = false;
            }
            lock.lock();
            state_->connecting.reset();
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
            std::shared_ptr<PulseStream> kept;
            {
                ReadyStreams& ready = ReadyStreams::shared();
                std::lock_guard registry(ready.mutex);
                kept = ready.keep(stream, this);
            }
            if (kept != stream) {  // a level meter connected one meanwhile: that one is kept
                lock.unlock();
                stream.reset();
                lock.lock();
            }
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

std::unique_ptr<AudioRecording> makeAudioListening(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError) {
    return std::make_unique<PulseAudioListening>(options, std::move(onBuffer), std::move(onError));
}

std::unique_ptr<AudioStandby> makeAudioStandby() { return std::make_unique<PulseAudioStandby>(); }

}  // namespace vistrel::platform
