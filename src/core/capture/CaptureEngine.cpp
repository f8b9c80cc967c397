#include "core/capture/CaptureEngine.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <thread>

#include "core/capture/CaptureLog.h"
#include "core/capture/DeviceCatalogue.h"
#include "core/capture/RecordingSession.h"
#include "core/capture/RecordingStarter.h"
#include "core/capture/ScreenMovieSession.h"
#include "core/recording/BasicTimeline.h"
#include "core/recording/RecordingFolder.h"
#include "core/services/NotificationCenter.h"
#include "core/support/AtomicFile.h"
#include "core/support/CaptureExclusion.h"
#include "core/support/Json.h"
#include "core/support/Log.h"
#include "core/support/MemoryPolicy.h"

namespace vistrel {
namespace {

std::string describe(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

}  // namespace

// The outcome of setting up the screen movie's writer: written on the writer queue, read on the
// main thread after it (a queued call, or a wait for the writer queue).
struct CaptureEngine::WriterSetup {
    std::exception_ptr error;
    bool handled = false;  // main thread: the start went on or failed
};

// A start or stop in flight as the facade sees it: what the start chose, the folder, the
// callers' continuations. The running parts themselves are the session's.
struct CaptureEngine::Recording {
    Recording(CapturePlatform& platform, const CaptureComponents& components,
              const CaptureConfiguration& configuration)
        : session(platform, components, configuration) {}

