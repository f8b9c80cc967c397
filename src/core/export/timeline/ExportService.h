#pragma once

// The timeline export: turns one recording folder and a project describing it into a Final Cut
// Pro timeline. Renders the cursor layer `cursor.mov` into the folder when a cursor track
// exists and the options ask for it, has the FCPXML generator build the document and writes it
// into the same folder as "<project name with spaces as underscores>.fcpxml", atomically. The
// media stay where they are; the document refers to them in place.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/OrvaneProject.h"
#include "core/editor/TranscriptCue.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

namespace vistrel {

class ExportService {
public:
    // A video format. Carried for the export window; the timeline export never re-encodes.
    enum class ExportFormat { hevc, prores422, prores422HQ, prores4444, h264 };

    struct ExportConfiguration {
        ExportFormat format = ExportFormat::prores422HQ;  // read by nothing
        Size resolution{1920, 1080};                      // timeline frame and cursor layer, pixels
        std::int64_t frameRate = 50;                      // timeline and cursor layer
        std::int64_t bitrate = 10'000'000;                // read by nothing
        bool includeFCPXML = true;                        // read by nothing
        bool separateTracks = true;                       // read by nothing
    };

    struct TimelineExportResult {
        std::filesystem::path fcpxmlURL;
        std::filesystem::path screenVideoURL;
        std::optional<std::filesystem::path> webcamVideoURL;
        std::optional<std::filesystem::path> cursorVideoURL;  // when the cursor layer was rendered
        double duration = 0;                                  // the project's duration, seconds
    };

    // A fraction from 0 to 1 and a status text ("Generating FCPXML...", "Export complete", …),
    // called on the exporting thread: hop to the UI thread before touching widgets.
    using Progress = std::function<void(double fraction, const std::string& status)>;

    // What the cursor layer needs from its renderer: draw `track` for `duration` seconds into a
    // movie at `output`, reporting the fraction of frames done; throw on failure.
    struct CursorLayerRequest {
        std::int64_t frameRate = 50;
        Size resolution{1920, 1080};
        std::optional<Rect> screenBounds;
        // Where the screen clip lies in the frame (pixels, origin at the bottom left): a screen of
        // another shape than the frame is fitted into it, and the cursor is drawn over it there.
        std::optional<Rect> screenArea;
        double displayScale = 1;  // the recorded desktop's interface scale (recording_info.json)
        const TimelineExportSettings* settings = nullptr;
    };
    using CursorLayerRenderer =
        std::function<void(const CursorLayerRequest& request, const CursorMetadata& track, double duration,
                           const std::filesystem::path& output, const std::function<void(double)>& progress)>;

    explicit ExportService(ExportConfiguration configuration);
    // With another cursor layer renderer than the application's CursorVideoRenderer.
    ExportService(ExportConfiguration configuration, CursorLayerRenderer cursorLayerRenderer);

    // Blocks until the document is written; run it off the UI thread. Throws
    // FCPXMLGenerator::ValidationError (missingRecordingFile "screen.mov") before doing anything
    // when the folder has no screen movie, the cursor renderer's error when the cursor layer
    // fails (no document is written), and std::system_error when the document cannot be written.
    TimelineExportResult exportTimelineForFCP(const OrvaneProject& project,
                                              const std::filesystem::path& recordingDirectory,
                                              const TimelineExportSettings& settings,
                                              const std::vector<TranscriptCue>& captionCues,
                                              const Progress& progress = {}) const;

    ExportConfiguration configuration;

private:
    CursorLayerRenderer cursorLayerRenderer_;
};

template <>
struct EnumTextTable<ExportService::ExportFormat> {
    static constexpr std::array<std::pair<ExportService::ExportFormat, std::string_view>, 5> rows = {{
        {ExportService::ExportFormat::hevc, "HEVC (H.265)"},
        {ExportService::ExportFormat::prores422, "ProRes 422"},
        {ExportService::ExportFormat::prores422HQ, "ProRes 422 HQ"},
        {ExportService::ExportFormat::prores4444, "ProRes 4444"},
        {ExportService::ExportFormat::h264, "H.264"},
    }};
};

// The file name the document gets: the project's name with every space replaced by "_" and
// ".fcpxml" appended.
std::string timelineDocumentFileName(std::string_view projectName);

}  // namespace vistrel
