#include "core/editor/AutoZoomService.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/editor/CursorFrameIndex.h"
#include "core/editor/InteractionClassifier.h"

namespace vistrel {
namespace {

struct Multipliers {
    double hold;
    double level;
};

Multipliers multipliersFor(InteractionType type) {
    switch (type) {
        case InteractionType::doubleClick:
            return {1.2, 1.1};
        case InteractionType::textSelection:
            return {1.5, 0.85};
        case InteractionType::dropdownBrowse:
            return {2, 0.9};
        case InteractionType::textFieldFocus:
            return {1.8, 1.15};
        case InteractionType::simpleClick:
        case InteractionType::dwell:
            return {1, 1};
    }
    return {1, 1};
}

// Later clicks of a rapid series (closer than this, seconds) make no region of their own.
constexpr double kRapidSeriesInterval = 0.35;

// The coordinate's place along one side of the bounds, kept `padding` away from both edges.
// A side of negative length reaches from the origin the other way, as any rectangle's does,
// so it is measured from its lower end. A side without length (or a position that is not
// finite) gives the middle, so no centre is ever NaN.
double normalisedCentre(double value, double origin, double length, double padding) {
    if (length < 0) {
        origin += length;
        length = -length;
    }
    double fraction = (value - origin) / length;
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(fraction)) fraction = 0.5;
    return std::max(std::min(fraction, 1 - padding), padding);
}

// Whether the coordinate lies beyond either end of one side of the bounds (its ends belong to
// it). Only a side with a finite length and origin can tell: on any other side nothing is
// outside, and the centre falls back to the middle.
bool beyondSide(double value, double origin, double length) {
    if (length < 0) {
        origin += length;
        length = -length;
    }
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(origin)) return false;
    return value < origin || value > origin + length;
}

}  // namespace

std::vector<ZoomRegion> AutoZoomService::generateZoomRegions(const CursorMetadata& metadata,
                                                             const Rect& screenBounds) const {
    std::vector<ZoomRegion> regions;
    const std::vector<CursorMetadata::ClickEvent> clicks = metadata.clickEvents();
    if (clicks.empty()) return regions;

    const InteractionClassifier classifier;
    const std::optional<CursorFrameIndex> frames = configuration.useInteractionClassification
                                                       ? std::optional<CursorFrameIndex>(metadata.frames)
                                                       : std::nullopt;
    const double padding = configuration.edgePadding;

    double lastEnd = 0;
    for (size_t i = 0; i < clicks.size(); ++i) {
        const CursorMetadata::ClickEvent& click = clicks[i];
        const double t = click.timestamp;
        if (!std::isfinite(t)) continue;
        if (t - lastEnd < configuration.minTimeBetweenZooms) continue;
        // A click outside the recorded area (on another monitor, or beside an area recording's
        // crop) happened where the movie shows nothing: zooming towards the nearest edge would
        // show the wrong place, so it makes no region. Clicks inside near an edge are clamped.
        if (beyondSide(click.position.x, screenBounds.origin.x, screenBounds.size.width) ||
            beyondSide(click.position.y, screenBounds.origin.y, screenBounds.size.height))
            continue;

        const Point centre{
            normalisedCentre(click.position.x, screenBounds.origin.x, screenBounds.size.width, padding),
            normalisedCentre(click.position.y, screenBounds.origin.y, screenBounds.size.height, padding)};

        double level = configuration.zoomLevel;
        double hold = configuration.holdDuration;
        if (configuration.useInteractionClassification) {
            const InteractionType type = classifier.classify(i, clicks, *frames);
            const Multipliers multipliers = multipliersFor(type);
            hold *= multipliers.hold;
            level *= multipliers.level;
            if (type == InteractionType::doubleClick && i > 0 &&
                t - clicks[i - 1].timestamp < kRapidSeriesInterval) {
                continue;
            }
        }

        ZoomRegion region;  // a fresh id
        region.startTime = t;
        region.endTime = t + (configuration.zoomDuration + (hold + configuration.zoomDuration));
        region.targetCenter = centre;
        region.zoomLevel = level;
        region.zoomInDuration = configuration.zoomDuration;
        region.zoomOutDuration = configuration.zoomDuration;
        region.easing = configuration.easing;
        regions.push_back(region);
        lastEnd = region.endTime;
    }
    return regions;
}

}  // namespace vistrel
