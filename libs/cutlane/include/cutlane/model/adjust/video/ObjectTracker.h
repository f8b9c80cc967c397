#pragma once

// Element "object-tracker": the objects a clip's tracker follows, at least one.

#include <optional>
#include <vector>

#include "cutlane/model/adjust/video/TrackingShape.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct ObjectTracker {
    std::optional<std::vector<TrackingShape>> trackingShapes{};

    CUTLANE_ELEMENT(ObjectTracker, "object-tracker")

    // A tracker of the given shapes; an empty list throws ExpectationError ("expected at least 1 of
    // tracking-shape but matched 0").
    static ObjectTracker of(std::vector<TrackingShape> shapes);
};

}  // namespace cutlane
