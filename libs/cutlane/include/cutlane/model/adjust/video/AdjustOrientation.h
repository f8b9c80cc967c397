#pragma once

// The viewing orientation of a 360° picture "adjust-orientation" (tilt, pan, roll, field of view and a
// projection mapping) and its reorientation "adjust-reorient".

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustOrientation {
    enum class Mapping : std::uint8_t { normal, tinyPlanet };

    std::optional<double> tilt{};
    std::optional<double> pan{};
    std::optional<double> roll{};
    std::optional<double> fieldOfView{};
    std::optional<Mapping> mapping{};
    std::optional<bool> enabled{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustOrientation, "adjust-orientation")
};

template <>
struct RawValueTraits<AdjustOrientation::Mapping> {
    using E = AdjustOrientation::Mapping;
    static constexpr std::string_view typeName = "AdjustOrientation.Mapping";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::normal, "normal", "normal"},
        {E::tinyPlanet, "tinyPlanet", "tinyPlanet"},
    }};
};

struct AdjustReorient {
    std::optional<double> tilt{};
    std::optional<double> pan{};
    std::optional<double> roll{};
    std::optional<std::int64_t> convergence{};  // a whole number here
    std::optional<bool> enabled{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustReorient, "adjust-reorient")
};

}  // namespace cutlane
