#pragma once

// The running parts of one recording: the screen stream and the system audio (the sources of
// the screen movie), the cursor and keyboard trackers with their journal, the live overlays,
// and the microphone, second audio input and webcam sessions. This class starts them in the
// order a recording needs and stops them in the order a stop needs; every stop step is
// guarded, so a part that fails to stop is logged and never keeps the others (or the movie)
// from stopping. What is recorded, the recording folder, the screen movie and the observable
// state belong to the engine (`CaptureEngine`), which calls the steps below. Main thread only.
//
// A start:  startLiveOverlays → makeSources → startTrackers → startSources →
//           startDeviceSessions. Everything records from the start's moment on: the trackers
//           count from it, and the audio sources kept ready hand over what they captured since.
// A stop:   waitForAudio → stopSources → stopInputs → finishWebcam (when filmed) → writeTracks.
// A failed start: abandon. Pausing changes none of the parts (the trackers record through a
// pause; the movies leave it out).

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/capture/CaptureComponents.h"
#include "core/capture/CaptureConfiguration.h"
#include "core/capture/CapturePlatform.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/recording/TrackJournal.h"
#include "core/support/Geometry.h"

namespace vistrel {

class RecordingSession {
public:
    // Where the sources' samples and failures go (called on the sources' own threads).
    struct SampleHandlers {
        platform::ScreenStream::FrameHandler frame;
        platform::AudioRecording::BufferHandler systemAudio;  // none: no system audio is recorded
        std::function<void(const std::string& reason)> sourceFailed;
    };

    // `configuration` is read at each step; it outlives the session (the engine's).
    RecordingSession(CapturePlatform& platform, const CaptureComponents& components,
                     const CaptureConfiguration& configuration);
    ~RecordingSession();
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // The click ripples and shortcut badges over `covered` (global points), when switched on.
    void startLiveOverlays(const Rect& covered);
    // Makes the screen stream (and the system audio) without starting them. Throws as the
    // platform does.
    void makeSources(const platform::ScreenStreamConfiguration& stream, SampleHandlers handlers);
    // The cursor and keyboard trackers, sampling into the journal in `folder` (made for every
    // recording: while it is there and unlocked, the folder holds a recording that was cut
    // off), counting from `startNanos` (monotonic).
    void startTrackers(const std::filesystem::path& folder, std::int64_t startNanos);
    // The microphone, the second audio input and the webcam; `beforeMicrophone` runs before
    // the microphone session is made. The webcam starts first: its movie takes the microphone
    // when both are recorded. The audio sessions never fail a start (without them the input is
    // simply not recorded); the webcam's failure is thrown. Returns the webcam movie.
    std::optional<std::filesystem::path> startDeviceSessions(const RecordingContext& context,
                                                             const std::function<void()>& beforeMicrophone);
    // Starts the system audio and the stream, without waiting for either to deliver. Throws as
    // the platform does.
    void startSources();

    // The running stream's counters; none without a stream.
    std::optional<platform::ScreenStreamStatistics> streamStatistics() const;

    // Stops and releases the stream and the system audio: no frame or buffer arrives after
    // it. Returns the stream's last counters (none when there was no stream).
    std::optional<platform::ScreenStreamStatistics> stopSources();
    // Stops the trackers, the overlays and the device sessions, in that order.
    void stopInputs();
    bool filmsWebcam() const { return webcam_ != nullptr; }
    // Finishes the webcam movie; `done` runs on the writer queue when it is finished. Throws
    // when the session cannot finish.
    void finishWebcam(std::function<void()> done);
    // After the movie is finished: the trackers' files into `folder`. A file that cannot be
    // written goes to `failed`, and the journal then stays for the folder's next reader to
    // turn into the file; otherwise the journal is handed back, still held, for the caller to
    // remove once the recording's last file is written (a process that dies before leaves the
    // journal, and the folder's next reader writes what is missing).
    std::shared_ptr<recording::TrackJournal> writeTracks(
        const std::filesystem::path& folder, const std::function<void(const std::exception& error)>& failed);

    // A start that failed: every part made so far stopped quietly, device sessions finished
    // (waiting up to 10 s each).
    void abandon();

    // A stop at `timeNanos`: waits (at most `timeout` in all) until the system audio, the
    // microphone and the second input have handed on what they captured before it.
    void waitForAudio(std::int64_t timeNanos, std::chrono::milliseconds timeout);

private:
    CapturePlatform& platform_;
    const CaptureComponents components_;  // as they were at the start
    const CaptureConfiguration& configuration_;

    std::unique_ptr<platform::ScreenStream> stream_;
    std::unique_ptr<platform::AudioRecording> systemAudio_;
    std::unique_ptr<InputTracker> cursorTracker_;
    std::unique_ptr<InputTracker> keyboardTracker_;
    // The tracks as they come, for a recording that is cut off; removed by a normal stop.
    std::shared_ptr<recording::TrackJournal> journal_;
    std::unique_ptr<CaptureOverlay> clickRippleOverlay_;
    std::unique_ptr<CaptureOverlay> keyboardBadgeOverlay_;
    std::unique_ptr<DeviceSession> microphone_;
    std::unique_ptr<DeviceSession> secondaryAudio_;
    std::unique_ptr<DeviceSession> webcam_;
};

}  // namespace vistrel
