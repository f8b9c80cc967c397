#include "core/capture/RecordingStarter.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/capture/CaptureError.h"
#include "core/capture/CaptureLog.h"
#include "core/capture/CapturePlatform.h"
#include "core/capture/ScreenMovieSession.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"
#include "core/support/CaptureExclusion.h"
#include "core/support/Json.h"
#include "core/support/SerialQueue.h"

namespace vistrel {
namespace {

constexpr auto debugLog = &capturelog::line;

// A rectangle of root-window pixels (top-left origin) in global points with the origin at the
// bottom left of the primary display, y upwards.
Rect toGlobalPoints(const platform::PixelRect& r, const platform::PixelRect& primary) {
    const double primaryBottom = primary.y + primary.height;
    return Rect{{static_cast<double>(r.x), primaryBottom - (r.y + r.height)},
                {static_cast<double>(r.width), static_cast<double>(r.height)}};
}

}  // namespace

// MARK: - Audio sources kept ready

void AudioSourceStandby::prepare(const CaptureConfiguration& choices, bool recording) {
    sources_.clear();
    if (choices.captureSystemAudio) sources_.push_back(systemAudioRecordingOptions());
    if (choices.captureMicrophone) sources_.push_back(microphoneRecordingOptions(choices.selectedMicrophone));
    if (choices.captureSecondaryAudio && choices.selectedSecondaryAudioInput)
        sources_.push_back(secondaryAudioRecordingOptions(*choices.selectedSecondaryAudioInput));
    if (!recording) recordingEnded();
}

void AudioSourceStandby::release() {
    sources_.clear();
    if (standby_) standby_->keep({});
}

bool AudioSourceStandby::ready() const { return !standby_ || standby_->ready(); }

void AudioSourceStandby::recordingStarted() {
    if (standby_) standby_->keep({});
}

// Connects what is to be kept ready and is not (again after a recording took it over).
void AudioSourceStandby::recordingEnded() {
    if (sources_.empty() && !standby_) return;
    if (!standby_) standby_ = platform::makeAudioStandby();
    standby_->keep(sources_);
}

void ScreenBufferStandby::prepare(const platform::DisplayDescription& display, bool recording) {
    width_ = display.frame.width;
    height_ = display.frame.height;
    if (!recording) recordingEnded();
}

void ScreenBufferStandby::release() {
    width_ = height_ = 0;
    if (standby_) standby_->keep(0, 0);
}

bool ScreenBufferStandby::ready() const { return standby_ && standby_->ready(); }

void ScreenBufferStandby::recordingStarted() {
    if (standby_) standby_->keep(0, 0);
}

void ScreenBufferStandby::recordingEnded() {
    if (width_ <= 0 || height_ <= 0) return;
    if (!standby_) standby_ = platform::makeScreenStandby();
    standby_->keep(width_, height_);
}

// MARK: - Before anything records

std::string RecordingStarter::folderName(WallClock::time_point time) {
    std::string stamp = formatISO8601(time);
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return "Recording_" + stamp;
}

void RecordingStarter::prepare(RecordingPlan& plan, const std::optional<platform::DisplayDescription>& display,
                               const std::optional<platform::WindowDescription>& window,
                               const std::vector<platform::ApplicationDescription>& excludedApps,
                               const std::optional<Rect>& cropRect, RecordingSession& session) {
    if (!window && !display && parts_.catalogue.displays().empty())
        throw CaptureError(CaptureError::Code::noDisplayAvailable);
    chooseSource(plan, display, window, cropRect);
    configureStream(plan, excludedApps);
    // The click ripples and shortcut badges over the recorded display.
    if (plan.sizingDisplay) session.startLiveOverlays(toGlobalPoints(plan.sizingDisplay->frame, plan.primaryFrame));
    prepareFolder(plan);
}

// The display the recording is sized by (the one given, at its frame now, else the first) and
// the primary display's frame, which turns pixels into global points.
void RecordingStarter::chooseSource(RecordingPlan& plan, const std::optional<platform::DisplayDescription>& display,
                                    const std::optional<platform::WindowDescription>& window,
                                    const std::optional<Rect>& cropRect) {
    const auto& displays = parts_.catalogue.displays();
    plan.window = window;
    plan.cropRect = window ? std::nullopt : cropRect;
    // The display as the displays read for this start describe it: its size may have changed
    // since it was chosen (RandR).
    std::optional<platform::DisplayDescription> chosen = display;
    if (chosen)
        for (const auto& d : displays)
            if (d.displayID == chosen->displayID) chosen = d;
    plan.sizingDisplay =
        chosen ? chosen : (displays.empty() ? std::nullopt : std::optional(displays.front()));
    plan.primaryFrame = displays.empty() ? (plan.sizingDisplay ? plan.sizingDisplay->frame : platform::PixelRect{})
                                         : displays.front().frame;
    for (const auto& d : displays)
        if (d.primary) plan.primaryFrame = d.frame;
}

// The stream's source (a window, an area of the display, or the whole display), its size, and
// what it leaves out. Throws streamStartFailed for an area that is not on the display.
void RecordingStarter::configureStream(RecordingPlan& plan,
                                       const std::vector<platform::ApplicationDescription>& excludedApps) {
    CaptureConfiguration& configuration = parts_.configuration;
    const std::optional<platform::WindowDescription>& window = plan.window;
    platform::ScreenStreamConfiguration& stream = plan.streamConfiguration;
    if (window) {
        stream.windowID = window->windowID;
        stream.width = plan.sizingDisplay ? plan.sizingDisplay->frame.width : configuration.width;
        stream.height = plan.sizingDisplay ? plan.sizingDisplay->frame.height : configuration.height;
        if (plan.sizingDisplay) {
            configuration.width = stream.width;
            configuration.height = stream.height;
            debugLog("📐 Using display resolution: " + std::to_string(stream.width) + "x" +
                     std::to_string(stream.height));
        }
    } else if (plan.cropRect) {
        const Rect& area = *plan.cropRect;
        const double values[] = {area.origin.x, area.origin.y, area.size.width, area.size.height};
        if (std::any_of(std::begin(values), std::end(values), [](double v) { return !std::isfinite(v); }) ||
            area.size.width >= 1e9 || area.size.height >= 1e9 || std::abs(area.origin.x) >= 1e9 ||
            std::abs(area.origin.y) >= 1e9)
            throw CaptureError(CaptureError::Code::streamStartFailed, "The area is not a finite rectangle");
        const int width = static_cast<int>(std::trunc(area.size.width));
        const int height = static_cast<int>(std::trunc(area.size.height));
        const auto& frame = plan.sizingDisplay->frame;
        const int x = frame.x + static_cast<int>(std::floor(area.origin.x));
        const int y = frame.y + static_cast<int>(std::floor(area.origin.y));
        if (width < 2 || height < 2 || x < frame.x || y < frame.y || x + width > frame.x + frame.width ||
            y + height > frame.y + frame.height)
            throw CaptureError(CaptureError::Code::streamStartFailed, "The area does not lie on the display");
        stream.sourceRect = {x, y, width, height};
        stream.width = width;
        stream.height = height;
        configuration.width = width;
        configuration.height = height;
    } else {
        stream.sourceRect = plan.sizingDisplay->frame;
        stream.width = plan.sizingDisplay->frame.width;
        stream.height = plan.sizingDisplay->frame.height;
        configuration.width = stream.width;
        configuration.height = stream.height;
        debugLog("📐 Using display resolution: " + std::to_string(stream.width) + "x" +
                 std::to_string(stream.height));
    }
    if (!window) {
        stream.exclusionProperty = capture_exclusion::kPropertyName;
        for (const auto& app : excludedApps)
            if (app.processID) stream.excludedProcessIDs.push_back(app.processID);
    }

    stream.frameRate = configuration.frameRate;
    stream.showsCursor = configuration.embedCursorInVideo;
    // A change the writer would drop is not read from the screen at all.
    stream.acceptsFrame = [&movie = parts_.movie] { return movie.acceptsFrame(); };
}

// The recording's folder and its recording_info.json. A folder in which that file cannot be
// written (a full disk, a drive that takes folders but no files) would lose the recording's
// other files too: the start is refused, naming the recordings folder and the cause.
void RecordingStarter::prepareFolder(RecordingPlan& plan) {
    try {
        plan.folder = createFolder();
        plan.folderCreated = true;
    } catch (const std::exception& e) {
        debugLog(std::string("❌ Failed to create recording folder: ") + e.what());
        throw CaptureError(CaptureError::Code::writerSetupFailed, failureCause(e),
                           parts_.configuration.effectiveSaveLocation());
    }
    if (plan.sizingDisplay) {
        try {
            saveRecordingInfo(plan, plan.folder / recording::kRecordingInfoFileName);
        } catch (const std::exception& e) {
            debugLog(std::string("❌ Failed to save recording info: ") + e.what());
            throw CaptureError(CaptureError::Code::writerSetupFailed, failureCause(e),
                               parts_.configuration.effectiveSaveLocation());
        }
    }
    debugLog("📁 Recording to: " + plan.folder.string());
}

std::filesystem::path RecordingStarter::createFolder() {
    const std::filesystem::path base = parts_.configuration.effectiveSaveLocation();
    std::filesystem::create_directories(base);
    const std::string name = folderName(WallClock::now());
    // Two recordings started within one second get "_2", "_3", … rather than sharing a folder.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::filesystem::path folder = base / (attempt == 1 ? name : name + "_" + std::to_string(attempt));
        if (std::filesystem::create_directory(folder)) return folder;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), (base / name).string());
}

