#pragma once

// The one recording engine of the process. It lives on the main thread (all its members are
// called there and its state changes only there) and records a display, a window or an area
// of a display into a recording folder: `screen.mov` (HEVC + AAC system audio),
// `recording_info.json`, the trackers' files and, after the stop, the basic FCPXML.
//
// Threads of a recording: the screen stream's capture thread and the system-audio thread hand
// their samples to the serial queue "com.orvane.vistrel.stream", which passes them on to
// "com.orvane.vistrel.writer", where all movie writing happens. The stopping and paused flags
// are sequentially consistent atomics tested at the top of every sample handler, on both
// queues. A start runs the recording at once and completes when the writer queue has set up the
// movie's writer; a stop suspends while the writer queue works and finishes on the main thread.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/CaptureComponents.h"
#include "core/capture/CaptureConfiguration.h"
#include "core/capture/CaptureError.h"
#include "core/capture/CapturePlatform.h"
#include "core/capture/DeviceCatalogue.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/Iso8601.h"
#include "core/support/SerialQueue.h"

namespace vistrel {

namespace recording {
class TrackJournal;
}

class RecordingStarter;
class ScreenMovieSession;

using CaptureDisplay = platform::DisplayDescription;
using CaptureWindow = platform::WindowDescription;
using CaptureApplication = platform::ApplicationDescription;

class CaptureEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration CONSTANT)
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY hasPermissionChanged)
    Q_PROPERTY(float microphoneAudioLevel READ microphoneAudioLevel NOTIFY microphoneAudioLevelChanged)
    Q_PROPERTY(float systemAudioLevel READ systemAudioLevel CONSTANT)

