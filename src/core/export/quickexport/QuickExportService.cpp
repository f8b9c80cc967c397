#include "core/export/quickexport/QuickExportService.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/editor/AutoZoomService.h"
#include "core/export/audio/AudioMixdownService.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/export/quickexport/QuickExportCompositor.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "core/media/PartialFiles.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/recording/RecordingRate.h"
#include "core/recording/ScreenBounds.h"
#include "core/recording/TrackJournal.h"
#include "core/support/Log.h"
#include "core/support/MemoryPolicy.h"

namespace vistrel {

namespace {

// What the export's temporary files are named after (PartialFile adds its own part to each).
constexpr std::string_view kTemporaryCursorMovie = "quickexport_tmp_cursor.mov";
constexpr std::string_view kTemporaryAudio = "quickexport_tmp_audio.m4a";

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string percent(double p) {
    return std::to_string(static_cast<int>(std::floor(100 * std::clamp(p, 0.0, 1.0)))) + "%";
}

}  // namespace

QuickExportService::QuickExportError QuickExportService::QuickExportError::missingScreenRecording() {
    return {Kind::missingScreenRecording, "The recording folder has no screen.mov to export."};
}

std::optional<std::filesystem::path> QuickExportService::webcamURL(
    const std::filesystem::path& recordingDirectory) {
    return recording::RecordingFolder{recordingDirectory}.webcamMovie();
}

std::optional<CursorMetadata> QuickExportService::loadCursorMetadata(
    const std::filesystem::path& recordingDirectory, double movieDuration) {
    return recording::RecordingFolder{recordingDirectory}.readCursorTrack(
        movieDuration, [](const std::string& reason) {
            log::debug(log::kSubsystem, "export",
                       "⚠️ QuickExportService: cursor.json exists but could not be decoded: " + reason);
        });
}

bool QuickExportService::hasAudio(const std::filesystem::path& movie) {
    try {
        return !media::probeMovie(movie).audio.empty();
    } catch (const std::exception&) {
        return false;
    }
}

Rect QuickExportService::resolveScreenBounds(const std::filesystem::path& recordingDirectory,
                                             const std::optional<CursorMetadata>& cursorMetadata,
                                             Size videoResolution, std::optional<std::vector<Rect>> screens) {
    if (const std::optional<RecordingInfo> info = readRecordingInfo(recordingDirectory))
        return recordedArea(*info);
    if (!cursorMetadata) return {{0, 0}, videoResolution};
    return recording::guessScreenBounds(*cursorMetadata, screens ? *screens : applicationScreenFrames(),
                                        videoResolution, {.preferBusiestScreen = false})
        .bounds;
}

media::Rational QuickExportService::outputFrameRate(const std::filesystem::path& recordingDirectory,
                                                    const media::MovieFacts& screen) {
    return recording::exportFrameRate(readRecordingInfo(recordingDirectory), screen);
}

double QuickExportService::recordedDisplayScale(const std::filesystem::path& recordingDirectory) {
    const std::optional<RecordingInfo> info = readRecordingInfo(recordingDirectory);
    return info ? info->displayScale : 1;
}

std::filesystem::path QuickExportService::outputURL(const std::filesystem::path& recordingDirectory,
                                                    QuickExportSettings::Container container) {
    std::filesystem::path folder = recordingDirectory.lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing separator
    return folder / (folder.stem().string() + "_QuickExport." + std::string(fileExtension(container)));
}

namespace {

using Report = std::function<void(double, const std::string&)>;

// The export's temporary files, each made by the stage that writes it: the movie with the cursor
// drawn in and the mixed-down audio. Each is a partial file of its own (hidden, named after
// "quickexport_tmp_cursor.mov" or "quickexport_tmp_audio.m4a" and vouched for by its inode), held
// with the writer's lock while the export runs, so that the clean-up of another export keeps it,
// and removes it once a killed export left it, but never takes a user's file for it. Written in
// place, removed as soon as its stage failed (so that what it wrote takes no room from the stages
// after it) and on every way out, the cursor movie first.
struct TemporaryFiles {
    std::filesystem::path folder;
    std::optional<media::PartialFile> cursorMovie;
    std::optional<media::PartialFile> audio;

