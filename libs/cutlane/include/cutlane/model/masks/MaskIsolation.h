#pragma once

// Element "mask-isolation": a colour isolation mask (3D or HSL) with its effect data and parameters.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/masks/MaskBlendMode.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct MaskIsolation {
    enum class IsolationType : std::uint8_t { threeDee, hsl };

    std::optional<std::string> name{};
    std::optional<bool> enabled{};
    std::optional<MaskBlendMode> blendMode{};
    std::optional<IsolationType> type{};
    std::optional<Data> data{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(MaskIsolation, "mask-isolation")
};

template <>
struct RawValueTraits<MaskIsolation::IsolationType> {
    using E = MaskIsolation::IsolationType;
    static constexpr std::string_view typeName = "MaskIsolation.IsolationType";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::threeDee, "3D", "threeDee"},
        {E::hsl, "HSL", "hsl"},
    }};
};

}  // namespace cutlane
