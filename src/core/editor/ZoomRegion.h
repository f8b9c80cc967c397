#pragma once

#include <string>

#include "core/editor/EasingCurve.h"
#include "core/support/Geometry.h"
#include "core/support/JsonFwd.h"
#include "core/support/Uuid.h"

namespace vistrel {

// A span of the recording's timeline during which the picture zooms towards a point: it
// eases in over `zoomInDuration` from `startTime`, holds, and eases out over
// `zoomOutDuration` before `endTime`. Identified by `id` only; two regions with equal
// fields but different ids are different regions, so there is deliberately no operator==.
struct ZoomRegion {
    Uuid id = Uuid::random();
    double startTime = 0;  // seconds
    double endTime = 0;    // seconds
    Point targetCenter;    // normalised 0…1 on each axis of the recorded screen
    double zoomLevel = 1;  // magnification at full zoom; 1 is none
    double zoomInDuration = 0;
    double zoomOutDuration = 0;
    EasingCurve easing = EasingCurve::easeInOut;
};

namespace json {
// An object with the keys "easing", "endTime", "id", "startTime", "targetCenter",
// "zoomInDuration", "zoomLevel", "zoomOutDuration"; every key required on reading.
Value toJson(const ZoomRegion& region);
ZoomRegion asZoomRegion(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
