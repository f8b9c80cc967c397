#pragma once

// Element "adjust-volume": a gain change in decibels ("-6dB"; 0 dB unless set, and then not written),
// with its parameters.

#include <optional>
#include <vector>

#include "cutlane/model/Decibels.h"
#include "cutlane/model/Param.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustVolume {
    std::optional<Decibels> amount{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustVolume, "adjust-volume")

    const Decibels& effectiveAmount() const { return xml::effective<&AdjustVolume::amount>(*this); }
};

}  // namespace cutlane
