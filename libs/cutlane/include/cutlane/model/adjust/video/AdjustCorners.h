#pragma once

// The corner pin "adjust-corners": one point per corner of the picture.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cutlane/model/Param.h"
#include "cutlane/model/Point2D.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// The corners in the order documents write them: bottom left, top left, top right, bottom right.
struct AdjustCorners {
    std::optional<Point2D> botLeft{};
    std::optional<Point2D> topLeft{};
    std::optional<Point2D> topRight{};
    std::optional<Point2D> botRight{};
    std::optional<bool> enabled{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustCorners, "adjust-corners")
};

}  // namespace cutlane
