#pragma once

// The parts of a recording that the engine starts and stops but does not implement itself:
// cursor and keyboard trackers, live overlays, and the microphone, second-audio and webcam
// sessions. Each is made by a factory in `CaptureComponents`; a factory left empty means the
// feature is not available and the engine skips it.
//
// Time: every component stamps its samples with platform::monotonicNanos(). A recording's
// `RecordingClock` says where its time line starts: trackers count seconds from
// `startNanos`; movies start at their first frame, the screen movie at `screenTimeZeroNanos()`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/capture/AudioTrackSink.h"
#include "core/capture/CaptureConfiguration.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/recording/TrackJournal.h"
#include "core/support/Geometry.h"

namespace vistrel {

class SerialQueue;

// Cursor tracker and keyboard-shortcut tracker.
class InputTracker {
public:
    virtual ~InputTracker() = default;
    // Starts sampling. Without a start time nothing is collected until setStartTime().
    virtual void startTracking(std::optional<std::int64_t> startNanos) = 0;
    // Sets the time zero (monotonic nanoseconds) and clears what was collected so far.
    virtual void setStartTime(std::int64_t startNanos) = 0;
    virtual void stopTracking() = 0;
    // Where the samples go as they come (before startTracking; none: kept in memory only), so a
    // recording that is cut off keeps them. The tracker writes to it on its own threads, never
    // on the capture thread, at least once a second.
    virtual void setJournal(std::shared_ptr<recording::TrackJournal> journal) { (void)journal; }
    // Writes the tracker's file into the recording folder after stopTracking(): `cursor.json`
    // always, `keyboard_events.json` only when at least one shortcut was recorded. Throws
    // (any std::exception) when the file cannot be written.
    virtual void writeFile(const std::filesystem::path& recordingFolder) = 0;
};

// Click-ripple and shortcut-badge overlays.
class CaptureOverlay {
public:
    virtual ~CaptureOverlay() = default;
    // Covers `bounds` (global points, origin bottom left) until stop().
    virtual void start(const Rect& bounds) = 0;
    virtual void stop() = 0;
};

// What a device session gets from the engine for one recording.
struct RecordingContext {
    std::filesystem::path folder;
    CaptureConfiguration configuration;
    SerialQueue* writerQueue = nullptr;           // all movie writing happens here
    SerialQueue* microphoneQueue = nullptr;       // "com.orvane.vistrel.microphone"
    SerialQueue* secondaryAudioQueue = nullptr;   // "com.orvane.vistrel.secondary-audio"
    SerialQueue* webcamQueue = nullptr;           // "com.orvane.vistrel.webcam"
    const std::atomic<bool>* stopping = nullptr;  // sample handlers drop samples while set
    const std::atomic<bool>* paused = nullptr;
    // Appends a second-audio buffer to `screen.mov`'s second audio track (any thread; the
    // buffer is dropped when stopping, paused, or the track does not exist).
    std::function<void(platform::AudioBuffer)> appendSecondaryAudio;
    // The microphone's level, 0…1, for the level meter (any thread; published on the main thread).
    std::function<void(float)> publishMicrophoneLevel;
    // The screen movie's time zero (monotonic nanoseconds of its first frame) once that frame was
    // written, nothing before (writer queue only): the webcam movie starts at the same moment.
    std::function<std::optional<std::int64_t>()> screenTimeZero;
    // Appends a microphone buffer to `screen.mov`'s "Microphone" track, which exists when the
    // microphone is recorded without the webcam (writer queue only).
    std::function<void(platform::AudioBuffer)> appendMicrophoneAudio;
    // The recording's pauses (writer queue only): audio captured during one stays out of every
    // movie, also when it arrives after the resume.
    const PauseLog* pauses = nullptr;
    // A session's own movie (the webcam movie) cannot be written: `cause` is the failure's own
    // reason, `file` the movie (any thread, once per movie). The engine keeps it as lastError and
    // stops a running recording, so the screen movie and the tracks keep what was recorded.
    std::function<void(const std::string& cause, const std::filesystem::path& file)> movieFailed;
};

// The microphone level meter outside a recording.
class MicrophoneLevelPreview {
public:
    virtual ~MicrophoneLevelPreview() = default;
    // Listens to `device` (nothing: the default microphone) from a thread of its own, so the call
    // never waits for the sound server; the same device again changes nothing.
    virtual void start(const std::optional<CaptureDevice>& device) = 0;
    // Stops listening and publishes 0.
    virtual void stop() = 0;
};

// Microphone, second audio input, webcam.
class DeviceSession {
public:
    virtual ~DeviceSession() = default;
    // Starts the device. Throws when it cannot (the webcam's failure fails the start; the audio
    // sessions log and go on).
    virtual void start() = 0;
    // Stops the device; no sample is delivered afterwards.
    virtual void stop() = 0;
    // Waits (see AudioRecording::waitForCaptureTime) until the samples captured before
    // `timeNanos` have been handed on, so that a stop keeps what was recorded up to its moment;
    // whether they have (or there is nothing to wait for).
    virtual bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
        (void)timeNanos;
        (void)timeout;
        return true;
    }
    // Finishes the session's own movie, if it has one, on the writer queue; calls `done` on
    // the writer queue when finished.
    virtual void finish(std::function<void()> done) { done(); }
    // The movie the session writes (the webcam movie), when it has one.
    virtual std::optional<std::filesystem::path> outputFile() const { return std::nullopt; }
};

struct CaptureComponents {
    std::function<std::unique_ptr<InputTracker>()> makeCursorTracker;
    std::function<std::unique_ptr<InputTracker>()> makeKeyboardTracker;
    std::function<std::unique_ptr<CaptureOverlay>()> makeClickRippleOverlay;
    std::function<std::unique_ptr<CaptureOverlay>()> makeKeyboardBadgeOverlay;
    std::function<std::unique_ptr<DeviceSession>(const RecordingContext&)> makeMicrophoneSession;
    std::function<std::unique_ptr<DeviceSession>(const RecordingContext&)> makeSecondaryAudioSession;
    std::function<std::unique_ptr<DeviceSession>(const RecordingContext&)> makeWebcamSession;
    // The preview publishes its level through `publish` from the microphone queue.
    std::function<std::unique_ptr<MicrophoneLevelPreview>(SerialQueue& microphoneQueue,
                                                          std::function<void(float)> publish)>
        makeMicrophonePreview;
};

}  // namespace vistrel
