#pragma once

// How a mask combines with the masks before it.

#include <array>
#include <cstdint>
#include <string_view>

#include "cutlane/model/RawValue.h"

namespace cutlane {

enum class MaskBlendMode : std::uint8_t { add, subtract, multiply };

template <>
struct RawValueTraits<MaskBlendMode> {
    static constexpr std::string_view typeName = "MaskBlendMode";
    static constexpr std::array<RawValueCase<MaskBlendMode>, 3> cases{{
        {MaskBlendMode::add, "add", "add"},
        {MaskBlendMode::subtract, "subtract", "subtract"},
        {MaskBlendMode::multiply, "multiply", "multiply"},
    }};
};

}  // namespace cutlane
