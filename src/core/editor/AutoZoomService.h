#pragma once

// Turns the clicks of a cursor track into zoom regions: one region per kept click, centred
// on the click, its level and hold adjusted by what the user did right after it.

#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/EasingCurve.h"
#include "core/editor/ZoomRegion.h"
#include "core/support/Geometry.h"

namespace vistrel {

class AutoZoomService {
public:
    // Callers set every field; the defaults are those of a timeline export with default options.
    struct Configuration {
        double zoomLevel = 2.0;                       // base magnification of every region
        double zoomDuration = 0.4;                    // seconds of the zoom-in and of the zoom-out ramp
        double holdDuration = 1.5;                    // base seconds at full zoom
        EasingCurve easing = EasingCurve::easeInOut;  // copied into every region
        double edgePadding = 0.15;                    // 0…0.5: keeps centres this far from each edge
        double minTimeBetweenZooms = 0.5;             // seconds between a region's end and the next click
        bool useInteractionClassification = true;     // classify clicks and adjust level and hold
        bool includeDwellZooms = false;               // carried; no effect on the generation
        double edgeSnapRatio = 0.15;                  // carried; no effect on the generation
        bool zoomOutFreeze = true;                    // carried; no effect on the generation
    };

    explicit AutoZoomService(Configuration configuration) : configuration(configuration) {}

    Configuration configuration;

    // The regions of the track's clicks, in click order, each with a fresh id. `screenBounds`
    // is the recorded area in the track's coordinates (origin at the bottom left); centres are
    // normalised to it without flipping y (a negative width or height counts from the far
    // corner, as for any rectangle). A click outside the bounds (their edges included in them)
    // makes no region; one inside is kept `edgePadding` off the edges. Never fails: no clicks
    // give no regions, an empty or non-finite side of the bounds puts the centre in the middle
    // of that axis (and no click counts as outside it), and clicks at a non-finite time are
    // passed over, so every number of a region is finite.
    std::vector<ZoomRegion> generateZoomRegions(const CursorMetadata& metadata,
                                                const Rect& screenBounds) const;
};

}  // namespace vistrel
