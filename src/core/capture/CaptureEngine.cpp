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
#include "core/capture/ScreenMovieSession.h"
#include "core/recording/BasicTimeline.h"
#include "core/recording/RecordingFolder.h"
#include "core/services/NotificationCenter.h"
#include "core/support/AtomicFile.h"
#include "core/support/CaptureExclusion.h"
#include "core/support/Json.h"
#include "core/support/Log.h"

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

// A rectangle of root-window pixels (top-left origin) in global points with the origin at the
// bottom left of the primary display, y upwards.
Rect toGlobalPoints(const platform::PixelRect& r, const platform::PixelRect& primary) {
    const double primaryBottom = primary.y + primary.height;
    return Rect{{static_cast<double>(r.x), primaryBottom - (r.y + r.height)},
                {static_cast<double>(r.width), static_cast<double>(r.height)}};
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
    std::optional<CaptureDisplay> sizingDisplay;
    platform::PixelRect primaryFrame;
    std::optional<CaptureWindow> window;
    std::optional<Rect> cropRect;
    platform::ScreenStreamConfiguration streamConfiguration;
    std::filesystem::path folder;
    bool folderCreated = false;
    std::optional<std::filesystem::path> previousOutputURL;
    std::optional<std::filesystem::path> previousWebcamOutputURL;
    // The screen movie's writer, set up on the writer queue while the recording already runs.
    std::shared_ptr<WriterSetup> writerSetup;
    RecordingSession session;
    bool waitForCompletion = false;  // stopCaptureAndWait: continuations run inline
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
    std::string stamp = formatISO8601(time);
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return "Recording_" + stamp;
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
void CaptureEngine::refreshAudioDevices() { catalogue_.refreshAudioDevices(); }
void CaptureEngine::refreshWebcams() { catalogue_.refreshWebcams(); }

// MARK: - Recording folder and information

std::filesystem::path CaptureEngine::createRecordingFolder() {
    const std::filesystem::path base = configuration_.effectiveSaveLocation();
    std::filesystem::create_directories(base);
    const std::string name = recordingFolderName(WallClock::now());
    // Two recordings started within one second get "_2", "_3", … rather than sharing a folder.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::filesystem::path folder =
            base / (attempt == 1 ? name : name + "_" + std::to_string(attempt));
        if (std::filesystem::create_directory(folder)) return folder;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), (base / name).string());
}

void CaptureEngine::saveRecordingInfo(const CaptureDisplay& display, const std::optional<Rect>& cropRect,
                                      const std::filesystem::path& file) {
    RecordingInfo info;
    info.displayID = display.displayID;
    info.displayWidth = display.frame.width;
    info.displayHeight = display.frame.height;
    info.displayScale = display.scale;
    info.frameRate = configuration_.frameRate;
    const platform::PixelRect& primary = recording_->primaryFrame;
    if (cropRect) {
        // The area in global points: the stream's source rectangle is display-local, top-left.
        const platform::PixelRect& area = recording_->streamConfiguration.sourceRect;
        info.cropRect = toGlobalPoints(area, primary);
        info.screenBounds = *info.cropRect;
    } else if (recording_->window) {
        // A window is drawn at the top left of a display-sized picture: the picture shows the
        // screen rectangle of that size whose top-left corner is the window's.
        const auto& frame = recording_->window->frame;
        info.screenBounds = toGlobalPoints(
            {frame.x, frame.y, recording_->streamConfiguration.width, recording_->streamConfiguration.height},
            primary);
    } else {
        info.screenBounds = toGlobalPoints(display.frame, primary);
    }
    try {
        writeFileAtomically(file, encodeRecordingInfo(info));
        const Rect& b = info.screenBounds;
        debugLog("📝 Saved recording info: bounds=(" + json::formatNumber(b.origin.x) + ", " +
                 json::formatNumber(b.origin.y) + ", " + json::formatNumber(b.size.width) + ", " +
                 json::formatNumber(b.size.height) + ")");
    } catch (const std::exception& e) {
        debugLog(std::string("⚠️ Failed to save recording info: ") + e.what());
    }
}

// MARK: - Start

