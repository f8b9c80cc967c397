#pragma once

// Element "adjust-noiseReduction": the strength of the noise reduction.

#include <optional>

#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustNoiseReduction {
    std::optional<double> amount{};  // required

    CUTLANE_ELEMENT(AdjustNoiseReduction, "adjust-noiseReduction")
};

}  // namespace cutlane
