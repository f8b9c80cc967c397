#pragma once

// Element "adjust-humReduction": removes the hum of the 50 Hz or 60 Hz mains, written as the number.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "cutlane/xml/Codec.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustHumReduction {
    enum class Frequency : std::uint8_t { fiftyHz, sixtyHz };

    std::optional<Frequency> frequency{};  // required

    CUTLANE_ELEMENT(AdjustHumReduction, "adjust-humReduction")
};

template <>
struct RawIntValueTraits<AdjustHumReduction::Frequency> {
    static constexpr std::string_view typeName = "AdjustHumReduction.Frequency";
    static constexpr std::array<std::pair<AdjustHumReduction::Frequency, std::int64_t>, 2> cases{{
        {AdjustHumReduction::Frequency::fiftyHz, 50},
        {AdjustHumReduction::Frequency::sixtyHz, 60},
    }};
};

}  // namespace cutlane
