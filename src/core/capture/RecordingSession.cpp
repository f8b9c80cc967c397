#include "core/capture/RecordingSession.h"

#include <chrono>
#include <future>

#include "core/capture/CaptureLog.h"

namespace vistrel {
namespace {

constexpr auto debugLog = &capturelog::line;

// A step of a stop that fails is logged ("⚠️ <what>: <reason>") and the stop goes on.
void guarded(const char* what, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        debugLog(std::string("⚠️ ") + what + ": " + e.what());
    }
}

}  // namespace

RecordingSession::RecordingSession(CapturePlatform& platform, const CaptureComponents& components,
                                   const CaptureConfiguration& configuration)
    : platform_(platform), components_(components), configuration_(configuration) {}

RecordingSession::~RecordingSession() = default;

void RecordingSession::startLiveOverlays(const Rect& covered) {
    if (configuration_.showLiveClickRipple && components_.makeClickRippleOverlay) {
        clickRippleOverlay_ = components_.makeClickRippleOverlay();
        clickRippleOverlay_->start(covered);
    }
    if (configuration_.showLiveKeyboardBadges && components_.makeKeyboardBadgeOverlay) {
        keyboardBadgeOverlay_ = components_.makeKeyboardBadgeOverlay();
        keyboardBadgeOverlay_->start(covered);
    }
}

void RecordingSession::makeSources(const platform::ScreenStreamConfiguration& stream,
                                   SampleHandlers handlers) {
    stream_ = platform_.makeScreenStream(stream, std::move(handlers.frame), handlers.sourceFailed);
    if (handlers.systemAudio)
        systemAudio_ =
            platform_.makeSystemAudioRecording(std::move(handlers.systemAudio), handlers.sourceFailed);
}

void RecordingSession::startTrackers(const std::filesystem::path& folder, std::int64_t startNanos) {
    if (configuration_.captureCursor && components_.makeCursorTracker)
        cursorTracker_ = components_.makeCursorTracker();
    if (configuration_.captureKeyboardShortcuts && components_.makeKeyboardTracker)
        keyboardTracker_ = components_.makeKeyboardTracker();
    // Without the journal the recording still runs.
    try {
        journal_ = recording::TrackJournal::create(
            folder, {.cursor = cursorTracker_ != nullptr, .keyboard = keyboardTracker_ != nullptr});
    } catch (const std::exception& e) {
        debugLog(std::string("⚠️ Tracks journal not written: ") + e.what());
    }
    for (InputTracker* tracker : {cursorTracker_.get(), keyboardTracker_.get()}) {
        if (!tracker) continue;
        tracker->setJournal(journal_);
        tracker->startTracking(startNanos);
    }
}

std::optional<std::filesystem::path> RecordingSession::startDeviceSessions(
    const RecordingContext& context, const std::function<void()>& beforeMicrophone) {
    auto make = [&](std::unique_ptr<DeviceSession>& session, const auto& factory, const char* what) {
        try {
            session = factory(context);
        } catch (const std::exception& e) {
            debugLog(std::string("❌ ") + what + " setup failed: " + e.what());
            session.reset();
        }
    };
    auto start = [&](std::unique_ptr<DeviceSession>& session, const char* what) {
        if (!session) return;
        try {
            session->start();
        } catch (const std::exception& e) {
            debugLog(std::string("❌ ") + what + " setup failed: " + e.what());
            session.reset();
        }
    };
    if (configuration_.captureMicrophone && components_.makeMicrophoneSession) {
        if (beforeMicrophone) beforeMicrophone();
        make(microphone_, components_.makeMicrophoneSession, "Microphone");
    }
    if (configuration_.captureSecondaryAudio && configuration_.selectedSecondaryAudioInput &&
        components_.makeSecondaryAudioSession)
        make(secondaryAudio_, components_.makeSecondaryAudioSession, "Secondary audio");
    std::optional<std::filesystem::path> webcamMovie;
    if (configuration_.captureWebcam && components_.makeWebcamSession) {
        webcam_ = components_.makeWebcamSession(context);
        webcam_->start();
        webcamMovie = webcam_->outputFile();
    }
    // A source kept ready hands over the audio it captured since the start: none of it is lost
    // while the webcam movie is made.
    start(microphone_, "Microphone");
    start(secondaryAudio_, "Secondary audio");
    return webcamMovie;
}