    StartCompletion startDone;
    std::vector<std::function<void()>> stopDone;
    RecordingPlan plan;  // the source, the stream and the folder
    std::optional<std::filesystem::path> previousOutputURL;
    std::optional<std::filesystem::path> previousWebcamOutputURL;
    // The screen movie's writer, set up on the writer queue while the recording already runs.
    std::shared_ptr<WriterSetup> writerSetup;
    RecordingSession session;
    bool waitForCompletion = false;  // stopCaptureAndWait: continuations run inline
    // Until the stop: what the sources and the writer free from then on leaves no free top behind.
    std::optional<PictureWork> pictureWork{std::in_place};
};

CaptureEngine& CaptureEngine::shared() {
    static CaptureEngine* engine = [] {
        auto* made = new CaptureEngine();  // lives for the whole process
        // The event loop does not run after quitting: finish a running recording before that.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made,
                             [made] { made->stopCaptureAndWait(); });
        return made;
    }();
    return *engine;
}

CaptureEngine::CaptureEngine(std::unique_ptr<CapturePlatform> platform, CaptureComponents components,
                             QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      components_(std::move(components)),
      catalogue_(*platform_, {.permissionChanged = [this] { emit hasPermissionChanged(); },
                              .contentChanged = [this] { emit contentChanged(); },
                              .devicesChanged = [this] { emit devicesChanged(); },
                              .failed = [this](CaptureError error) { setLastError(std::move(error)); }}),
      movie_(std::make_unique<ScreenMovieSession>(streamQueue_, writerQueue_, stopping_, paused_)) {
    movie_->setFailureHandler([this](const std::string& cause) { onWriterFailed(cause); });
    starter_ = std::make_unique<RecordingStarter>(
        RecordingStarter::Parts{catalogue_, configuration_, *movie_, writerQueue_, micQueue_, secondaryAudioQueue_,
                                webcamQueue_, stopping_, paused_},
        RecordingStarter::Reports{
            .microphoneLevel = [this](float level) { publishMicrophoneLevel(level); },
            .movieFailed = [this](const std::string& cause,
                                  const std::filesystem::path& file) { onMovieFailed(cause, file); },
            .sourceFailed = [this](const std::string& reason) { onStreamError(reason); },
            .takingMicrophone = [this] { suspendMicrophonePreview(); }});
}

CaptureEngine::~CaptureEngine() {
    previewWanted_ = false;  // a recording finished below gives the microphone back to no one
    micPreview_.reset();     // it works on the microphone queue
    if (isRecording_) {
        stopCaptureAndWait();
    } else if (recording_ && !isStopping_) {
        failStart(
            std::make_exception_ptr(CaptureError(CaptureError::Code::streamStartFailed, "engine destroyed")));
    }
    if (recording_) {  // a stop in flight: finish the movie before the queues go away
        recording_->session.stopSources();
        movie_->finishNow();
    }
}

void CaptureEngine::debugLog(const std::string& message) const { capturelog::line(message); }

void CaptureEngine::setLastError(std::optional<CaptureError> error) {
    lastError_ = std::move(error);
    emit lastErrorChanged();
}

void CaptureEngine::setRecording(bool value) {
    if (isRecording_ == value) return;
    isRecording_ = value;
    emit isRecordingChanged();
}

// The one paused flag: observable on the main thread, tested by the sample handlers on theirs.
void CaptureEngine::setPaused(bool value) {
    if (paused_.load(std::memory_order_seq_cst) == value) return;
    paused_.store(value, std::memory_order_seq_cst);
    emit isPausedChanged();
}

void CaptureEngine::setStopping(bool value) {
    if (isStopping_ == value) return;
    isStopping_ = value;
    emit isStoppingChanged();
}

std::int64_t CaptureEngine::adaptiveBitrate(int width, int height, int frameRate) {
    return ScreenMovieWriter::adaptiveBitrate(width, height, frameRate);
}

std::string CaptureEngine::recordingFolderName(WallClock::time_point time) {
    return RecordingStarter::folderName(time);
}

CaptureEngine::Statistics CaptureEngine::statistics() const {
    Statistics s;
    const ScreenMovieSession::Counters counters = movie_->counters();
    s.framesWritten = counters.framesWritten;
    s.systemAudioBuffers = counters.systemAudioBuffers;
    s.framesDroppedNotReady = counters.framesDroppedNotReady;
    s.framesFailedConversion = counters.framesFailedConversion;
    const auto running = recording_ ? recording_->session.streamStatistics() : std::nullopt;
    s.stream = running ? *running : lastStreamStatistics_;
    return s;
}

// MARK: - Permission, content and devices

void CaptureEngine::requestPermission() { catalogue_.requestPermission(); }
void CaptureEngine::refreshContent() { catalogue_.refreshContent(); }
void CaptureEngine::refreshAudioDevices() {
    deviceQueue_.async([this] {
        std::vector<CaptureDevice> devices = platform_->audioInputDevices();
        QMetaObject::invokeMethod(
            this,
            [this, devices = std::move(devices)]() mutable {
                catalogue_.setAudioDevices(std::move(devices));
            },
            Qt::QueuedConnection);
    });
}
void CaptureEngine::refreshWebcams() { catalogue_.refreshWebcams(); }

// MARK: - Start

// A recording starts at the call: the stream, the audio and the trackers start at once, while
// the encoder is set up on the writer queue, where what they capture meanwhile waits for it.
void CaptureEngine::startCapture(std::optional<CaptureDisplay> display, std::optional<CaptureWindow> window,
                                 std::vector<CaptureApplication> excludedApps, std::optional<Rect> cropRect,
                                 StartCompletion done) {
    const std::int64_t startNanos = platform::monotonicNanos();
    const WallClock::time_point startWallClock = WallClock::now();
    auto complete = [this, done](std::exception_ptr error) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done, error] { done(error); }, Qt::QueuedConnection);
    };
    if (isRecording_ || starting_) {  // one recording at a time; a start in flight counts
        complete(nullptr);
        return;
    }
    if (!catalogue_.hasPermission()) {
        complete(std::make_exception_ptr(CaptureError(CaptureError::Code::permissionDenied)));
        return;
    }
    starting_ = true;
    recording_ = std::make_unique<Recording>(*platform_, components_, configuration_);
    recording_->startDone = std::move(done);
    recording_->previousOutputURL = outputURL_;
    recording_->previousWebcamOutputURL = webcamOutputURL_;

    Recording& r = *recording_;
    try {
        refreshContent();
        starter_->prepare(r.plan, display, window, excludedApps, cropRect, r.session);
    } catch (...) {
        failStart(std::current_exception());
        return;
    }
    outputURL_ = r.plan.folder / recording::kScreenMovieFileName;
    recordingFolderURL_ = r.plan.folder;
    webcamOutputURL_.reset();

    auto setup = std::make_shared<WriterSetup>();
    r.writerSetup = setup;
    starter_->setUpWriter(*outputURL_, [this, setup](std::exception_ptr error) {
        setup->error = error;
        QMetaObject::invokeMethod(
            this, [this, setup] { writerSetUp(setup); }, Qt::QueuedConnection);
    });
    startRecordingParts(startNanos, startWallClock);
}

