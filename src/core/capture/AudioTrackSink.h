#pragma once

// The one way audio reaches a movie of a recording: system audio, the second input and the
// microphone each feed an AudioTrackSink on the writer queue.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/pulse/AudioRecording.h"

namespace vistrel {

class ScreenMovieWriter;

// The pauses of a recording in capture time; the last one is open (ends at the maximum time)
// while it lasts. Writer queue only.
class PauseLog {
public:
    void begin(std::int64_t time);
    void end(std::int64_t time);
    void clear() { pauses_.clear(); }
    bool contains(std::int64_t time) const;

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> pauses_;
};

// One audio track of a movie being written, fed on the writer queue. A buffer is written when
// the track exists, the writer is writing, and the buffer was not captured during a pause nor
// after the recording's stop time. Audio reaches the writer with the sound server's latency, so
// a buffer is judged by its capture time, not by its arrival: one captured during a pause can
// arrive after the resume, and audio captured after the movie's first frame can arrive before
// that frame has reached the writer. Such early buffers wait (the last few seconds of them) and
// go in when the movie's time starts; the writer cuts what lies before its first frame.
//
// Sound that reaches a writer behind goes in at its time all the same; the log says when it
// came late, and what the writer left out of it (see noteLateness and noteCutOff).
class AudioTrackSink {
public:
    // `name` starts the log line that says when the track's sound in the movie starts ("🔊 System
    // audio started at …": the movie's first frame, or the first sound captured after it).
    explicit AudioTrackSink(std::string name) : name_(std::move(name)) {}

    // The writer and track to feed (track < 0: none) and the recording's pauses; the count of
    // buffers written starts again.
    void attach(ScreenMovieWriter* writer, int track, const PauseLog* pauses);
    // Nothing is written any more (the writer goes away); the count stays readable. A stretch of
    // late sound under way is logged.
    void detach();

    bool append(const platform::AudioBuffer& buffer);
    // The movie's first frame was written: the buffers that came before it go in now.
    void sessionStarted();
    // Nothing captured at or after `time` goes in (the recording's stop time).
    void setEndTime(std::int64_t time) { endTime_ = time; }

    int track() const { return track_; }
    std::int64_t buffersWritten() const { return written_; }

private:
    // A stretch in which the track's sound reached the writer late: since and until when it did
    // (monotonic), and how late at most.
    struct LateStretch {
        std::int64_t since = 0;
        std::int64_t until = 0;
        std::int64_t most = 0;
    };
    // After each buffer written that was captured until `end`: a stretch of sound that came more
    // than kLateNanos after its capture is logged, with how late, once the sound comes on time.
    void noteLateness(std::int64_t end);
    void logLate();
    // After each buffer written: a stretch of buffers of which the writer cut sound off as lying
    // under what it had is logged once a buffer goes in whole.
    void noteCutOff(const platform::AudioBuffer& buffer);
    void logCutOff();

    std::string name_;
    ScreenMovieWriter* writer_ = nullptr;
    int track_ = -1;
    const PauseLog* pauses_ = nullptr;
    bool started_ = false;
    std::int64_t written_ = 0;
    std::int64_t endTime_ = INT64_MAX;
    std::deque<platform::AudioBuffer> early_;
    std::int64_t earlyFrames_ = 0;
    bool replayingEarly_ = false;  // early buffers waited for the first frame: not late
    std::optional<LateStretch> late_;
    std::int64_t cutOff_ = 0;  // samples the writer cut off so far
    // The stretch of such buffers: the capture time of its first, and the samples cut off.
    std::optional<std::pair<std::int64_t, std::int64_t>> cutStretch_;
};

}  // namespace vistrel
