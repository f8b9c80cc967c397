// A playback stream of the default sink on the asynchronous API (ServerConnection): writes wait
// for room in the server's buffer, the position heard comes from the stream's own timing, and no
// wait lasts longer than kSoundServerAnswerLimit.

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "core/platform/pulse/AudioPlayback.h"
#include "core/platform/pulse/ServerConnection.h"

namespace vistrel::platform {

namespace {

using pulse_internal::ServerConnection;
using Progress = ServerConnection::Progress;

class PulsePlayback final : public AudioPlayback {
public:
    PulsePlayback(int sampleRate, int channels, std::string streamName)
        : sampleRate_(sampleRate), channels_(channels), streamName_(std::move(streamName)) {}
    ~PulsePlayback() override { close(); }

    bool open() override {
        close();
        failure_.clear();
        // Asked from a thread of its own, so it may always try: that is how it finds out that a
        // server which did not answer answers again.
        if (!connection_.connect(true)) {
            failure_ = connection_.failure();
            return false;
        }
        pa_sample_spec format{};
        format.format = PA_SAMPLE_FLOAT32LE;
        format.rate = static_cast<uint32_t>(sampleRate_);
        format.channels = static_cast<uint8_t>(channels_);
        stream_ = pa_stream_new(connection_.context(), streamName_.c_str(), &format, nullptr);
        if (!stream_) return failOpen();
        pa_stream_set_state_callback(stream_, &PulsePlayback::wake, this);
        pa_stream_set_write_callback(stream_, &PulsePlayback::writable, this);
        pa_stream_set_started_callback(stream_, &PulsePlayback::started, this);
        // About 100 ms in the server: short enough that pausing and seeking feel immediate.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(static_cast<std::size_t>(sampleRate_ / 10) * frameBytes());
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            return failOpen();
        if (connection_.await([this] { return streamProgress(false); }) != ServerConnection::Outcome::done)
            return failOpen();
        written_ = 0;
        fullSince_ = 0;
        notBegunTold_ = false;
        pa_threaded_mainloop_unlock(connection_.loop());
        return true;
    }

    void onNotBegun(std::function<void(const std::string& why)> notice) override {
        notBegun_ = std::move(notice);
    }