// The display the recording is sized by (the one given, else the first) and the primary
// display's frame, which turns pixels into global points.
void CaptureEngine::chooseSource(const std::optional<CaptureDisplay>& display,
                                 const std::optional<CaptureWindow>& window,
                                 const std::optional<Rect>& cropRect) {
    Recording& r = *recording_;
    r.window = window;
    r.cropRect = window ? std::nullopt : cropRect;
    r.sizingDisplay =
        display
            ? display
            : (catalogue_.displays().empty() ? std::nullopt : std::optional(catalogue_.displays().front()));
    r.primaryFrame = catalogue_.displays().empty()
                         ? (r.sizingDisplay ? r.sizingDisplay->frame : platform::PixelRect{})
                         : catalogue_.displays().front().frame;
    for (const auto& d : catalogue_.displays())
        if (d.primary) r.primaryFrame = d.frame;
}

// The stream's source (a window, an area of the display, or the whole display), its size, and
// what it leaves out. Throws streamStartFailed for an area that is not on the display.
void CaptureEngine::configureStream(const std::vector<CaptureApplication>& excludedApps) {
    Recording& r = *recording_;
    const std::optional<CaptureWindow>& window = r.window;
    platform::ScreenStreamConfiguration& stream = r.streamConfiguration;
    if (window) {
        stream.windowID = window->windowID;
        stream.width = r.sizingDisplay ? r.sizingDisplay->frame.width : configuration_.width;
        stream.height = r.sizingDisplay ? r.sizingDisplay->frame.height : configuration_.height;
        if (r.sizingDisplay) {
            configuration_.width = stream.width;
            configuration_.height = stream.height;
            debugLog("📐 Using display resolution: " + std::to_string(stream.width) + "x" +
                     std::to_string(stream.height));
        }
    } else if (r.cropRect) {
        const Rect& area = *r.cropRect;
        const double values[] = {area.origin.x, area.origin.y, area.size.width, area.size.height};
        if (std::any_of(std::begin(values), std::end(values), [](double v) { return !std::isfinite(v); }) ||
            area.size.width >= 1e9 || area.size.height >= 1e9 || std::abs(area.origin.x) >= 1e9 ||
            std::abs(area.origin.y) >= 1e9)
            throw CaptureError(CaptureError::Code::streamStartFailed, "The area is not a finite rectangle");
        const int width = static_cast<int>(std::trunc(area.size.width));
        const int height = static_cast<int>(std::trunc(area.size.height));
        const auto& frame = r.sizingDisplay->frame;
        const int x = frame.x + static_cast<int>(std::floor(area.origin.x));
        const int y = frame.y + static_cast<int>(std::floor(area.origin.y));
        if (width < 2 || height < 2 || x < frame.x || y < frame.y || x + width > frame.x + frame.width ||
            y + height > frame.y + frame.height)
            throw CaptureError(CaptureError::Code::streamStartFailed, "The area does not lie on the display");
        stream.sourceRect = {x, y, width, height};
        stream.width = width;
        stream.height = height;
        configuration_.width = width;
        configuration_.height = height;
    } else {
        stream.sourceRect = r.sizingDisplay->frame;
        stream.width = r.sizingDisplay->frame.width;
        stream.height = r.sizingDisplay->frame.height;
        configuration_.width = stream.width;
        configuration_.height = stream.height;
        debugLog("📐 Using display resolution: " + std::to_string(stream.width) + "x" +
                 std::to_string(stream.height));
    }
    if (!window) {
        stream.exclusionProperty = capture_exclusion::kPropertyName;
        for (const auto& app : excludedApps)
            if (app.processID) stream.excludedProcessIDs.push_back(app.processID);
    }

    stream.frameRate = configuration_.frameRate;
    stream.showsCursor = configuration_.embedCursorInVideo;
    // A change the writer would drop is not read from the screen at all.
    stream.acceptsFrame = [this] { return movie_->acceptsFrame(); };
}

// The click ripples and shortcut badges over the recorded display.
void CaptureEngine::startLiveOverlays() {
    Recording& r = *recording_;
    if (r.sizingDisplay) r.session.startLiveOverlays(toGlobalPoints(r.sizingDisplay->frame, r.primaryFrame));
}

