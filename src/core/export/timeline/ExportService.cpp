#include "core/export/timeline/ExportService.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/media/MovieFacts.h"
#include "core/media/PartialFiles.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/recording/TrackJournal.h"
#include "core/support/AtomicFile.h"
#include "core/support/Json.h"
#include "core/support/Log.h"
#include "core/timeline/FCPXMLGenerator.h"
#include "core/timeline/TextForms.h"

namespace vistrel {

namespace {

std::string rectText(const Rect& r) {
    return "(" + json::formatNumber(r.origin.x) + ", " + json::formatNumber(r.origin.y) + ", " +
           json::formatNumber(r.size.width) + ", " + json::formatNumber(r.size.height) + ")";
}

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// What the screen movie is (its length and picture size); none when it cannot be read.
std::optional<media::MovieFacts> probeScreenMovie(const std::filesystem::path& movie) {
    try {
        return media::probeMovie(movie);
    } catch (const std::exception& e) {
        log::diagnostic(std::string("⚠️ Could not read the length of ") +
                        recording::kScreenMovieFileName + " (" + e.what() + ")");
        return std::nullopt;
    }
}

// The application's cursor layer: CursorVideoRenderer with the export options applied.
void renderWithCursorVideoRenderer(const ExportService::CursorLayerRequest& request,
                                   const CursorMetadata& track, double duration,
                                   const std::filesystem::path& output,
                                   const std::function<void(double)>& progress) {
    const TimelineExportSettings& settings = *request.settings;
    CursorVideoRenderer::Configuration configuration = CursorVideoRenderer::configurationFor(settings);
    configuration.frameRate = static_cast<int>(request.frameRate);
    configuration.resolution = request.resolution;
    configuration.screenBounds = request.screenBounds;
    configuration.screenArea = request.screenArea;
    configuration.displayScale = request.displayScale;
    // showKeyboardShortcuts keeps its default: the recording's shortcut badges are drawn.
    CursorVideoRenderer renderer(configuration);
    renderer.render(track, duration, output, progress);
}

}  // namespace

std::string timelineDocumentFileName(std::string_view projectName) {
    std::string name(projectName);
    for (char& c : name) {
        // A "/" would put the document into another folder (or above the recording's).
        if (c == ' ' || c == '/' || c == '\0') c = '_';
    }
    return name + ".fcpxml";
}

ExportService::ExportService(ExportConfiguration configuration)
    : ExportService(configuration, renderWithCursorVideoRenderer) {}

ExportService::ExportService(ExportConfiguration configuration, CursorLayerRenderer cursorLayerRenderer)
    : configuration(configuration), cursorLayerRenderer_(std::move(cursorLayerRenderer)) {}

ExportService::TimelineExportResult ExportService::exportTimelineForFCP(
    const OrvaneProject& project, const std::filesystem::path& recordingDirectory,
    const TimelineExportSettings& settings, const std::vector<TranscriptCue>& captionCues,
    const Progress& progress) const {
    const auto report = [&](double fraction, const std::string& status) {
        if (progress) progress(fraction, status);
    };
    // Media are referenced by absolute file URLs.
    const std::filesystem::path folder = std::filesystem::absolute(recordingDirectory);
    recording::repairRecordingFolder(folder);  // a recording that was cut off
    const recording::RecordingFolder files{folder};
    const std::filesystem::path screenURL = files.screenMovie();

    if (!isFile(screenURL))
        throw FCPXMLGenerator::ValidationError::missingRecordingFile(recording::kScreenMovieFileName);
    // What exports that were killed or crashed left half-written (their process is gone).
    media::removeDeadPartialFiles(folder);

    const std::optional<media::MovieFacts> screenFacts = probeScreenMovie(screenURL);

    // Made first so that an unusable frame rate fails before any rendering.
    FCPXMLGenerator::Configuration generatorConfiguration;
    generatorConfiguration.libraryName = "OrvaneVistrel Export";
    generatorConfiguration.eventName = project.name;
    generatorConfiguration.frameRate = configuration.frameRate;
    generatorConfiguration.resolution = configuration.resolution;
    generatorConfiguration.includeTransformKeyframes = true;
    generatorConfiguration.audioSampleRate = 48000;
    if (screenFacts && screenFacts->hasVideo()) {
        generatorConfiguration.screenSize = Size{static_cast<double>(screenFacts->displayWidth()),
                                                 static_cast<double>(screenFacts->displayHeight())};
    }
    FCPXMLGenerator generator(generatorConfiguration);

    // A webcam filmed without the microphone is written as webcam.mov; it belongs on the
    // timeline as much as one with sound.
    const std::optional<std::filesystem::path> webcam = files.webcamMovie();

    std::optional<Rect> bounds;
    double displayScale = 1;
    if (const std::optional<RecordingInfo> info = readRecordingInfo(folder, [](const std::string& reason) {
            log::diagnostic("⚠️ recording_info.json exists but failed to load (" + reason +
                            ") — cursor mapping falls back to video resolution");
        })) {
        bounds = recordedArea(*info);
        displayScale = info->displayScale;
        log::diagnostic("📺 Loaded recording bounds: " + rectText(*bounds));
    }

    const double duration = project.duration();
    // The screen movie's own length bounds the cursor track; the project's when it can't be read.
    const double movieDuration = screenFacts ? screenFacts->duration : duration;
    const std::optional<CursorMetadata> cursorTrack =
        files.readCursorTrack(std::max(movieDuration, duration), [](const std::string& reason) {
            log::diagnostic("⚠️ cursor.json exists but failed to decode (" + reason +
                            ") — continuing export without cursor following/overlay");
        });

    std::optional<std::filesystem::path> cursorVideo;
    if (cursorTrack && settings.includeCursorVideo) {
        const bool container = settings.cursorRenderMode == CursorRenderMode::embedInContainer;
        report(0.1, container ? "Rendering cursor for container..." : "Rendering cursor overlay...");
        const std::filesystem::path output = folder / "cursor.mov";
        // The layer lies over the screen clip as Final Cut shows it: fitted into the frame.
        const CursorLayerRequest request{.frameRate = configuration.frameRate,
                                         .resolution = configuration.resolution,
                                         .screenBounds = bounds,
                                         .screenArea = generator.screenClipArea(bounds),
                                         .displayScale = displayScale,
                                         .settings = &settings};
        cursorLayerRenderer_(request, *cursorTrack, duration, output, [&](double p) {
            const int percent = static_cast<int>(std::trunc(p * 100));
            report(0.1 + 0.6 * p, "Rendering cursor: " + timeline::integer(percent) + "%");
        });
        cursorVideo = output;
        if (container) log::diagnostic("✅ Created cursor video for container: " + output.string());
    }

    report(0.75, "Generating FCPXML...");

    // The assets declare the audio tracks the movies really have, so that no clip refers to
    // a missing source (a recording without a second audio input, a webcam.mov without sound).
    FCPXMLGenerator::AudioTracks audioTracks;
    const auto audioTrackCount = [](const std::filesystem::path& movie, std::int64_t fallback) {
        try {
            return static_cast<std::int64_t>(media::probeMovie(movie).audioTrackCount());
        } catch (const std::exception& e) {
            log::diagnostic("⚠️ Could not read the audio tracks of " + movie.filename().string() + " (" +
                            e.what() + ")");
            return fallback;
        }
    };
    audioTracks.screen = audioTrackCount(screenURL, audioTracks.screen);
    if (webcam) audioTracks.webcam = audioTrackCount(*webcam, audioTracks.webcam);

    const std::string document = generator.generateTimelineXML(
        project, screenURL, webcam, cursorVideo, cursorTrack, bounds, settings, captionCues, audioTracks);
    const std::filesystem::path documentURL = folder / timelineDocumentFileName(project.name);
    writeFileAtomically(documentURL, document);

    report(1.0, "Export complete");
    return {.fcpxmlURL = documentURL,
            .screenVideoURL = screenURL,
            .webcamVideoURL = webcam,
            .cursorVideoURL = cursorVideo,
            .duration = duration};
}

}  // namespace vistrel
