#pragma once

// Element "adjust-loudness": the strength and uniformity of the loudness enhancement.

#include <optional>

#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustLoudness {
    std::optional<double> amount{};      // required
    std::optional<double> uniformity{};  // required

    CUTLANE_ELEMENT(AdjustLoudness, "adjust-loudness")
};

}  // namespace cutlane