    bool write(const float* samples, int frames) override {
        pa_threaded_mainloop* loop = connection_.loop();
        if (!stream_ || !loop) {
            failure_ = "no stream";
            return false;
        }
        pa_threaded_mainloop_lock(loop);
        connection_.startAnswerLimit();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
        std::size_t left = static_cast<std::size_t>(frames) * frameBytes();
        bool written = true;
        while (left > 0) {
            // A stream the server has not begun to play has no room until its sink takes it in (a
            // null sink does so only at its next block, up to 2 s later; a suspended sink once it
            // runs again): it waits as long as the server answers a question about the stream.
            const auto hasRoom = [this] {
                const Progress progress = streamProgress(true);
                if (progress == Progress::waiting && !started_) noteNotBegun();
                return progress;
            };
            const ServerConnection::Outcome outcome =
                started_ ? connection_.await(hasRoom) : connection_.awaitWhileAnswering(hasRoom, [this] {
                    return pa_stream_update_timing_info(stream_, nullptr, nullptr);
                });
            if (outcome != ServerConnection::Outcome::done) {
                failure_ = connection_.failure();
                written = false;
                break;
            }
            std::size_t room = std::min(left, pa_stream_writable_size(stream_));
            room -= room % frameBytes();
            if (room == 0) room = std::min(left, frameBytes());
            if (pa_stream_write(stream_, bytes, room, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                failure_ = pa_strerror(pa_context_errno(connection_.context()));
                written = false;
                break;
            }
            bytes += room;
            left -= room;
        }
        if (written) written_ += frames;
        pa_threaded_mainloop_unlock(loop);
        return written;
    }

    std::int64_t playedFrames() override {
        pa_threaded_mainloop* loop = connection_.loop();
        if (!stream_ || !loop) return 0;
        pa_threaded_mainloop_lock(loop);
        pa_usec_t heard = 0;
        // Before the server began to play the stream, its interpolated time runs on regardless.
        if (started_ && pa_stream_get_time(stream_, &heard) == 0)
            played_ = std::clamp<std::int64_t>(
                static_cast<std::int64_t>(heard * static_cast<pa_usec_t>(sampleRate_) / 1'000'000), played_,
                written_);
        pa_threaded_mainloop_unlock(loop);
        return played_;
    }

    void close() override {
        connection_.stopLoop();
        ServerConnection::dropStream(stream_);
        connection_.close();
        written_ = played_ = 0;
        started_ = false;
    }

    void interrupt() override { connection_.interrupt(); }

    std::string failure() const override { return failure_; }

private:
    std::size_t frameBytes() const { return static_cast<std::size_t>(channels_) * sizeof(float); }

    // The stream is ready (and, for a write, has room).
    Progress streamProgress(bool needsRoom) const {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (!PA_STREAM_IS_GOOD(state)) return Progress::failed;
        if (state != PA_STREAM_READY) return Progress::waiting;
        if (!needsRoom) return Progress::done;
        const std::size_t room = pa_stream_writable_size(stream_);
        if (room == static_cast<std::size_t>(-1)) return Progress::failed;
        return room > 0 ? Progress::done : Progress::waiting;
    }

    // The loop's lock held, waiting for room in a stream the server has not begun to play: once it
    // has been full for kNotBegunNotice, says so (once) with what holds it. An idle null sink takes
    // a new stream in at its next block, up to 2 s later; a sink that stays suspended never does.
    void noteNotBegun() {
        if (notBegunTold_ || !notBegun_) return;
        const pa_usec_t now = pa_rtclock_now();
        if (fullSince_ == 0) fullSince_ = now;
        const auto waited = std::chrono::microseconds(now - fullSince_);
        if (waited < kNotBegunNotice) return;
        notBegunTold_ = true;
        const char* device = pa_stream_get_device_name(stream_);
        const std::string output = device ? std::string("its output \"") + device + "\"" : "its output";
        notBegun_("the sound server has not begun to play it: " + output +
                  (pa_stream_is_suspended(stream_) == 1 ? " is suspended" : " has not taken it in"));
    }

    // The loop's lock held.
    bool failOpen() {
        failure_ = connection_.failure();
        if (failure_.empty()) failure_ = pa_strerror(pa_context_errno(connection_.context()));
        pa_threaded_mainloop_unlock(connection_.loop());
        close();
        return false;
    }

    static void wake(pa_stream*, void* user) {
        pa_threaded_mainloop_signal(static_cast<PulsePlayback*>(user)->connection_.loop(), 0);
    }
    static void writable(pa_stream*, std::size_t, void* user) {
        pa_threaded_mainloop_signal(static_cast<PulsePlayback*>(user)->connection_.loop(), 0);
    }
    static void started(pa_stream*, void* user) { static_cast<PulsePlayback*>(user)->started_ = true; }

    const int sampleRate_;
    const int channels_;
    const std::string streamName_;
    ServerConnection connection_;
    pa_stream* stream_ = nullptr;
    std::int64_t written_ = 0;  // frames, since the stream was opened
    std::int64_t played_ = 0;
    bool started_ = false;     // the server began to play the stream (the loop's lock)
    pa_usec_t fullSince_ = 0;  // when a write first found the stream full before it began
    bool notBegunTold_ = false;
    std::function<void(const std::string&)> notBegun_;
    std::string failure_;
};

}  // namespace

std::unique_ptr<AudioPlayback> makeAudioPlayback(int sampleRate, int channels,
                                                 const std::string& streamName) {
    return std::make_unique<PulsePlayback>(sampleRate, channels, streamName);
}

}  // namespace vistrel::platform