void RecordingStarter::saveRecordingInfo(const RecordingPlan& plan, const std::filesystem::path& file) {
    const platform::DisplayDescription& display = *plan.sizingDisplay;
    RecordingInfo info;
    info.displayID = display.displayID;
    info.displayWidth = display.frame.width;
    info.displayHeight = display.frame.height;
    info.displayScale = display.scale;
    info.frameRate = parts_.configuration.frameRate;
    const platform::PixelRect& primary = plan.primaryFrame;
    if (plan.cropRect) {
        // The area in global points: the stream's source rectangle is display-local, top-left.
        info.cropRect = toGlobalPoints(plan.streamConfiguration.sourceRect, primary);
        info.screenBounds = *info.cropRect;
    } else if (plan.window) {
        // A window is drawn at the top left of a display-sized picture: the picture shows the
        // screen rectangle of that size whose top-left corner is the window's.
        const auto& frame = plan.window->frame;
        info.screenBounds = toGlobalPoints(
            {frame.x, frame.y, plan.streamConfiguration.width, plan.streamConfiguration.height}, primary);
    } else {
        info.screenBounds = toGlobalPoints(display.frame, primary);
    }
    writeFileAtomically(file, encodeRecordingInfo(info));
    const Rect& b = info.screenBounds;
    debugLog("📝 Saved recording info: bounds=(" + json::formatNumber(b.origin.x) + ", " +
             json::formatNumber(b.origin.y) + ", " + json::formatNumber(b.size.width) + ", " +
             json::formatNumber(b.size.height) + ")");
}

