#pragma once

// How a recording starts, in its order, and the audio sources kept ready for it and handed over
// at its start. The engine (CaptureEngine) decides when a recording starts, stops or fails and
// keeps the observable state; it calls these steps in turn:
//
//   prepare       the display the recording is sized by, the stream's source, size and what it
//                 leaves out, the live overlays, the recording folder and its recording_info.json
//                 (nothing records yet; a CaptureError says why a start cannot be made);
//   setUpWriter   the screen movie's writer, made on the writer queue while the rest runs;
//   run           the sources and their sample handlers, the trackers counting from the start's
//                 moment, the flags cleared, the stream and the system audio started, then the
//                 device sessions; the sources kept ready are taken over by the recording, and
//                 what it did not take is let go until it ends.
//
// The standby (AudioSourceStandby) keeps the sources a recording would take connected while the
// recorder window shows: a new record stream of a monitor delivers its first sound up to a second
// after it connects, so a recording connecting only at its start would begin without its sound.
// Likewise ScreenBufferStandby keeps the screen stream's first buffers written by the X server.
// Main thread only.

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
#include "core/capture/DeviceCatalogue.h"
#include "core/capture/RecordingSession.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/support/Geometry.h"
#include "core/support/Iso8601.h"

namespace vistrel {

class ScreenMovieSession;
class SerialQueue;

// The audio sources kept connected for the next recording.
class AudioSourceStandby {
public:
    // Keeps what `choices` record connected (system audio, the microphone, the second input),
    // unless a recording runs: its end connects them.
    void prepare(const CaptureConfiguration& choices, bool recording);
    // Nothing is kept any more; nothing is connected again until prepare().
    void release();
    // Whether every source asked for is connected and delivers (or has nothing to deliver).
    bool ready() const;
    // A recording started and took over the streams of its sources: nothing else stays connected.
    void recordingStarted();
    // A recording ended, or its start failed: what prepare() asked for is connected again.
    void recordingEnded();

private:
    std::vector<platform::AudioRecordingOptions> sources_;
    std::unique_ptr<platform::AudioStandby> standby_;
};

// The shared buffers the screen stream of the next recording reads its first pictures into, kept
// written by the X server (see platform::ScreenStandby).
class ScreenBufferStandby {
public:
    // Keeps buffers for pictures of `display` ready, unless a recording runs: its end makes them.
    void prepare(const platform::DisplayDescription& display, bool recording);
    // Nothing is kept any more; nothing is made again until prepare().
    void release();
    // Whether the buffers asked for are ready.
    bool ready() const;
    // A recording started and its stream took the buffers over: none is made while it runs.
    void recordingStarted();
    // A recording ended, or its start failed: what prepare() asked for is made again.
    void recordingEnded();

private:
    int width_ = 0, height_ = 0;
    std::unique_ptr<platform::ScreenStandby> standby_;
};

// What a start decides before anything records.
struct RecordingPlan {
    std::optional<platform::DisplayDescription> sizingDisplay;
    platform::PixelRect primaryFrame;  // turns root-window pixels into global points
    std::optional<platform::WindowDescription> window;
    std::optional<Rect> cropRect;
    platform::ScreenStreamConfiguration streamConfiguration;
    std::filesystem::path folder;
    bool folderCreated = false;
};

class RecordingStarter {
public:
    // The engine's parts a start works with (they outlive the starter).
    struct Parts {
        const DeviceCatalogue& catalogue;
        CaptureConfiguration& configuration;
        ScreenMovieSession& movie;
        SerialQueue& writerQueue;
        SerialQueue& microphoneQueue;
        SerialQueue& secondaryAudioQueue;
        SerialQueue& webcamQueue;
        std::atomic<bool>& stopping;
        const std::atomic<bool>& paused;
    };
    // What the engine hears from a running recording, on the threads named.
    struct Reports {
        std::function<void(float level)> microphoneLevel;  // any thread
        std::function<void(const std::string& cause, const std::filesystem::path& file)> movieFailed;  // any
        std::function<void(const std::string& reason)> sourceFailed;  // the sources' threads
        std::function<void()> takingMicrophone;  // main thread: the recording takes the microphone
    };

    RecordingStarter(Parts parts, Reports reports) : parts_(parts), reports_(std::move(reports)) {}

    AudioSourceStandby& standby() { return standby_; }
    ScreenBufferStandby& screenStandby() { return screenStandby_; }

    // The steps before anything records, into `plan`: a window (when given), else `display`
    // (else the first display) or the area `cropRect` of it. Throws CaptureError: no display, an
    // area not on the display (streamStartFailed), a folder that cannot be made or in which the
    // recording information cannot be written (writerSetupFailed, naming the recordings folder).
    // `session` starts the live overlays.
    void prepare(RecordingPlan& plan, const std::optional<platform::DisplayDescription>& display,
                 const std::optional<platform::WindowDescription>& window,
                 const std::vector<platform::ApplicationDescription>& excludedApps,
                 const std::optional<Rect>& cropRect, RecordingSession& session);
    // The screen movie's writer for `output`, set up on the writer queue; `done` runs there.
    void setUpWriter(const std::filesystem::path& output, std::function<void(std::exception_ptr)> done);
    // Starts the recording from `startNanos` on (see above). `running` is called once the screen
    // and the audio run, before the device sessions. Returns the webcam movie when it is filmed.
    // Throws as the parts do.
    std::optional<std::filesystem::path> run(const RecordingPlan& plan, RecordingSession& session,
                                             std::int64_t startNanos, const std::function<void()>& running);

    // The folder name of a recording started at `time`: "Recording_" + ISO 8601 with "-" for ":".
    static std::string folderName(WallClock::time_point time);

private:
    void chooseSource(RecordingPlan& plan, const std::optional<platform::DisplayDescription>& display,
                      const std::optional<platform::WindowDescription>& window, const std::optional<Rect>& cropRect);
    void configureStream(RecordingPlan& plan, const std::vector<platform::ApplicationDescription>& excludedApps);
    void prepareFolder(RecordingPlan& plan);
    std::filesystem::path createFolder();
    void saveRecordingInfo(const RecordingPlan& plan, const std::filesystem::path& file);
    RecordingContext recordingContext(const RecordingPlan& plan);

    Parts parts_;
    Reports reports_;
    AudioSourceStandby standby_;
    ScreenBufferStandby screenStandby_;
};

}  // namespace vistrel
