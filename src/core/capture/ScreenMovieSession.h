#pragma once

// The screen movie of a recording: frames go from the capture thread through the stream queue
// (BGRX → YUV 4:2:0) to the writer queue, where screen.mov's writer and its audio tracks live;
// audio goes to its track's sink there. Also the recording's pauses and its counters. The
// queues and the stopping and paused flags belong to the engine; this class does the work on
// them, each member on the thread or queue its comment names.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/capture/AudioTrackSink.h"
#include "core/capture/ScreenMovieWriter.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/support/SerialQueue.h"

namespace vistrel {

class ScreenMovieSession {
public:
    // The audio tracks screen.mov gets.
    struct Tracks {
        bool systemAudio = false;
        bool secondaryAudio = false;
        bool microphone = false;  // the microphone recorded without the webcam
    };
    struct Counters {
        std::int64_t framesWritten = 0;
        std::int64_t framesDroppedNotReady = 0;
        std::int64_t framesFailedConversion = 0;  // complete frames lost in the colour conversion
        std::int64_t systemAudioBuffers = 0;
    };

    ScreenMovieSession(SerialQueue& streamQueue, SerialQueue& writerQueue, const std::atomic<bool>& stopping,
                       const std::atomic<bool>& paused);
    ~ScreenMovieSession();

    // Called once on the writer queue when the running movie's writer fails (a full disk), with
    // the failure's own reason: no later sample can be written. Set before setUp().
    void setFailureHandler(std::function<void(const std::string& cause)> handler) {
        failed_ = std::move(handler);
    }

    // Creates the writer and its tracks on the writer queue; `done` runs there with the error
    // (CaptureError writerSetupFailed) or none.
    void setUp(const std::filesystem::path& output, const ScreenMovieWriter::Settings& settings,
               Tracks tracks, std::function<void(std::exception_ptr)> done);
    // Before the stream delivers anything: counters cleared, a frame converter of this size.
    void prepare(int width, int height);

    // Capture thread, before a change is captured: whether a frame would be written now. Not
    // while stopping or paused, nor, while the writer is behind, before the picture would lie
    // as far from the last one taken as those waiting for the writer lie apart; the stream then
    // does not read the picture at all (the change is read at a later tick).
    bool acceptsFrame();
    // Capture thread: only complete frames are written. The first one starts the movie's time.
    void handleFrame(platform::ScreenFrame frame);
    // System-audio thread. Audio is dropped here while stopping or paused; once it has passed,
    // its track's sink judges it by its capture time (the pauses, the stop time), however late it
    // reaches the writer.
    void handleSystemAudio(platform::AudioBuffer buffer);
    // The second audio input's queue (its source's thread dropped audio while stopping or paused).
    void handleSecondaryAudio(platform::AudioBuffer buffer);
    // Writer queue.
    void appendMicrophoneAudio(const platform::AudioBuffer& buffer);

    // Main thread: the pause's capture time, kept on the writer queue.
    void pauseBegan(std::int64_t time);
    void pauseEnded(std::int64_t time);
    // Writer queue only.
    const PauseLog* pauses() const { return &pauses_; }
    std::optional<std::int64_t> timeZero() const;

    // Any thread, without waiting for the writer queue (which may be busy with the frames before
    // it): whether the movie has its first frame (or has no writer to wait for).
    bool firstFrameWritten() const;
    // Main thread, waiting for the writer queue.
    Counters counters();

    // Main thread, when the stop is asked for: no frame captured at or after `time` is written
    // (but for the movie's first), those captured before it are, also when they still wait for
    // the writer at the stop; audio is cut there, and finishing holds the last picture until then.
    void setStopTime(std::int64_t time);
    // The stop: no more samples are taken (writer queue), the converter goes (stream queue).
    void markFinished();
    void releaseConverter();
    // Writes the trailer on the writer queue; `done` runs there with the reason the writer
    // failed, if it did.
    void finish(std::function<void(std::optional<std::string> error)> done);
    // Waiting: finishes (the engine going away) or cancels (a failed start) the movie.
    void finishNow();
    void cancelNow();

private:
    struct WaitingFrame {
        std::int64_t time = 0;
        YuvFramePtr frame;
    };
    // A stretch in which the writer was behind: since when (monotonic), the pictures dropped and
    // the ticks that did not read a change then.
    struct BehindStretch {
        std::int64_t since = 0;
        std::int64_t dropped = 0;
        std::int64_t unread = 0;
    };
    // Pictures in a row that show beneath our windows the windows a moment ahead of the screen
    // beside (the compositing manager had not drawn their change yet): since when, until when
    // (monotonic), how many.
    struct AheadStretch {
        std::int64_t since = 0;
        std::int64_t until = 0;
        std::int64_t pictures = 0;
    };
    // Capture thread: follows the stretches of such pictures; one ends a second after its last.
    void noteAhead(const platform::ScreenFrame& frame);
    // Under waitingMutex_.
    void logAhead();
    bool keepWaiting(std::int64_t time, YuvFramePtr frame);
    std::optional<WaitingFrame> nextWaiting();
    BehindStretch& fellBehind(std::int64_t now);
    void logBehind();
    bool writerUsable();
    // Writer queue, after each write: reports the writer's failure the first time it is seen.
    void reportFailure();
    void scheduleCheckpoint();
    void releaseWriter();

    SerialQueue& streamQueue_;
    SerialQueue& writerQueue_;
    const std::atomic<bool>& stopping_;
    const std::atomic<bool>& paused_;

    std::unique_ptr<ScreenFrameConverter> converter_;  // stream queue
    // The converted pictures waiting for the writer, oldest first; the stretch it is behind in.
    std::mutex waitingMutex_;
    std::deque<WaitingFrame> waiting_;
    std::optional<BehindStretch> behind_;
    std::optional<AheadStretch> ahead_;
    std::atomic<int> queuedVideoFrames_{0};  // waiting_'s size
    std::atomic<std::int64_t> droppedNotReady_{0};
    std::atomic<std::int64_t> failedConversions_{0};
    std::atomic<std::int64_t> stopTime_{INT64_MAX};
    std::atomic<std::int64_t> nextCheckpoint_{0};  // monotonic time the next one is due
    std::atomic<bool> checkpointQueued_{false};
    std::atomic<std::int64_t> newestPicture_{0};  // the time of the newest picture taken for the movie
    std::atomic<bool> firstFrameQueued_{false};   // a movie gets its first frame even after the stop
    std::atomic<bool> awaitingFirstFrame_{false};  // set on the writer queue: a writer without its session

    // Writer queue.
    std::unique_ptr<ScreenMovieWriter> writer_;
    PauseLog pauses_;
    AudioTrackSink systemAudio_{"🔊 System audio"};
    AudioTrackSink secondaryAudio_{"🎵 Secondary audio"};
    AudioTrackSink microphone_{"🎙️ Microphone audio"};
    std::int64_t frameCount_ = 0;
    double lastLogTime_ = 0;
    std::function<void(const std::string&)> failed_;
    bool failureReported_ = false;
    std::int64_t refusedSamples_ = 0;  // samples a failed writer could not take
};

}  // namespace vistrel
