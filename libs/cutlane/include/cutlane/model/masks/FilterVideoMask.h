#pragma once

// Element "filter-video-mask": one or more masks with an inner correction filter and an optional outer
// one; the first "filter-video" after the masks is the inner correction, a second the outer.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/masks/MaskIsolation.h"
#include "cutlane/model/masks/MaskShape.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct FilterVideoMask {
    // A shape or an isolation mask, read in that order.
    struct Mask : std::variant<MaskShape, MaskIsolation> {
        using Variant = std::variant<MaskShape, MaskIsolation>;
        using Variant::Variant;
        static constexpr std::string_view description = "%mask_item";
        static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
        CUTLANE_ITEMS(Mask)
    };

    std::optional<bool> enabled{};
    std::optional<bool> inverted{};
    std::optional<std::vector<Mask>> masks = std::vector<Mask>{};
    std::optional<FilterVideo> innerCorrection{};
    std::optional<FilterVideo> outerCorrection{};

    CUTLANE_ELEMENT(FilterVideoMask, "filter-video-mask")
};

}  // namespace cutlane
