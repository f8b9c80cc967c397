#include "core/export/quickexport/QuickExportService.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "core/editor/AutoZoomService.h"
#include "core/export/audio/AudioMixdownService.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/export/quickexport/QuickExportCompositor.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/Log.h"

namespace vistrel {

namespace {

constexpr const char* kTemporaryCursorMovie = "quickexport_tmp_cursor.mov";
constexpr const char* kTemporaryAudio = "quickexport_tmp_audio.m4a";

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string percent(double p) {
    return std::to_string(static_cast<int>(std::floor(100 * std::clamp(p, 0.0, 1.0)))) + "%";
}

// One export per recording folder at a time: both would write the same temporary files.
class FolderLocks {
public:
    class Hold {
    public:
        Hold(FolderLocks& locks, std::string key) : locks_(locks), key_(std::move(key)) {}
        ~Hold() { locks_.release(key_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        FolderLocks& locks_;
        std::string key_;
    };
    // Waits while another export holds the folder; a cancelled wait throws media::CancelledError.
    std::string acquire(const std::filesystem::path& folder, std::stop_token cancel) {
        std::error_code ec;
        std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
        std::string key = (ec ? std::filesystem::absolute(folder) : canonical).lexically_normal().string();
        std::unique_lock lock(mutex_);
        if (!released_.wait(lock, cancel, [&] { return !busy_.count(key); })) throw media::CancelledError();
        busy_.insert(key);
        return key;
    }

private:
    void release(const std::string& key) {
        std::lock_guard lock(mutex_);
        busy_.erase(key);
        released_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable_any released_;
    std::set<std::string> busy_;
};

FolderLocks& folderLocks() {
    static FolderLocks locks;
    return locks;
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
    const std::filesystem::path& recordingDirectory) {
    return recording::RecordingFolder{recordingDirectory}.readCursorTrack([](const std::string& reason) {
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
    if (cursorMetadata && !cursorMetadata->frames.empty()) {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const auto& frame : cursorMetadata->frames) {
            minX = std::min(minX, frame.position.x);
            maxX = std::max(maxX, frame.position.x);
            minY = std::min(minY, frame.position.y);
            maxY = std::max(maxY, frame.position.y);
        }
        for (const Rect& s : screens ? *screens : applicationScreenFrames()) {
            const double sMinX = s.origin.x, sMinY = s.origin.y;
            const double sMaxX = s.origin.x + s.size.width, sMaxY = s.origin.y + s.size.height;
            if (sMinX - 50 <= minX && sMaxX + 50 >= maxX && sMinY - 50 <= minY && sMaxY + 50 >= maxY)
                return s;
        }
        double width = (maxX - minX) * 1.1, height = (maxY - minY) * 1.1;
        const double movieAspect =
            videoResolution.width / (videoResolution.height <= 1 ? 1.0 : videoResolution.height);
        const double boxAspect = width / (height <= 1 ? 1.0 : height);
        if (boxAspect > movieAspect) {
            height = width / movieAspect;
        } else {
            width = height * movieAspect;
        }
        const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        return {{cx - width / 2, cy - height / 2}, {width, height}};
    }
    return {{0, 0}, videoResolution};
}

std::filesystem::path QuickExportService::outputURL(const std::filesystem::path& recordingDirectory,
                                                    QuickExportSettings::Container container) {
    std::filesystem::path folder = recordingDirectory.lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing separator
    return folder / (folder.stem().string() + "_QuickExport." + std::string(fileExtension(container)));
}

QuickExportService::Result QuickExportService::exportMovie(const std::filesystem::path& recordingDirectory,
                                                           const TimelineExportSettings& settings,
                                                           const QuickExportSettings& quick,
                                                           const std::vector<TranscriptCue>& captionCues,
                                                           const Progress& progress,
                                                           std::stop_token cancel) const {
    // 1. The screen movie.
    const std::filesystem::path screenURL = recording::RecordingFolder{recordingDirectory}.screenMovie();
    if (!isFile(screenURL)) throw QuickExportError::missingScreenRecording();

    FolderLocks::Hold hold(folderLocks(), folderLocks().acquire(recordingDirectory, cancel));

    // 2. The temporary files go on every way out, the cursor movie first.
    const std::filesystem::path tempCursorURL = recordingDirectory / kTemporaryCursorMovie;
    const std::filesystem::path tempAudioURL = recordingDirectory / kTemporaryAudio;
    struct Cleanup {
        const std::filesystem::path& cursor;
        const std::filesystem::path& audio;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove(cursor, ignored);
            std::filesystem::remove(audio, ignored);
        }
    } cleanup{tempCursorURL, tempAudioURL};

    auto report = [&](double fraction, const std::string& text) {
        if (progress) progress(fraction, text);
    };

    // 3–4.
    report(0.02, "Reading recording…");
    const media::MovieFacts facts = media::probeMovie(screenURL);
    if (!facts.video) throw QuickExportCompositor::CompositorError::noVideoTrack();
    const Size videoResolution{double(facts.width), double(facts.height)};

    // 5–6.
    const std::optional<std::filesystem::path> webcam = webcamURL(recordingDirectory);
    const std::optional<CursorMetadata> cursorMetadata = loadCursorMetadata(recordingDirectory);
    const Rect screenBounds = resolveScreenBounds(recordingDirectory, cursorMetadata, videoResolution);
    std::filesystem::path baseVideo = screenURL;
    std::vector<std::string> warnings;

    // 7. Cursor.
    if (quick.bakeCursor) {
        if (!cursorMetadata) {
            warnings.push_back("Exported without the cursor overlay — this recording has no cursor data.");
        } else {
            report(0.05, "Rendering cursor…");
            CursorVideoRenderer::Configuration configuration;
            configuration.screenBounds = screenBounds;
            configuration.cursorScale = settings.cursorScale;
            configuration.smoothingLevel = settings.cursorSmoothing;
            configuration.showClickHighlight = settings.showClickHighlight;
            configuration.clickHighlightRadius = settings.clickHighlightRadius;
            const CodableColor c = color(settings.clickHighlightColor);
            configuration.clickHighlightColor =
                QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
            configuration.enableCursorSway = settings.enableCursorSway;
            try {
                CursorVideoRenderer renderer(configuration);
                renderer.renderComposite(
                    *cursorMetadata, screenURL, tempCursorURL,
                    [&](double p) { report(0.05 + 0.4 * p, "Rendering cursor: " + percent(p)); }, cancel);
                baseVideo = tempCursorURL;
            } catch (const media::CancelledError&) {
                throw;
            } catch (const std::exception& e) {
                warnings.push_back(std::string("Exported without the cursor overlay — ") + e.what());
            }
        }
    }

    // 8. Audio.
    std::optional<std::filesystem::path> mixedAudio;
    bool webcamAudioKept = false;
    if (quick.mixAudio) {
        report(0.47, "Mixing audio…");
        std::vector<AudioMixdownService::Source> sources{{screenURL, 1.0f}};
        if (webcam) sources.push_back({*webcam, 1.0f});
        try {
            mixedAudio = AudioMixdownService::mixdown(sources, tempAudioURL, cancel);
            if (!mixedAudio)
                warnings.push_back("The recording contains no audio — the exported file is silent.");
        } catch (const media::CancelledError&) {
            throw;
        } catch (const std::exception& e) {
            warnings.push_back(std::string("Audio could not be mixed down (") + e.what() +
                               ") — the exported file keeps the original, separate audio tracks.");
            webcamAudioKept = true;
        }
    } else if (webcam && hasAudio(*webcam)) {
        warnings.push_back(
            "Audio mixdown is off — the microphone stays in a separate track that many players won't play.");
        webcamAudioKept = true;
    }

    // 9. Zoom.
    std::vector<ZoomRegion> zoomRegions;
    if (quick.applyZoom) {
        if (!cursorMetadata) {
            warnings.push_back("No zoom was applied — this recording has no cursor data.");
        } else {
            AutoZoomService::Configuration configuration;
            configuration.zoomLevel = settings.zoomLevel;
            configuration.zoomDuration = 0.4;
            configuration.holdDuration = 1.5;
            configuration.easing = EasingCurve::easeInOut;
            configuration.edgePadding = 0.15;
            configuration.minTimeBetweenZooms = 0.5;
            configuration.useInteractionClassification = settings.smartZoom;
            configuration.includeDwellZooms = false;
            configuration.edgeSnapRatio = 0.15;
            configuration.zoomOutFreeze = settings.zoomOutFreeze;
            zoomRegions = AutoZoomService(configuration).generateZoomRegions(*cursorMetadata, screenBounds);
            if (zoomRegions.empty())
                warnings.push_back("No zoom was applied — the recording contains no clicks to zoom to.");
        }
    }

    // 10. The compositor.
    report(0.52, "Rendering video…");
    QuickExportCompositor::Configuration configuration;
    configuration.outputSize = videoResolution;
    configuration.fileType = quick.container == QuickExportSettings::Container::mov
                                 ? QuickExportCompositor::FileType::quickTimeMovie
                                 : QuickExportCompositor::FileType::mpeg4;
    configuration.videoBitRate = 40'000'000;
    configuration.zoomRegions = zoomRegions;
    configuration.backgroundStyle = BackgroundStyle::none;
    configuration.backgroundColor = {0.09, 0.10, 0.13, 1};
    configuration.backgroundGradientStartColor = {0.16, 0.22, 0.55, 1};
    configuration.backgroundGradientEndColor = {0.72, 0.31, 0.52, 1};
    configuration.paddingScale = 0.9;
    configuration.webcamPosition = WebcamPosition::bottomRight;
    configuration.webcamScale = 0.15;
    configuration.webcamRoundCorners = true;
    configuration.mixedAudioURL = mixedAudio;
    // Without a mixed file the webcam microphone is kept as a track of its own, as the warning says.
    if (webcamAudioKept && !mixedAudio) configuration.extraAudioURL = webcam;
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

    // 11–12.
    const std::filesystem::path output = outputURL(recordingDirectory, quick.container);
    QuickExportCompositor compositor(configuration);
    compositor.render(
        baseVideo, output, [&](double p) { report(0.52 + 0.48 * p, "Rendering video: " + percent(p)); },
        cancel);

    // 13.
    report(1.0, "Quick Export complete");
    return {output, facts.duration, std::move(warnings)};
}

}  // namespace vistrel
