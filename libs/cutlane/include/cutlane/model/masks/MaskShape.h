#pragma once

// Element "mask-shape": a shape mask described by parameters, optionally following a tracking shape.

#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/ID.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/masks/MaskBlendMode.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct TrackingShape;

struct MaskShape {
    std::optional<std::string> name{};
    std::optional<bool> enabled{};
    std::optional<MaskBlendMode> blendMode{};
    std::optional<IDREF<TrackingShape>> trackingShape{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(MaskShape, "mask-shape")
};

}  // namespace cutlane
