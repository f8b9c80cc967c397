#pragma once

// Element "conform-rate": how a clip whose source rate differs from its sequence is conformed.

#include <optional>

#include "cutlane/model/FrameRate.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct ConformRate {
    std::optional<bool> scaleEnabled{};
    std::optional<FrameRate> srcFrameRate{};
    std::optional<FrameSampling> frameSampling{};

    CUTLANE_ELEMENT(ConformRate, "conform-rate")

    bool effectiveScaleEnabled() const { return xml::effective<&ConformRate::scaleEnabled>(*this); }
    FrameSampling effectiveFrameSampling() const {
        return xml::effective<&ConformRate::frameSampling>(*this);
    }
};

}  // namespace cutlane