// The sources, trackers and device sessions, started from `startNanos` on; the recording shows
// as running as soon as its screen and audio do.
void CaptureEngine::startRecordingParts(std::int64_t startNanos, WallClock::time_point startWallClock) {
    Recording& r = *recording_;
    try {
        if (auto webcam = starter_->run(r.plan, r.session, startNanos, [&] {
                startTime_ = startWallClock;
                startMonotonic_ = startNanos;
                setRecording(true);
            }))
            webcamOutputURL_ = *webcam;
    } catch (...) {
        failStart(std::current_exception());
    }
}

// Main thread: the screen movie's writer is set up (or could not be). The start is complete then:
// its caller hears of it, or of the failure, which takes the recording back.
void CaptureEngine::writerSetUp(const std::shared_ptr<WriterSetup>& setup) {
    if (!recording_ || recording_->writerSetup != setup || setup->handled) return;
    setup->handled = true;
    if (setup->error) {
        failStart(setup->error);
        return;
    }
    starting_ = false;
    if (auto done = std::move(recording_->startDone))
        QMetaObject::invokeMethod(
            this, [done] { done(nullptr); }, Qt::QueuedConnection);
}

// A stop that comes while the writer is still being set up waits for it. Returns whether the
// set-up failed: the start has then been taken back.
bool CaptureEngine::settleWriterSetup() {
    std::shared_ptr<WriterSetup> setup = recording_->writerSetup;
    if (!setup || setup->handled) return false;
    writerQueue_.sync([] {});
    writerSetUp(setup);
    return !recording_;
}

// A failed start takes back everything it set up: no stream, session, overlay or tracker keeps
// running and no half-made folder stays behind to be listed as a recording.
void CaptureEngine::failStart(std::exception_ptr error) {
    std::unique_ptr<Recording> r = std::move(recording_);
    starting_ = false;
    stopping_.store(true, std::memory_order_seq_cst);
    if (r->writerSetup) r->writerSetup->handled = true;
    r->session.abandon();
    movie_->cancelNow();
    if (r->plan.folderCreated) {
        std::error_code ignored;
        std::filesystem::remove_all(r->plan.folder, ignored);
    }
    outputURL_ = r->previousOutputURL;
    webcamOutputURL_ = r->previousWebcamOutputURL;
    recordingFolderURL_.reset();
    startTime_.reset();
    startMonotonic_.reset();
    setRecording(false);
    resumeMicrophonePreview();
    starter_->standby().recordingEnded();
    starter_->screenStandby().recordingEnded();
    debugLog("❌ Start failed: " + describe(error));
    if (auto done = std::move(r->startDone))
        QMetaObject::invokeMethod(
            this, [done, error] { done(error); }, Qt::QueuedConnection);
}

// MARK: - Audio sources kept ready

void CaptureEngine::prepareAudioSources(const CaptureConfiguration& choices) {
    starter_->standby().prepare(choices, recording_ != nullptr);
}

void CaptureEngine::releaseAudioSources() { starter_->standby().release(); }

bool CaptureEngine::audioSourcesReady() const { return starter_->standby().ready(); }

// MARK: - The screen's buffers kept ready

void CaptureEngine::prepareScreen(std::optional<CaptureDisplay> display) {
    const auto& displays = catalogue_.displays();
    if (!display && !displays.empty()) display = displays.front();
    if (display) starter_->screenStandby().prepare(*display, recording_ != nullptr);
}

void CaptureEngine::releaseScreen() { starter_->screenStandby().release(); }

bool CaptureEngine::screenReady() const { return starter_->screenStandby().ready(); }

// MARK: - Pause

void CaptureEngine::pauseCapture() {
    if (!isRecording_ || isPaused()) return;
    setPaused(true);
    const std::int64_t now = platform::monotonicNanos();
    movie_->pauseBegan(now);
}

void CaptureEngine::resumeCapture() {
    if (!isRecording_ || !isPaused()) return;
    setPaused(false);
    const std::int64_t now = platform::monotonicNanos();
    movie_->pauseEnded(now);
}

// MARK: - Samples

// Any thread: the level reaches the observable state on the main thread.
void CaptureEngine::publishMicrophoneLevel(float level) {
    QMetaObject::invokeMethod(
        this,
        [this, level] {
            microphoneAudioLevel_ = level;
            emit microphoneAudioLevelChanged();
        },
        Qt::QueuedConnection);
}

void CaptureEngine::startMicrophonePreview(std::optional<CaptureDevice> device) {
    previewDevice_ = device;
    previewWanted_ = true;
    if (previewSuspended_) return;  // the recording has the microphone: it comes back after the stop
    if (!components_.makeMicrophonePreview) return;
    if (!micPreview_) {
        micPreview_ = components_.makeMicrophonePreview(
            micQueue_, [this](float level) { publishMicrophoneLevel(level); });
    }
    micPreview_->start(device);
}