// MARK: - The writer

void RecordingStarter::setUpWriter(const std::filesystem::path& output, std::function<void(std::exception_ptr)> done) {
    const CaptureConfiguration& configuration = parts_.configuration;
    ScreenMovieWriter::Settings settings;
    settings.width = configuration.width;
    settings.height = configuration.height;
    settings.frameRate = configuration.frameRate;
    settings.averageBitRate = ScreenMovieWriter::adaptiveBitrate(settings.width, settings.height, settings.frameRate);
    settings.maxKeyFrameInterval = 2 * configuration.frameRate;
    const bool systemAudio = configuration.captureSystemAudio;
    const bool secondarySwitch = configuration.captureSecondaryAudio;
    ScreenMovieSession::Tracks tracks;
    tracks.systemAudio = systemAudio;
    tracks.secondaryAudio = secondarySwitch && configuration.selectedSecondaryAudioInput.has_value();
    // Without the webcam movie the microphone gets a track of its own here, so it is kept.
    tracks.microphone = configuration.captureMicrophone && !configuration.captureWebcam;
    parts_.movie.setUp(output, settings, tracks, [systemAudio, secondarySwitch, done](std::exception_ptr error) {
        if (!error)
            debugLog(std::string("✅ Video writer created with ") + (systemAudio ? "system audio" : "no audio") +
                     (secondarySwitch ? " + secondary audio" : ""));
        done(error);
    });
}

// MARK: - The start

// What the device sessions get from this recording: its folder, queues, flags and the screen
// movie's tracks.
RecordingContext RecordingStarter::recordingContext(const RecordingPlan& plan) {
    ScreenMovieSession& movie = parts_.movie;
    RecordingContext context;
    context.folder = plan.folder;
    context.configuration = parts_.configuration;
    context.writerQueue = &parts_.writerQueue;
    context.microphoneQueue = &parts_.microphoneQueue;
    context.secondaryAudioQueue = &parts_.secondaryAudioQueue;
    context.webcamQueue = &parts_.webcamQueue;
    context.stopping = &parts_.stopping;
    context.paused = &parts_.paused;
    context.pauses = movie.pauses();
    context.appendSecondaryAudio = [&movie](platform::AudioBuffer buffer) {
        movie.handleSecondaryAudio(std::move(buffer));
    };
    context.screenTimeZero = [&movie] { return movie.timeZero(); };
    context.appendMicrophoneAudio = [&movie](platform::AudioBuffer buffer) { movie.appendMicrophoneAudio(buffer); };
    context.publishMicrophoneLevel = reports_.microphoneLevel;
    context.movieFailed = reports_.movieFailed;
    return context;
}

std::optional<std::filesystem::path> RecordingStarter::run(const RecordingPlan& plan, RecordingSession& session,
                                                           std::int64_t startNanos,
                                                           const std::function<void()>& running) {
    ScreenMovieSession& movie = parts_.movie;
    RecordingSession::SampleHandlers handlers;
    handlers.frame = [&movie](platform::ScreenFrame frame) { movie.handleFrame(std::move(frame)); };
    if (parts_.configuration.captureSystemAudio)
        handlers.systemAudio = [&movie](platform::AudioBuffer buffer) { movie.handleSystemAudio(std::move(buffer)); };
    handlers.sourceFailed = reports_.sourceFailed;
    session.makeSources(plan.streamConfiguration, std::move(handlers));
    session.startTrackers(plan.folder, startNanos);
    // The flags, counters and frame converter of the sample handlers, made ready before the
    // stream delivers anything, so the first frame is never dropped by a flag left over from the
    // previous stop.
    parts_.stopping.store(false, std::memory_order_seq_cst);
    movie.prepare(plan.streamConfiguration.width, plan.streamConfiguration.height);
    session.startSources();
    debugLog("✅ Screen capture started");
    if (running) running();
    // Only the recording listens to the microphone.
    auto webcam = session.startDeviceSessions(recordingContext(plan), reports_.takingMicrophone);
    // The recording took over the sources kept ready; nothing else stays connected while it
    // runs, and its end connects them again.
    standby_.recordingStarted();
    screenStandby_.recordingStarted();
    return webcam;
}

}  // namespace vistrel
