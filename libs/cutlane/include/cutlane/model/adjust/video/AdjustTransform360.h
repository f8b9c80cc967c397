#pragma once

// The 360° transform "adjust-360-transform": where a 360° picture sits, in spherical or cartesian
// coordinates, with its orientation, stereo convergence and scale.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cutlane/model/Param.h"
#include "cutlane/model/Point2D.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

enum class CoordinateType : std::uint8_t { spherical, cartesian };

template <>
struct RawValueTraits<CoordinateType> {
    static constexpr std::string_view typeName = "CoordinateType";
    static constexpr std::array<RawValueCase<CoordinateType>, 2> cases{{
        {CoordinateType::spherical, "spherical", "spherical"},
        {CoordinateType::cartesian, "cartesian", "cartesian"},
    }};
};

struct AdjustTransform360 {
    std::optional<CoordinateType> coordinates{};
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<double> distance{};
    std::optional<double> xPosition{};
    std::optional<double> yPosition{};
    std::optional<double> zPosition{};
    std::optional<double> xOrientation{};
    std::optional<double> yOrientation{};
    std::optional<double> zOrientation{};
    std::optional<bool> autoOrient{};
    std::optional<double> convergence{};
    std::optional<double> interaxial{};
    std::optional<Point2D> scale{};
    std::optional<bool> enabled{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustTransform360, "adjust-360-transform")
};

}  // namespace cutlane
