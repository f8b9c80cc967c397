#include "core/timeline/TimelineExportSettings.h"

namespace vistrel {

CodableColor color(ClickHighlightColor highlight) {
    constexpr double alpha = 0.4;
    switch (highlight) {
        case ClickHighlightColor::yellow:
        case ClickHighlightColor::custom:
            return {1.0, 1.0, 0.0, alpha};
        case ClickHighlightColor::blue:
            return {0.0, 122.0 / 255, 1.0, alpha};
        case ClickHighlightColor::red:
            return {1.0, 59.0 / 255, 48.0 / 255, alpha};
        case ClickHighlightColor::green:
            return {52.0 / 255, 199.0 / 255, 89.0 / 255, alpha};
        case ClickHighlightColor::white:
            return {1.0, 1.0, 1.0, alpha};
    }
    return {1.0, 1.0, 0.0, alpha};
}

AutoZoomService::Configuration autoZoomConfiguration(const TimelineExportSettings& settings) {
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
    return configuration;
}

}  // namespace vistrel