// The recording's folder, its recording_info.json and the movie's name.
void CaptureEngine::prepareRecordingFolder() {
    Recording& r = *recording_;
    try {
        r.folder = createRecordingFolder();
        r.folderCreated = true;
    } catch (const std::exception& e) {
        debugLog(std::string("❌ Failed to create recording folder: ") + e.what());
        throw CaptureError(CaptureError::Code::writerSetupFailed, failureCause(e),
                           configuration_.effectiveSaveLocation());
    }
    if (r.sizingDisplay)
        saveRecordingInfo(*r.sizingDisplay, r.cropRect, r.folder / recording::kRecordingInfoFileName);

    outputURL_ = r.folder / recording::kScreenMovieFileName;
    recordingFolderURL_ = r.folder;
    webcamOutputURL_.reset();
    debugLog("📁 Recording to: " + r.folder.string());
    if (!outputURL_) throw CaptureError(CaptureError::Code::outputURLInvalid);
}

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

    try {
        refreshContent();
        if (!window && !display && catalogue_.displays().empty())
            throw CaptureError(CaptureError::Code::noDisplayAvailable);

        chooseSource(display, window, cropRect);
        configureStream(excludedApps);
        startLiveOverlays();
        prepareRecordingFolder();
    } catch (...) {
        failStart(std::current_exception());
        return;
    }

    auto setup = std::make_shared<WriterSetup>();
    recording_->writerSetup = setup;
    setupVideoWriter(*outputURL_, [this, setup](std::exception_ptr error) {
        setup->error = error;
        QMetaObject::invokeMethod(
            this, [this, setup] { writerSetUp(setup); }, Qt::QueuedConnection);
    });
    startRecordingParts(startNanos, startWallClock);
}

// What the device sessions get from this recording: its folder, queues, flags and the screen
// movie's tracks.
RecordingContext CaptureEngine::recordingContext() {
    Recording& r = *recording_;
    RecordingContext context;
    context.folder = r.folder;
    context.configuration = configuration_;
    context.writerQueue = &writerQueue_;
    context.microphoneQueue = &micQueue_;
    context.secondaryAudioQueue = &secondaryAudioQueue_;
    context.webcamQueue = &webcamQueue_;
    context.stopping = &stopping_;
    context.paused = &paused_;
    context.pauses = movie_->pauses();
    context.appendSecondaryAudio = [this](platform::AudioBuffer buffer) {
        movie_->handleSecondaryAudio(std::move(buffer));
    };
    context.screenTimeZero = [this] { return movie_->timeZero(); };
    context.appendMicrophoneAudio = [this](platform::AudioBuffer buffer) {
        movie_->appendMicrophoneAudio(buffer);
    };
    context.publishMicrophoneLevel = [this](float level) { publishMicrophoneLevel(level); };
    context.movieFailed = [this](const std::string& cause, const std::filesystem::path& file) {
        onMovieFailed(cause, file);
    };
    return context;
}

// The flags, counters and frame converter of the sample handlers, made ready before the stream
// delivers anything.
void CaptureEngine::prepareSampleHandling() {
    Recording& r = *recording_;
    // Cleared here, before the stream delivers anything, so the first frame is never
    // dropped by a flag left over from the previous stop.
    stopping_.store(false, std::memory_order_seq_cst);
    movie_->prepare(r.streamConfiguration.width, r.streamConfiguration.height);
}

