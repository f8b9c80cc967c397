#pragma once

// The PulseAudio layer as the capture engine sees it: a recording of one source (the monitor
// of the default sink is "system audio") delivered as 32-bit float interleaved buffers with
// monotonic-clock timestamps. No PulseAudio header leaks out of this interface.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::platform {

class AudioRecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AudioBuffer {
    std::vector<float> samples;  // interleaved, `channels` values per frame
    int channels = 2;
    int sampleRate = 48000;
    std::int64_t presentationTimeNanos = 0;  // monotonic time of the first frame
    // Buffers are numbered in the order the recording delivers them (-1: not numbered). One that
    // continues the buffer before it follows it end to end in the stream, nothing lost or
    // skipped in between, whatever small difference their times show: a writer lays such
    // buffers one after the other and places any other by its time.
    std::int64_t sequence = -1;
    bool continuesPrevious = false;
    std::int64_t frameCount() const {
        return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

struct AudioRecordingOptions {
    // A PulseAudio source name; "@DEFAULT_MONITOR@" is the monitor of the default sink.
    std::string source = "@DEFAULT_MONITOR@";
    std::string streamName = "System Audio";
    int sampleRate = 48000;
    int channels = 2;
    int bufferMilliseconds = 20;  // size of each delivered buffer
    // The stream keeps no device awake: the server may suspend the source (for a monitor, its
    // sink) when nothing else uses it, as it does when nothing plays. A suspended source captures
    // nothing: a recording delivers that silence (see makeAudioRecording). Meant for monitors
    // only: a microphone that suspended would lose what is said while it wakes.
    bool letsDeviceSuspend = false;
};

// How long a call waits for the sound server to answer before it gives up: a stopped or hung
// server never freezes its caller for longer. After a call the server left unanswered, further
// calls fail at once for a few seconds, unless the server answered again meanwhile (the
// standby keeps trying in the background), so a hung server costs one wait, not one per call.
inline constexpr std::chrono::milliseconds kSoundServerAnswerLimit{1500};

// The source named for system audio: the monitor of whatever the default sink is.
inline constexpr const char* kDefaultMonitorSource = "@DEFAULT_MONITOR@";

class AudioRecording {
public:
    using BufferHandler = std::function<void(AudioBuffer)>;
    using ErrorHandler = std::function<void(const std::string& reason)>;
    virtual ~AudioRecording() = default;
    // Connects and starts the reading thread; throws AudioRecordingError when the server or the
    // source cannot be reached, or the server does not answer (kSoundServerAnswerLimit).
    virtual void start() = 0;
    // As start(), for an attempt made in the background (a retry off the user's thread): it asks
    // the server even right after a call the server left unanswered, and so finds out when the
    // server answers again.
    virtual void startInBackground() { start(); }
    // From another thread: a start() under way, or one to come, ends at once (it throws), so
    // whoever lets go of the recording does not wait for the server meanwhile.
    virtual void interrupt() {}
    // Stops reading and waits for the thread; no handler runs after it returns.
    virtual void stop() = 0;
    // Waits until the audio captured before `timeNanos` (monotonic) has been handed over, at most
    // `timeout`; false when it has not (nothing came, or the recording ended).
    virtual bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
        (void)timeNanos;
        (void)timeout;
        return true;
    }
};

// Each buffer's presentation time is the capture time of its first sample, from the stream's own
// timing (for a monitor: when the sink plays it), refined over many chunks and moved only when
// the stream itself moved (see AudioCaptureClock.h). Buffers arrive on the recording's own
// thread, in order, each continuing the one before unless the server reported a gap (a hole, a
// suspended or moved stream) or its timing shows audio lost in the server; such a gap also
// lies between the two buffers' times. While the source is suspended, a recording delivers
// buffers of silence about every quarter of a second, each up to a moment the server said it was
// suspended still, after everything it captured before.
std::unique_ptr<AudioRecording> makeAudioRecording(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError);

// Hears a source without taking its audio: the buffers of the stream this process keeps ready of
// the source (see AudioStandby: the same options) go to `onBuffer` as well, on that stream's
// thread; when none is kept, start() connects one and keeps it (a standby that asks for the source
// then keeps that one), stop() lets go of it. A level meter listens so, and the microphone has
// one stream however many hear it. `onError`: the stream ended (the server went away, or a
// recording that took it over stopped); nothing is heard after that.
std::unique_ptr<AudioRecording> makeAudioListening(const AudioRecordingOptions& options,
                                                   AudioRecording::BufferHandler onBuffer,
                                                   AudioRecording::ErrorHandler onError);

// Keeps record streams of some sources connected while no recording runs: a new stream of a
// monitor delivers its first sound up to a second after it connects (when the sink has settled
// on the stream's latency), so a recording that connected only at its start would begin without
// its sound. A recording of one of these sources (the same options: source, stream name, rate,
// channels, buffer length and suspension) made meanwhile takes its stream over, with the last
// second of audio it kept.
//
// The streams are connected on a thread of the standby's own, so no caller waits for the sound
// server; a source that cannot be connected (no server, a server that does not answer, a source
// that is not there) is tried again every few seconds while it is asked for, and so is one whose
// stream ended (the server went away): when the server is back, so is the audio. While nothing is
// asked for, the thread sleeps.
class AudioStandby {
public:
    virtual ~AudioStandby() = default;
    // Keeps a stream of each of `sources` ready: those kept already stay as they are, the others
    // are closed before this returns, and the missing ones (also those a recording took) are
    // connected in the background. Empty: nothing is kept, no stream stays connected.
    virtual void keep(const std::vector<AudioRecordingOptions>& sources) = 0;
    // Whether the stream of every source asked for is connected and delivers audio, or has
    // nothing to deliver because its source is suspended.
    virtual bool ready() const = 0;
};

std::unique_ptr<AudioStandby> makeAudioStandby();

}  // namespace vistrel::platform

namespace vistrel::platform {

struct AudioSourceDescription {
    std::string name;         // PulseAudio source name, used to record it
    std::string description;  // human-readable name
    std::string vendor;       // the maker: device.vendor.name, else the ALSA card's name; may be empty
    bool isMonitor = false;   // the monitor of a sink (what that sink plays)
};

// Every source of the sound server, in the server's order. Empty when no server is reachable or
// it does not answer in time (kSoundServerAnswerLimit).
std::vector<AudioSourceDescription> listAudioSources();

}  // namespace vistrel::platform
