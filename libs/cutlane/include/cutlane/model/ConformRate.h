#pragma once

// Element "conform-rate": how a clip whose source rate differs from its sequence is conformed.

#include <optional>

#include "cutlane/model/FrameRate.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct ConformRate {
    std::optional<bool> scaleEnabled{};  // true when not set
    std::optional<FrameRate> srcFrameRate{};
    std::optional<FrameSampling> frameSampling{};  // floor when not set

    CUTLANE_ELEMENT(ConformRate, "conform-rate")

    bool effectiveScaleEnabled() const { return scaleEnabled.value_or(true); }
    FrameSampling effectiveFrameSampling() const { return frameSampling.value_or(FrameSampling::floor); }
};

}  // namespace cutlane