public:
    // The engine of the application, made on first use (on the main thread). When the
    // application quits, a running recording is finished before the event loop ends.
    static CaptureEngine& shared();

    explicit CaptureEngine(std::unique_ptr<CapturePlatform> platform = makeLinuxCapturePlatform(),
                           CaptureComponents components = {}, QObject* parent = nullptr);
    // A running recording is finished (movie trailer written) before the engine goes away.
    ~CaptureEngine() override;

    // The features capture-II plugs in (trackers, overlays, device sessions). Set before a start.
    void setComponents(CaptureComponents components) { components_ = std::move(components); }

    // Observable state.
    bool isRecording() const { return isRecording_; }
    bool isPaused() const { return paused_.load(std::memory_order_seq_cst); }
    bool isStopping() const { return isStopping_; }
    double recordingDuration() const { return 0; }
    bool hasPermission() const { return catalogue_.hasPermission(); }
    const std::optional<CaptureError>& lastError() const { return lastError_; }
    void setLastError(std::optional<CaptureError> error);
    float microphoneAudioLevel() const { return microphoneAudioLevel_; }
    float systemAudioLevel() const { return 0; }
    const std::vector<CaptureDisplay>& availableDisplays() const { return catalogue_.displays(); }
    const std::vector<CaptureWindow>& availableWindows() const { return catalogue_.windows(); }
    const std::vector<CaptureApplication>& availableApps() const { return catalogue_.applications(); }
    const std::vector<CaptureDevice>& availableMicrophones() const { return catalogue_.microphones(); }
    const std::vector<CaptureDevice>& availableAudioInputs() const { return catalogue_.audioInputs(); }
    const std::vector<CaptureDevice>& availableWebcams() const { return catalogue_.webcams(); }

    CaptureConfiguration& configuration() { return configuration_; }
    const CaptureConfiguration& configuration() const { return configuration_; }
    // The screen movie of the running or last recording; the webcam movie of the running or
    // last recording that filmed the webcam.
    const std::optional<std::filesystem::path>& outputURL() const { return outputURL_; }
    const std::optional<std::filesystem::path>& webcamOutputURL() const { return webcamOutputURL_; }
    // The running recording's folder (cleared by the stop).
    const std::optional<std::filesystem::path>& recordingFolderURL() const { return recordingFolderURL_; }
    // The running recording's start: wall clock and the monotonic clock its tracks are stamped with.
    std::optional<WallClock::time_point> startTime() const { return startTime_; }
    std::optional<std::int64_t> startMonotonicNanos() const { return startMonotonic_; }

    // Reads the displays, windows and applications (the X display opening is the permission)
    // and then discovers the devices. A failure: hasPermission false, lastError permissionDenied.
    void requestPermission();
    // Re-reads the displays, windows and applications when permission is known; a failure only
    // sets lastError (contentRefreshFailed).
    void refreshContent();
    // Lists the audio inputs off the main thread (the sound server may be slow to answer, or not
    // answer at all): the lists change, and devicesChanged comes, once the answer is in, after
    // the cameras have been read again.
    void refreshAudioDevices();
    void refreshWebcams();

    // The microphone level meter outside a recording (the recorder window's microphone
    // indicator): listens to `device` (nothing: the default microphone) until stopped. A recording
    // that takes the microphone holds it off; it listens again when the recording has ended.
    // Stopping sets the level to 0.
    void startMicrophonePreview(std::optional<CaptureDevice> device);
    void stopMicrophonePreview();

    // Keeps the audio sources that `choices` record (system audio, the microphone, the second
    // input: `captureSystemAudio`, `captureMicrophone` with `selectedMicrophone`,
    // `captureSecondaryAudio` with `selectedSecondaryAudioInput`) connected while no recording
    // runs, for as long as the recorder window shows: a recording takes them over and has their
    // sound from its first moment. A source connected only at the start delivers its first
    // sound up to a second later. Called again, it keeps what `choices` name now; after each
    // recording the sources it took are connected again.
    void prepareAudioSources(const CaptureConfiguration& choices);
    // Lets go of every audio source kept ready (the recorder window went away): no stream stays
    // connected, and none is connected again until prepareAudioSources() asks.
    void releaseAudioSources();
    // Whether every source asked for by prepareAudioSources() delivers its sound (or has none to
    // deliver: a suspended sink plays nothing).
    bool audioSourcesReady() const;
    // Keeps the shared buffers a recording of `display` (nothing: the first display) reads its
    // first pictures into written by the X server while no recording runs, for as long as the
    // recorder window shows (see platform::ScreenStandby): the first picture of a recording does
    // not wait for the server's first writes into fresh memory. Made again after each recording.
    void prepareScreen(std::optional<CaptureDisplay> display);
    // Lets go of them (the recorder window went away).
    void releaseScreen();
    // Whether the buffers asked for by prepareScreen() are ready.
    bool screenReady() const;

    // Starts a recording of `window` (when given), else of `display` (else the first available
    // display) or of the area `cropRect` of it (display points, origin at the display's top
    // left). The recording runs from the call on: the screen, the audio and the trackers start
    // at once (isRecording is true when it returns, unless it failed at once) while the movie's
    // encoder is set up behind them. `done` runs on the main thread with no error when the
    // encoder is ready too (or a recording was running already), otherwise with the error: a
    // CaptureError, or the platform's error. A failed start leaves nothing behind: no folder, no
    // stream, no session.
    using StartCompletion = std::function<void(std::exception_ptr error)>;
    void startCapture(std::optional<CaptureDisplay> display, std::optional<CaptureWindow> window,
                      std::vector<CaptureApplication> excludedApps, std::optional<Rect> cropRect,
                      StartCompletion done);

    void pauseCapture();
    void resumeCapture();

    // Stops the recording, finishes the movies and writes the sidecar files; `done` runs on the
    // main thread after "recordingCompleted" was posted (at once when nothing was recording).
    // Failures are logged or kept in lastError and never keep the movie from being finished.
    void stopCapture(std::function<void()> done = {});

    // Stops and finishes a running recording before returning (for quitting the application,
    // when the event loop will not run again). The basic FCPXML is written too.
    void stopCaptureAndWait();

    // The stopping and paused flags (for the device sessions; see RecordingContext).
    bool stoppingFlag() const { return stopping_.load(std::memory_order_seq_cst); }
    bool pausedFlag() const { return paused_.load(std::memory_order_seq_cst); }

    // Counters of the last or running recording, read on the writer queue's behalf.
    struct Statistics {
        std::int64_t framesWritten = 0;
        std::int64_t framesDroppedNotReady = 0;
        std::int64_t framesFailedConversion = 0;
        std::int64_t systemAudioBuffers = 0;
        platform::ScreenStreamStatistics stream;
    };
    Statistics statistics() const;

    static std::int64_t adaptiveBitrate(int width, int height, int frameRate);

    // The folder name of a recording started at `time`: "Recording_" + ISO 8601 with "-" for ":".
    static std::string recordingFolderName(WallClock::time_point time);