// The sources, trackers and device sessions, started from `startNanos` on; the recording shows
// as running as soon as its screen and audio do.
void CaptureEngine::startRecordingParts(std::int64_t startNanos, WallClock::time_point startWallClock) {
    Recording& r = *recording_;
    try {
        RecordingSession::SampleHandlers handlers;
        handlers.frame = [this](platform::ScreenFrame frame) { movie_->handleFrame(std::move(frame)); };
        if (configuration_.captureSystemAudio)
            handlers.systemAudio = [this](platform::AudioBuffer buffer) {
                movie_->handleSystemAudio(std::move(buffer));
            };
        handlers.sourceFailed = [this](const std::string& reason) { onStreamError(reason); };
        r.session.makeSources(r.streamConfiguration, std::move(handlers));
        r.session.startTrackers(r.folder, startNanos);
        prepareSampleHandling();
        r.session.startSources();
        debugLog("✅ Screen capture started");
        startTime_ = startWallClock;
        startMonotonic_ = startNanos;
        setRecording(true);
        // Only the recording listens to the microphone.
        if (auto webcam =
                r.session.startDeviceSessions(recordingContext(), [this] { suspendMicrophonePreview(); }))
            webcamOutputURL_ = *webcam;
        // The recording took over the sources kept ready; nothing else stays connected while it
        // runs, and its end connects them again.
        if (audioStandby_) audioStandby_->keep({});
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
    if (r->folderCreated) {
        std::error_code ignored;
        std::filesystem::remove_all(r->folder, ignored);
    }
    outputURL_ = r->previousOutputURL;
    webcamOutputURL_ = r->previousWebcamOutputURL;
    recordingFolderURL_.reset();
    startTime_.reset();
    startMonotonic_.reset();
    setRecording(false);
    resumeMicrophonePreview();
    keepAudioReady();
    debugLog("❌ Start failed: " + describe(error));
    if (auto done = std::move(r->startDone))
        QMetaObject::invokeMethod(
            this, [done, error] { done(error); }, Qt::QueuedConnection);
}

// MARK: - Audio sources kept ready

void CaptureEngine::prepareAudioSources(const CaptureConfiguration& choices) {
    readySources_.clear();
    if (choices.captureSystemAudio) readySources_.push_back(systemAudioRecordingOptions());
    if (choices.captureMicrophone)
        readySources_.push_back(microphoneRecordingOptions(choices.selectedMicrophone));
    if (choices.captureSecondaryAudio && choices.selectedSecondaryAudioInput)
        readySources_.push_back(secondaryAudioRecordingOptions(*choices.selectedSecondaryAudioInput));
    keepAudioReady();
}

void CaptureEngine::releaseAudioSources() {
    readySources_.clear();
    if (audioStandby_) audioStandby_->keep({});
}

bool CaptureEngine::audioSourcesReady() const { return audioStandby_ && audioStandby_->ready(); }

// Connects what is to be kept ready and is not (again after a recording took it over). Not while
// a recording runs: it has its sources, and its end connects them again.
void CaptureEngine::keepAudioReady() {
    if (recording_ || (readySources_.empty() && !audioStandby_)) return;
    if (!audioStandby_) audioStandby_ = platform::makeAudioStandby();
    audioStandby_->keep(readySources_);
}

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
            setLastError(CaptureError(CaptureError::Code::streamFailed, cause, recording_->folder));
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

void CaptureEngine::setupVideoWriter(const std::filesystem::path& outputURL,
                                     std::function<void(std::exception_ptr)> done) {
    ScreenMovieWriter::Settings settings;
    settings.width = configuration_.width;
    settings.height = configuration_.height;
    settings.frameRate = configuration_.frameRate;
    settings.averageBitRate = adaptiveBitrate(settings.width, settings.height, settings.frameRate);
    settings.maxKeyFrameInterval = 2 * configuration_.frameRate;
    const bool systemAudio = configuration_.captureSystemAudio;
    const bool secondarySwitch = configuration_.captureSecondaryAudio;
    ScreenMovieSession::Tracks tracks;
    tracks.systemAudio = systemAudio;
    tracks.secondaryAudio = secondarySwitch && configuration_.selectedSecondaryAudioInput.has_value();
    // Without the webcam movie the microphone gets a track of its own here, so it is kept.
    tracks.microphone = configuration_.captureMicrophone && !configuration_.captureWebcam;
    movie_->setUp(outputURL, settings, tracks,
                  [this, systemAudio, secondarySwitch, done](std::exception_ptr error) {
                      if (!error)
                          debugLog(std::string("✅ Video writer created with ") +
                                   (systemAudio ? "system audio" : "no audio") +
                                   (secondarySwitch ? " + secondary audio" : ""));
                      done(error);
                  });
}

void CaptureEngine::finalizeVideoWriter(std::function<void()> done) {
    const std::filesystem::path folder = recording_ ? recording_->folder : std::filesystem::path();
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
        r->session.writeTracks(folder, [this, folder](const std::exception& e) {
            const std::filesystem::path file = failurePath(e);
            setLastError(CaptureError(CaptureError::Code::metadataSaveFailed, failureCause(e),
                                      file.empty() ? folder : file));
        });
        generateBasicFCPXML(folder, webcamOutputURL_.has_value());
        if (r->waitForCompletion) backgroundQueue_.sync([] {});
    }
    recordingFolderURL_.reset();
    startTime_.reset();
    startMonotonic_.reset();
    resumeMicrophonePreview();
    keepAudioReady();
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

void CaptureEngine::generateBasicFCPXML(const std::filesystem::path& recordingFolder, bool hasWebcam) {
    std::optional<std::filesystem::path> webcam;
    if (hasWebcam) webcam = recording::RecordingFolder{recordingFolder}.webcamMovie();
    backgroundQueue_.async([this, recordingFolder, webcam] {
        try {
            const std::filesystem::path file = writeBasicTimeline(recordingFolder, webcam);
            debugLog("✅ Basic FCPXML saved: " + file.filename().string());
        } catch (const std::exception& e) {
            debugLog(std::string("⚠️ Failed to generate basic FCPXML: ") + e.what());
        }
    });
}

}  // namespace vistrel