void CaptureEngine::stopMicrophonePreview() {
    previewWanted_ = false;
    if (micPreview_) micPreview_->stop();
    microphoneAudioLevel_ = 0;
    emit microphoneAudioLevelChanged();
}

// A recording takes the microphone: the preview stops for as long as it runs.
void CaptureEngine::suspendMicrophonePreview() {
    previewSuspended_ = true;
    if (micPreview_) micPreview_->stop();
    microphoneAudioLevel_ = 0;
    emit microphoneAudioLevelChanged();
}

// The recording gave the microphone back: the level meter listens again to what it was asked for.
void CaptureEngine::resumeMicrophonePreview() {
    if (!previewSuspended_) return;
    previewSuspended_ = false;
    if (previewWanted_) startMicrophonePreview(previewDevice_);
}

void CaptureEngine::onStreamError(const std::string& reason) {
    debugLog("❌ Screen capture stopped with error: " + reason);
    QMetaObject::invokeMethod(
        this, [this, reason] { setLastError(CaptureError(CaptureError::Code::streamFailed, reason)); },
        Qt::QueuedConnection);
}

// Writer queue: the screen movie cannot take another sample (a full disk). Recording on would
// show REC while nothing is kept, so the recording stops here, keeping what was written, and
// says why at once.
void CaptureEngine::onWriterFailed(const std::string& cause) {
    debugLog("❌ Screen movie writer failed, stopping the recording: " + cause);
    QMetaObject::invokeMethod(
        this,
        [this, cause] {
            if (!isRecording_ || isStopping_ || !recording_) return;
            setLastError(CaptureError(CaptureError::Code::streamFailed, cause, recording_->plan.folder));
            stopCapture();
        },
        Qt::QueuedConnection);
}

// Any thread: a device session's movie (the webcam movie) cannot be written. As with the screen
// movie, the recording stops itself and says why; a failure found while the recording finishes
// is only told.
void CaptureEngine::onMovieFailed(const std::string& cause, const std::filesystem::path& file) {
    debugLog("❌ " + file.filename().string() + " could not be written: " + cause);
    QMetaObject::invokeMethod(
        this,
        [this, cause, file] {
            if (!recording_) return;
            setLastError(CaptureError(CaptureError::Code::streamFailed, cause, file));
            if (isRecording_ && !isStopping_) stopCapture();
        },
        Qt::QueuedConnection);
}

// MARK: - Writer

void CaptureEngine::finalizeVideoWriter(std::function<void()> done) {
    const std::filesystem::path folder = recording_ ? recording_->plan.folder : std::filesystem::path();
    movie_->finish([this, done, folder](std::optional<std::string> error) {
        if (error) {
            QMetaObject::invokeMethod(
                this,
                [this, e = *error, folder] {
                    setLastError(CaptureError(CaptureError::Code::streamFailed, e, folder));
                },
                Qt::QueuedConnection);
        }
        done();
    });
}

// MARK: - Stop

void CaptureEngine::stopCapture(std::function<void()> done) {
    if (isRecording_ && !isStopping_ && recording_ && settleWriterSetup()) {
        // The start failed after all: nothing was recorded, and its caller was told why.
        if (done) QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        return;
    }
    if (isRecording_ && !isStopping_ && recording_) {
        // The movie ends where the stop was asked for: the picture is held until then, and the
        // audio captured until then, still on its way from the sound server, is waited for.
        const std::int64_t stopTime = platform::monotonicNanos();
        movie_->setStopTime(stopTime);
        waitForFirstFrame();
        recording_->session.waitForAudio(stopTime, std::chrono::milliseconds(400));
        // What the sources handed on passes these queues on its way to the writer queue.
        for (SerialQueue* queue : {&micQueue_, &secondaryAudioQueue_, &streamQueue_}) queue->sync([] {});
    }
    stopping_.store(true, std::memory_order_seq_cst);
    if (!isRecording_) {
        if (done) QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        return;
    }
    if (isStopping_) {  // a stop is already finishing: run `done` when it has
        if (done && recording_) recording_->stopDone.push_back(std::move(done));
        return;
    }
    setStopping(true);
    Recording& r = *recording_;
    if (done) r.stopDone.push_back(std::move(done));
    r.pictureWork.reset();

    movie_->markFinished();

    // Each step is guarded: a failing step is logged and never keeps the movie from finishing.
    if (auto statistics = r.session.stopSources()) lastStreamStatistics_ = *statistics;
    movie_->releaseConverter();
    r.session.stopInputs();
    microphoneAudioLevel_ = 0;
    emit microphoneAudioLevelChanged();

    auto next = [this] { continueStop(); };
    if (r.session.filmsWebcam()) {
        bool finishing = false;
        try {
            if (r.waitForCompletion) {
                std::promise<void> finished;
                r.session.finishWebcam([&] { finished.set_value(); });
                finished.get_future().wait();
            } else {
                r.session.finishWebcam(
                    [this, next] { QMetaObject::invokeMethod(this, next, Qt::QueuedConnection); });
                finishing = true;
            }
        } catch (const std::exception& e) {
            debugLog(std::string("⚠️ Error finishing the webcam movie: ") + e.what());
        }
        if (finishing) return;
    }
    next();
}