    explicit TemporaryFiles(std::filesystem::path folder) : folder(std::move(folder)) {}
    ~TemporaryFiles() {
        remove(cursorMovie);
        remove(audio);
    }
    static void remove(std::optional<media::PartialFile>& file) {
        if (!file) return;
        std::error_code ignored;
        std::filesystem::remove(file->path(), ignored);
        file.reset();
    }
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
};

// The screen movie with the cursor drawn in (the temporary cursor movie), or the screen movie
// itself when there is no cursor track or the cursor cannot be drawn (a warning).
std::filesystem::path burnInCursor(const std::filesystem::path& screenURL,
                                   const std::optional<CursorMetadata>& track, const Rect& screenBounds,
                                   double displayScale, media::Rational frameRate,
                                   const TimelineExportSettings& settings, TemporaryFiles& temporary,
                                   const Report& report, std::vector<std::string>& warnings,
                                   std::stop_token cancel) {
    if (!track) {
        warnings.push_back("Exported without the cursor overlay — this recording has no cursor data.");
        return screenURL;
    }
    report(0.05, "Rendering cursor…");
    CursorVideoRenderer::Configuration configuration = CursorVideoRenderer::configurationFor(settings);
    configuration.screenBounds = screenBounds;
    configuration.displayScale = displayScale;
    configuration.compositeFrameRate = frameRate;
    try {
        CursorVideoRenderer renderer(configuration);
        const media::PartialFile& output =
            temporary.cursorMovie.emplace(temporary.folder / kTemporaryCursorMovie);
        renderer.renderComposite(
            *track, screenURL, output,
            [&](double p) { report(0.05 + 0.4 * p, "Rendering cursor: " + percent(p)); }, cancel);
        return output.path();
    } catch (const media::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        warnings.push_back(std::string("Exported without the cursor overlay — ") + e.what());
        TemporaryFiles::remove(temporary.cursorMovie);
        return screenURL;
    }
}

struct AudioPlan {
    std::optional<std::filesystem::path> mixedAudio;  // every track summed, when mixed
    bool webcamAudioKept = false;                     // the webcam microphone stays a track of its own
};

// The mixdown of the recording's audio, running on a thread of its own from before the cursor
// burn-in until its outcome is asked for: it reads only the movies' audio and writes only the
// temporary audio file, so the two stages can overlap (on a machine with cores to spare, the
// mixdown then adds no wall time).
// Leaving the scope any other way (the burn-in cancelled or failed) stops the mixdown and waits
// for it, so no thread outlives the export and the temporary file is removed after it is closed.
class PendingMixdown {
public:
    PendingMixdown(std::vector<AudioMixdownService::Source> sources, TemporaryFiles& temporary,
                   std::stop_token cancel) {
        worker_ = std::jthread([this, sources = std::move(sources), &temporary](std::stop_token stop) {
            try {
                const media::PartialFile& to = temporary.audio.emplace(temporary.folder / kTemporaryAudio);
                outcome_ = AudioMixdownService::mixdown(sources, to, stop);
            } catch (...) {
                error_ = std::current_exception();
            }
            if (!outcome_) TemporaryFiles::remove(temporary.audio);  // failed, or nothing to mix
        });
        forwardCancel_.emplace(std::move(cancel), [this] { worker_.request_stop(); });
    }
    PendingMixdown(const PendingMixdown&) = delete;
    PendingMixdown& operator=(const PendingMixdown&) = delete;

