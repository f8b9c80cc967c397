#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/TranscriptCue.h"
#include "core/export/quickexport/QuickExportSettings.h"
#include "core/media/MovieFacts.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

namespace vistrel {

// Turns one recording folder into one finished movie next to the recording:
// "<folder>_QuickExport.mp4" (or .mov). Cursor burn-in, audio mixdown, automatic zoom and the
// compositor run one after another, except that the mixdown runs on a thread of its own alongside
// the burn-in (its progress is still reported after it); an option that cannot be applied adds a
// warning instead of failing. Two exports of the same folder never run at the same time, in one
// process or in two (the second waits), since both would write the same movie. Its temporary
// files are hidden partial files of its own (media::PartialFile), held while it runs; those that a
// killed export left are removed by the next export of the folder (media::removeDeadPartialFiles).
class QuickExportService {
public:
    struct Result {
        std::filesystem::path outputURL;
        double duration = 0;  // seconds, of screen.mov
        std::vector<std::string> warnings;
    };

    class QuickExportError : public std::runtime_error {
    public:
        enum class Kind { missingScreenRecording };
        static QuickExportError missingScreenRecording();
        Kind kind() const { return kind_; }
        friend bool operator==(const QuickExportError& a, const QuickExportError& b) {
            return a.kind_ == b.kind_;
        }

    private:
        QuickExportError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    // (fraction 0…1, status text); called on the exporting thread.
    using Progress = std::function<void(double, const std::string&)>;

    // Blocking: run it away from the UI thread. Throws QuickExportError, the compositor's
    // QuickExportCompositor::CompositorError, media::MediaError when screen.mov cannot be
    // probed, media::CancelledError. The temporary files are removed on every way out.
    Result exportMovie(const std::filesystem::path& recordingDirectory,
                       const TimelineExportSettings& settings, const QuickExportSettings& quick,
                       const std::vector<TranscriptCue>& captionCues, const Progress& progress = {},
                       std::stop_token cancel = {}) const;

    // webcam_with_mic.mov, else webcam.mov, else nothing.
    static std::optional<std::filesystem::path> webcamURL(const std::filesystem::path& recordingDirectory);

    // The recorded area in global screen points (bottom-left origin): recording_info.json's crop
    // rectangle or screen bounds; else the screen (of `screens`, by default the running
    // application's) whose frame, widened by 50 points, holds every cursor position; else the
    // cursor positions' box widened by 10 % and brought to the movie's aspect; else the movie's
    // size at the origin.
    static Rect resolveScreenBounds(const std::filesystem::path& recordingDirectory,
                                    const std::optional<CursorMetadata>& cursorMetadata, Size videoResolution,
                                    std::optional<std::vector<Rect>> screens = std::nullopt);

    // The desktop's interface scale while recording, which the cursor is drawn at:
    // recording_info.json's, else 1.
    static double recordedDisplayScale(const std::filesystem::path& recordingDirectory);

    // The rate the export builds its pictures at (a picture every 1 / rate s, whatever the screen
    // movie holds): recording_info.json's, else what recording::exportFrameRate makes of the
    // screen movie.
    static media::Rational outputFrameRate(const std::filesystem::path& recordingDirectory,
                                           const media::MovieFacts& screen);

    // The output file's path for a folder and container.
    static std::filesystem::path outputURL(const std::filesystem::path& recordingDirectory,
                                           QuickExportSettings::Container container);

    // The cursor track as the export draws it over a screen movie of `movieDuration` seconds.
    static std::optional<CursorMetadata> loadCursorMetadata(const std::filesystem::path& recordingDirectory,
                                                            double movieDuration);
    static bool hasAudio(const std::filesystem::path& movie);
};

}  // namespace vistrel