signals:
    void isRecordingChanged();
    void isPausedChanged();
    void isStoppingChanged();
    void hasPermissionChanged();
    void lastErrorChanged();
    void contentChanged();  // availableDisplays, availableWindows, availableApps
    void devicesChanged();  // availableMicrophones, availableAudioInputs, availableWebcams
    void microphoneAudioLevelChanged();

private:
    struct Recording;
    struct WriterSetup;

    void debugLog(const std::string& message) const;
    void setRecording(bool value);
    void setPaused(bool value);
    void setStopping(bool value);
    void failStart(std::exception_ptr error);
    void startRecordingParts(std::int64_t startNanos, WallClock::time_point startWallClock);
    void writerSetUp(const std::shared_ptr<WriterSetup>& setup);
    bool settleWriterSetup();
    void waitForFirstFrame();
    void continueStop();
    void completeStop();
    // Writes the basic timeline, then removes `journal` (when given), the recording's last file.
    void generateBasicFCPXML(const std::filesystem::path& recordingFolder, bool hasWebcam,
                             std::shared_ptr<recording::TrackJournal> journal);

    void onStreamError(const std::string& reason);
    void onWriterFailed(const std::string& cause);
    void onMovieFailed(const std::string& cause, const std::filesystem::path& file);
    void publishMicrophoneLevel(float level);
    void suspendMicrophonePreview();
    void resumeMicrophonePreview();

    // Writer queue work.
    void finalizeVideoWriter(std::function<void()> done);

    std::unique_ptr<CapturePlatform> platform_;
    CaptureComponents components_;
    DeviceCatalogue catalogue_;  // permission, displays, windows, applications, devices

    bool isRecording_ = false;
    bool isStopping_ = false;
    bool starting_ = false;
    std::optional<CaptureError> lastError_;
    float microphoneAudioLevel_ = 0;

    CaptureConfiguration configuration_;
    std::optional<WallClock::time_point> startTime_;
    std::optional<std::int64_t> startMonotonic_;
    std::optional<std::filesystem::path> outputURL_;
    std::optional<std::filesystem::path> webcamOutputURL_;
    std::optional<std::filesystem::path> recordingFolderURL_;

    std::unique_ptr<Recording> recording_;  // the running (or starting/stopping) recording, main thread

    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    // The screen movie: its writer and tracks (writer queue), frame converter (stream queue),
    // pauses and counters. It works on the queues below.
    std::unique_ptr<ScreenMovieSession> movie_;
    std::unique_ptr<MicrophoneLevelPreview> micPreview_;  // released before the queues
    // What the level meter was last asked to listen to, and whether a recording holds it off.
    std::optional<CaptureDevice> previewDevice_;
    bool previewWanted_ = false;
    bool previewSuspended_ = false;
    platform::ScreenStreamStatistics lastStreamStatistics_;
    // The order of a start, and the audio sources kept ready for the next recording.
    std::unique_ptr<RecordingStarter> starter_;

    // Declared last: destroyed (drained) first, so no queued work outlives the state it touches.
    SerialQueue micQueue_{"com.orvane.vistrel.microphone"};
    SerialQueue secondaryAudioQueue_{"com.orvane.vistrel.secondary-audio"};
    SerialQueue webcamQueue_{"com.orvane.vistrel.webcam"};
    SerialQueue writerQueue_{"com.orvane.vistrel.writer"};
    SerialQueue streamQueue_{"com.orvane.vistrel.stream"};
    SerialQueue backgroundQueue_{"com.orvane.vistrel.fcpxml"};
    SerialQueue deviceQueue_{"com.orvane.vistrel.devices"};  // listings of the audio inputs
};

}  // namespace vistrel