void RecordingSession::startSources() {
    if (systemAudio_) systemAudio_->start();
    if (stream_) stream_->start();
}

void RecordingSession::waitForAudio(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    // A source whose sound did not all come is said: its track has silence from where it ends.
    auto wait = [](const char* what, const std::function<bool()>& waited) {
        bool came = true;
        guarded((std::string("Waiting for ") + what).c_str(), [&] { came = waited(); });
        if (!came)
            debugLog(std::string("⚠️ ") + what +
                     ": the sound captured before the stop did not all come in time");
    };
    if (systemAudio_)
        wait("system audio", [&] { return systemAudio_->waitForCaptureTime(timeNanos, left()); });
    if (microphone_)
        wait("the microphone", [&] { return microphone_->waitForCaptureTime(timeNanos, left()); });
    if (secondaryAudio_)
        wait("the second audio input",
             [&] { return secondaryAudio_->waitForCaptureTime(timeNanos, left()); });
}

std::optional<platform::ScreenStreamStatistics> RecordingSession::streamStatistics() const {
    if (!stream_) return std::nullopt;
    return stream_->statistics();
}

std::optional<platform::ScreenStreamStatistics> RecordingSession::stopSources() {
    std::optional<platform::ScreenStreamStatistics> statistics;
    if (stream_) {
        guarded("Error stopping stream", [&] { stream_->stop(); });
        statistics = stream_->statistics();
    }
    if (systemAudio_) guarded("Error stopping system audio", [&] { systemAudio_->stop(); });
    stream_.reset();
    systemAudio_.reset();
    return statistics;
}

void RecordingSession::stopInputs() {
    if (cursorTracker_) guarded("Error stopping the cursor tracker", [&] { cursorTracker_->stopTracking(); });
    if (keyboardTracker_)
        guarded("Error stopping the keyboard tracker", [&] { keyboardTracker_->stopTracking(); });
    if (clickRippleOverlay_)
        guarded("Error stopping the click overlay", [&] { clickRippleOverlay_->stop(); });
    if (keyboardBadgeOverlay_)
        guarded("Error stopping the badge overlay", [&] { keyboardBadgeOverlay_->stop(); });
    if (microphone_) guarded("Error stopping the microphone", [&] { microphone_->stop(); });
    if (secondaryAudio_) guarded("Error stopping the secondary audio", [&] { secondaryAudio_->stop(); });
    if (webcam_) guarded("Error stopping the webcam", [&] { webcam_->stop(); });
}

void RecordingSession::finishWebcam(std::function<void()> done) {
    if (webcam_) webcam_->finish(std::move(done));
}

std::shared_ptr<recording::TrackJournal> RecordingSession::writeTracks(
    const std::filesystem::path& folder, const std::function<void(const std::exception&)>& failed) {
    bool written = true;
    for (InputTracker* tracker : {cursorTracker_.get(), keyboardTracker_.get()}) {
        if (!tracker) continue;
        try {
            tracker->writeFile(folder);
        } catch (const std::exception& e) {
            written = false;
            if (failed) failed(e);
        }
    }
    return written ? journal_ : nullptr;
}

void RecordingSession::abandon() {
    if (stream_) guarded("Stopping the stream", [&] { stream_->stop(); });
    if (systemAudio_) guarded("Stopping system audio", [&] { systemAudio_->stop(); });
    if (cursorTracker_) guarded("Stopping the cursor tracker", [&] { cursorTracker_->stopTracking(); });
    if (keyboardTracker_) guarded("Stopping the keyboard tracker", [&] { keyboardTracker_->stopTracking(); });
    if (clickRippleOverlay_) guarded("Stopping the click overlay", [&] { clickRippleOverlay_->stop(); });
    if (keyboardBadgeOverlay_) guarded("Stopping the badge overlay", [&] { keyboardBadgeOverlay_->stop(); });
    for (auto* session : {microphone_.get(), secondaryAudio_.get(), webcam_.get()}) {
        if (!session) continue;
        guarded("Stopping a device session", [&] { session->stop(); });
        std::promise<void> finished;
        guarded("Finishing a device session", [&] { session->finish([&] { finished.set_value(); }); });
        finished.get_future().wait_for(std::chrono::seconds(10));
    }
}

}  // namespace vistrel