    // Waits for the mixdown; returns what it returned or throws what it threw.
    std::optional<std::filesystem::path> result() {
        worker_.join();
        if (error_) std::rethrow_exception(error_);
        return outcome_;
    }

private:
    std::optional<std::filesystem::path> outcome_;
    std::exception_ptr error_;
    std::jthread worker_;  // stopped and joined when destroyed
    std::optional<std::stop_callback<std::function<void()>>> forwardCancel_;  // gone before worker_
};

std::optional<PendingMixdown> startMixdown(const std::filesystem::path& screenURL,
                                           const std::optional<std::filesystem::path>& webcam,
                                           const QuickExportSettings& quick, TemporaryFiles& temporary,
                                           std::stop_token cancel) {
    if (!quick.mixAudio) return std::nullopt;
    std::vector<AudioMixdownService::Source> sources{{screenURL, 1.0f}};
    if (webcam) sources.push_back({*webcam, 1.0f});
    return std::optional<PendingMixdown>(std::in_place, std::move(sources), temporary, std::move(cancel));
}

// Every audio track of the screen and webcam movies mixed into one, when asked and possible: the
// outcome of the mixdown started before the burn-in.
AudioPlan mixDownAudio(std::optional<PendingMixdown>& mixdown,
                       const std::optional<std::filesystem::path>& webcam, const Report& report,
                       std::vector<std::string>& warnings) {
    AudioPlan plan;
    if (mixdown) {
        report(0.47, "Mixing audio…");
        try {
            plan.mixedAudio = mixdown->result();
            if (!plan.mixedAudio)
                warnings.push_back("The recording contains no audio — the exported file is silent.");
        } catch (const media::CancelledError&) {
            throw;
        } catch (const std::exception& e) {
            warnings.push_back(std::string("Audio could not be mixed down (") + e.what() +
                               ") — the exported file keeps the original, separate audio tracks.");
            plan.webcamAudioKept = true;
        }
    } else if (webcam && QuickExportService::hasAudio(*webcam)) {
        warnings.push_back(
            "Audio mixdown is off — the microphone stays in a separate track that many players won't play.");
        plan.webcamAudioKept = true;
    }
    return plan;
}

// Automatic zoom on the recording's clicks, when asked and there is a cursor track.
std::vector<ZoomRegion> makeZoomRegions(const std::optional<CursorMetadata>& track, const Rect& screenBounds,
                                        const TimelineExportSettings& settings,
                                        const QuickExportSettings& quick,
                                        std::vector<std::string>& warnings) {
    if (!quick.applyZoom) return {};
    if (!track) {
        warnings.push_back("No zoom was applied — this recording has no cursor data.");
        return {};
    }
    std::vector<ZoomRegion> regions =
        AutoZoomService(autoZoomConfiguration(settings)).generateZoomRegions(*track, screenBounds);
    if (regions.empty())
        warnings.push_back("No zoom was applied — the recording contains no clicks to zoom to.");
    return regions;
}

// What the compositor draws: the quick export's own look, with the export options the switches
// turn on (background, webcam inset, captions).
QuickExportCompositor::Configuration compositorConfiguration(
    Size videoResolution, media::Rational frameRate, std::vector<ZoomRegion> zoomRegions,
    const AudioPlan& audio, const std::optional<std::filesystem::path>& webcam,
    const TimelineExportSettings& settings, const QuickExportSettings& quick,
    const std::vector<TranscriptCue>& captionCues, std::vector<std::string>& warnings) {
    QuickExportCompositor::Configuration configuration;
    configuration.outputSize = videoResolution;
    configuration.frameRate = frameRate;
    configuration.fileType = quick.container == QuickExportSettings::Container::mov
                                 ? QuickExportCompositor::FileType::quickTimeMovie
                                 : QuickExportCompositor::FileType::mpeg4;
    configuration.videoBitRate = 40'000'000;
    configuration.zoomRegions = std::move(zoomRegions);
    configuration.backgroundStyle = BackgroundStyle::none;
    configuration.backgroundColor = {0.09, 0.10, 0.13, 1};
    configuration.backgroundGradientStartColor = {0.16, 0.22, 0.55, 1};
    configuration.backgroundGradientEndColor = {0.72, 0.31, 0.52, 1};
    configuration.paddingScale = 0.9;
    configuration.webcamPosition = WebcamPosition::bottomRight;
    configuration.webcamScale = 0.15;
    configuration.webcamRoundCorners = true;
    configuration.mixedAudioURL = audio.mixedAudio;
    // Without a mixed file the webcam microphone is kept as a track of its own, as the warning says.
    if (audio.webcamAudioKept && !audio.mixedAudio) configuration.extraAudioURL = webcam;
    if (quick.applyBackground) {
        if (settings.backgroundStyle == BackgroundStyle::none)
            warnings.push_back("No background was rendered — the background style is set to \"None\".");
        configuration.backgroundStyle = settings.backgroundStyle;
        configuration.backgroundColor = settings.backgroundColor;
        configuration.backgroundGradientStartColor = settings.backgroundGradientStartColor;
        configuration.backgroundGradientEndColor = settings.backgroundGradientEndColor;
        configuration.backgroundImageURL = settings.backgroundImageURL;
    }
    if (quick.includeWebcam) {
        if (!webcam) {
            warnings.push_back("No webcam was composited in — this recording has no webcam file.");
        } else {
            configuration.webcamURL = webcam;
            configuration.webcamPosition = settings.webcamPosition;
            configuration.webcamScale = settings.webcamScale;
            configuration.webcamRoundCorners = settings.webcamRoundCorners;
        }
    }
    if (quick.burnCaptions) {
        configuration.captionCues = captionCues;
        if (captionCues.empty()) warnings.push_back("No captions were burnt in — no speech was transcribed.");
    }
    return configuration;
}

}  // namespace

QuickExportService::Result QuickExportService::exportMovie(const std::filesystem::path& recordingDirectory,
                                                           const TimelineExportSettings& settings,
                                                           const QuickExportSettings& quick,
                                                           const std::vector<TranscriptCue>& captionCues,
                                                           const Progress& progress,
                                                           std::stop_token cancel) const {
    recording::repairRecordingFolder(recordingDirectory);  // a recording that was cut off
    const std::filesystem::path screenURL = recording::RecordingFolder{recordingDirectory}.screenMovie();
    if (!isFile(screenURL)) throw QuickExportError::missingScreenRecording();
    const media::FolderExportLock lock(recordingDirectory, cancel);
    // What exports that were killed or crashed left half-written (their process is gone).
    media::removeDeadPartialFiles(recordingDirectory);
    TemporaryFiles temporary(recordingDirectory);
    const Report report = [&](double fraction, const std::string& text) {
        if (progress) progress(fraction, text);
    };

    report(0.02, "Reading recording…");
    const media::MovieFacts facts = media::probeMovie(screenURL);
    if (!facts.video) throw QuickExportCompositor::CompositorError::noVideoTrack();
    const Size videoResolution{double(facts.width), double(facts.height)};

    const std::optional<std::filesystem::path> webcam = webcamURL(recordingDirectory);
    const std::optional<CursorMetadata> cursorMetadata =
        loadCursorMetadata(recordingDirectory, facts.duration);
    const Rect screenBounds = resolveScreenBounds(recordingDirectory, cursorMetadata, videoResolution);
    // Both passes build their pictures at the recording's rate, whatever the movie holds.
    const media::Rational frameRate = outputFrameRate(recordingDirectory, facts);
    std::vector<std::string> warnings;

    std::optional<PendingMixdown> mixdown = startMixdown(screenURL, webcam, quick, temporary, cancel);
    const std::filesystem::path baseVideo =
        quick.bakeCursor
            ? burnInCursor(screenURL, cursorMetadata, screenBounds, recordedDisplayScale(recordingDirectory),
                           frameRate, settings, temporary, report, warnings, cancel)
            : screenURL;
    const AudioPlan audio = mixDownAudio(mixdown, webcam, report, warnings);
    if (cancel.stop_requested()) throw media::CancelledError();
    std::vector<ZoomRegion> zoomRegions =
        makeZoomRegions(cursorMetadata, screenBounds, settings, quick, warnings);

    report(0.52, "Rendering video…");
    // The burn-in's pictures and encoder were freed; hand their memory back to the system before
    // the compositor allocates its own, so that the two stages' peaks don't add up.
    releaseFreedMemoryNow();
    QuickExportCompositor compositor(compositorConfiguration(videoResolution, frameRate,
                                                             std::move(zoomRegions), audio, webcam, settings,
                                                             quick, captionCues, warnings));
    const std::filesystem::path output = outputURL(recordingDirectory, quick.container);
    compositor.render(
        baseVideo, output, [&](double p) { report(0.52 + 0.48 * p, "Rendering video: " + percent(p)); },
        cancel);

    report(1.0, "Quick Export complete");
    return {output, facts.duration, std::move(warnings)};
}

}  // namespace vistrel
