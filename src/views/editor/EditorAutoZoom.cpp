#include "views/editor/EditorAutoZoom.h"

#include <fstream>
#include <sstream>

#include "core/capture/RecordingInfo.h"
#include "core/editor/CursorMetadata.h"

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
    const Rect fallback{{0, 0}, resolution};
    std::ifstream file(cursorFile.parent_path() / kRecordingInfoFileName, std::ios::binary);
    if (!file) return fallback;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    try {
        const RecordingInfo info = decodeRecordingInfo(bytes.str());
        return info.cropRect ? *info.cropRect : info.screenBounds;
    } catch (const std::exception&) {
        return fallback;
    }
}

std::vector<ZoomRegion> generateAutoZoomRegions(const std::filesystem::path& cursorFile, double zoomLevel,
                                                double zoomDuration, const Size& resolution) {
    const CursorMetadata metadata = CursorMetadata::read(cursorFile);
    const AutoZoomService service(autoZoomConfiguration(zoomLevel, zoomDuration));
    return service.generateZoomRegions(metadata, autoZoomScreenBounds(cursorFile, resolution));
}

}  // namespace vistrel::views::editor
