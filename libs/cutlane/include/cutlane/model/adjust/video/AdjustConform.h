#pragma once

// The conform adjustment "adjust-conform": how a picture of another size or shape is fitted into the
// frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustConform {
    enum class ConformType : std::uint8_t { fit, fill, none };

    std::optional<ConformType> type{};

    CUTLANE_ELEMENT(AdjustConform, "adjust-conform")
};

// The conform type as a person reads it: "Fit", "Fill", "None".
constexpr std::string_view description(AdjustConform::ConformType type) {
    switch (type) {
        case AdjustConform::ConformType::fit:
            return "Fit";
        case AdjustConform::ConformType::fill:
            return "Fill";
        case AdjustConform::ConformType::none:
            return "None";
    }
    return {};
}

template <>
struct RawValueTraits<AdjustConform::ConformType> {
    using E = AdjustConform::ConformType;
    static constexpr std::string_view typeName = "AdjustConform.ConformType";
    static constexpr std::array<RawValueCase<E>, 3> cases{{
        {E::fit, "fit", "fit"},
        {E::fill, "fill", "fill"},
        {E::none, "none", "none"},
    }};
};

}  // namespace cutlane
