#include "views/editor/EditorAutoZoom.h"

#include "core/editor/CursorMetadata.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/Log.h"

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

}  // namespace vistrel::views::editor
