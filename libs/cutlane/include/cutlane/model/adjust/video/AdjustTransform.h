#pragma once

// The transform adjustment "adjust-transform" of a clip's picture: position, scale, rotation, anchor,
// an optional tracking shape to follow, and animated parameters.

#include <optional>
#include <vector>

#include "cutlane/model/ID.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/Point2D.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct TrackingShape;

struct AdjustTransform {
    std::optional<Point2D> position{};
    std::optional<Point2D> scale{};
    std::optional<double> rotation{};
    std::optional<Point2D> anchor{};
    std::optional<IDREF<TrackingShape>> tracking{};
    std::optional<bool> enabled{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustTransform, "adjust-transform")
};

}  // namespace cutlane
