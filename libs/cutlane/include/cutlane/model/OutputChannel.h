#pragma once

// The speaker channels that an "outCh" list names: "L", "R", "C", "LFE", "Ls", "Rs" and "X" (any
// other channel). Texts are matched exactly ("lfe" is no channel).

#include <array>
#include <cstdint>
#include <string_view>

#include "cutlane/model/RawValue.h"

namespace cutlane {

enum class OutputChannel : std::uint8_t {
    left,
    right,
    center,
    lowFrequencyEffects,
    leftSurround,
    rightSurround,
    other,
};

template <>
struct RawValueTraits<OutputChannel> {
    static constexpr std::string_view typeName = "OutputChannel";
    static constexpr std::array<RawValueCase<OutputChannel>, 7> cases{{
        {OutputChannel::left, "L", "left"},
        {OutputChannel::right, "R", "right"},
        {OutputChannel::center, "C", "center"},
        {OutputChannel::lowFrequencyEffects, "LFE", "lowFrequencyEffects"},
        {OutputChannel::leftSurround, "Ls", "leftSurround"},
        {OutputChannel::rightSurround, "Rs", "rightSurround"},
        {OutputChannel::other, "X", "other"},
    }};
};

}  // namespace cutlane
