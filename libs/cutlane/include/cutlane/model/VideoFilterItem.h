#pragma once

// What may stand in an element's list of video filters: a plain video filter or a masked one.

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/masks/FilterVideoMask.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct FilterVideoItem : std::variant<FilterVideo, FilterVideoMask> {
    using Variant = std::variant<FilterVideo, FilterVideoMask>;
    using Variant::Variant;
    static constexpr std::string_view description = "%video_filter_item";
    static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
    CUTLANE_ITEMS(FilterVideoItem)
};

}  // namespace cutlane