// A stop that comes right after the start would otherwise find the first frame still on its way
// and leave a movie without a picture: wait (briefly) until the writer has it.
void CaptureEngine::waitForFirstFrame() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (movie_->firstFrameWritten() || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CaptureEngine::continueStop() {
    if (!recording_) return;
    if (recording_->waitForCompletion) {
        std::promise<void> finished;
        finalizeVideoWriter([&] { finished.set_value(); });
        finished.get_future().wait();
        completeStop();
        return;
    }
    finalizeVideoWriter([this] {
        QMetaObject::invokeMethod(
            this, [this] { completeStop(); }, Qt::QueuedConnection);
    });
}

void CaptureEngine::completeStop() {
    std::unique_ptr<Recording> r = std::move(recording_);
    if (!r) return;
    if (outputURL_) {
        const std::filesystem::path folder = outputURL_->parent_path();
        auto journal = r->session.writeTracks(folder, [this, folder](const std::exception& e) {
            const std::filesystem::path file = failurePath(e);
            setLastError(CaptureError(CaptureError::Code::metadataSaveFailed, failureCause(e),
                                      file.empty() ? folder : file));
        });
        generateBasicFCPXML(folder, webcamOutputURL_.has_value(), std::move(journal));
        if (r->waitForCompletion) backgroundQueue_.sync([] {});
    }
    recordingFolderURL_.reset();
    startTime_.reset();
    startMonotonic_.reset();
    resumeMicrophonePreview();
    starter_->standby().recordingEnded();
    starter_->screenStandby().recordingEnded();
    setRecording(false);
    setPaused(false);
    setStopping(false);
    if (outputURL_) {
        QVariantMap userInfo;
        userInfo.insert("url", QUrl::fromLocalFile(QString::fromStdString(outputURL_->string())));
        userInfo.insert("webcamURL", webcamOutputURL_ ? QVariant(QUrl::fromLocalFile(QString::fromStdString(
                                                            webcamOutputURL_->string())))
                                                      : QVariant());
        NotificationCenter::defaultCenter().post(NotificationName::recordingCompleted, userInfo);
    }
    for (auto& done : r->stopDone)
        if (done) done();
    r.reset();
    releaseFreedMemory();  // the recording's buffers are gone: their pages go back
}

void CaptureEngine::stopCaptureAndWait() {
    if (!isRecording_ || !recording_) return;
    if (isStopping_) {
        // A stop is in flight: finish it here.
        recording_->waitForCompletion = true;
        continueStop();
        return;
    }
    recording_->waitForCompletion = true;
    stopCapture();
}

// MARK: - Basic FCPXML

void CaptureEngine::generateBasicFCPXML(const std::filesystem::path& recordingFolder, bool hasWebcam,
                                        std::shared_ptr<recording::TrackJournal> journal) {
    std::optional<std::filesystem::path> webcam;
    if (hasWebcam) webcam = recording::RecordingFolder{recordingFolder}.webcamMovie();
    backgroundQueue_.async([this, recordingFolder, webcam, journal = std::move(journal)] {
        try {
            const std::filesystem::path file = writeBasicTimeline(recordingFolder, webcam);
            debugLog("✅ Basic FCPXML saved: " + file.filename().string());
        } catch (const std::exception& e) {
            debugLog(std::string("⚠️ Failed to generate basic FCPXML: ") + e.what());
        }
        // Held until now: a process that died before leaves it, and the folder's next reader
        // writes what is missing.
        if (journal) journal->remove();
    });
}

}  // namespace vistrel
