#include "views/editor/EditorAutoZoom.h"

#include "core/editor/CursorMetadata.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/Json.h"
#include "core/support/Log.h"
#include "views/editor/ProjectDocument.h"
#include "views/editor/TimelineGeometry.h"

#include <algorithm>
#include <system_error>

namespace vistrel::views::editor {

AutoZoomService::Configuration autoZoomConfiguration(double zoomLevel, double zoomDuration) {
    AutoZoomService::Configuration configuration;
    configuration.zoomLevel = zoomLevel;
    configuration.zoomDuration = zoomDuration;
    configuration.holdDuration = 1.0;
    configuration.easing = EasingCurve::easeInOut;
    configuration.edgePadding = 0.15;
    configuration.minTimeBetweenZooms = 0.3;
    configuration.useInteractionClassification = true;
    configuration.includeDwellZooms = false;
    configuration.edgeSnapRatio = 0.15;
    configuration.zoomOutFreeze = true;
    return configuration;
}

Rect autoZoomScreenBounds(const std::filesystem::path& cursorFile, const Size& resolution) {
    const std::optional<RecordingInfo> info =
        readRecordingInfo(cursorFile.parent_path(), [](const std::string& reason) {
            log::diagnostic("⚠️ recording_info.json could not be read (" + reason +
                            "): auto-zoom uses the project's resolution");
        });
    return info ? recordedArea(*info) : Rect{{0, 0}, resolution};
}

std::vector<ZoomRegion> generateAutoZoomRegions(const std::filesystem::path& cursorFile, double zoomLevel,
                                                double zoomDuration, const Size& resolution,
                                                double movieDuration) {
    const CursorMetadata metadata = recording::readCursorTrack(cursorFile, movieDuration);
    const AutoZoomService service(autoZoomConfiguration(zoomLevel, zoomDuration));
    return service.generateZoomRegions(metadata, autoZoomScreenBounds(cursorFile, resolution));
}

std::vector<ZoomRegion> fitAutoZoomRegions(std::vector<ZoomRegion> regions, std::optional<double> movieEnd) {
    if (!movieEnd) return regions;
    std::vector<ZoomRegion> fitted;
    fitted.reserve(regions.size());
    for (ZoomRegion& region : regions) {
        region.endTime = std::min(region.endTime, *movieEnd);
        if (region.endTime - region.startTime >= timeline::minimumRegionLength) fitted.push_back(std::move(region));
    }
    return fitted;
}

std::string autoZoomNoTrackText() { return "Auto Zoom made no region: the first clip has no cursor track."; }

std::string autoZoomFailureText(const std::exception& error, const std::filesystem::path& cursorFile) {
    const std::string name = "\u201C" + cursorFile.string() + "\u201D";
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        if (system->code() == std::errc::no_such_file_or_directory)
            return "Auto Zoom made no region: the cursor track " + name + " is missing.";
        return "Auto Zoom made no region: the cursor track " + name + " cannot be read (" +
               system->code().message() + ").";
    }
    if (dynamic_cast<const json::DecodingError*>(&error)) {
        const DecodingProblem problem = decodingProblem(error);
        if (problem.line)
            return "Auto Zoom made no region: the cursor track " + name + " is damaged at line " +
                   std::to_string(*problem.line) + ".";
        if (problem.notJson || problem.path.empty())
            return "Auto Zoom made no region: " + name + " is not a cursor track.";
        return "Auto Zoom made no region: the cursor track " + name + " is damaged (" + problem.path + ").";
    }
    return "Auto Zoom made no region: the cursor track " + name + " cannot be read.";
}

std::string autoZoomResultText(std::size_t regionCount) {
    if (regionCount == 0) return "Auto Zoom made no region: the cursor track holds no click to zoom to.";
    if (regionCount == 1) return "Auto Zoom made 1 zoom region.";
    return "Auto Zoom made " + std::to_string(regionCount) + " zoom regions.";
}

}  // namespace vistrel::views::editor
