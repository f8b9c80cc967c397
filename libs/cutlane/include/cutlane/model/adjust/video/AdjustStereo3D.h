#pragma once

// The stereoscopic settings "adjust-stereo-3D" and the cinematic adjustment "adjust-cinematic".

#include <optional>
#include <vector>

#include "cutlane/model/ID.h"
#include "cutlane/model/Param.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Locator;

struct AdjustStereo3D {
    std::optional<bool> enabled{};
    std::optional<double> convergenceAngle{};
    std::optional<bool> autoScale{};
    std::optional<bool> swapEyes{};
    std::optional<double> depth{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustStereo3D, "adjust-stereo-3D")
};

struct AdjustCinematic {
    std::optional<bool> enabled{};
    std::optional<IDREF<Locator>> dataLocator{};
    std::optional<double> aperture{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustCinematic, "adjust-cinematic")
};

}  // namespace cutlane
