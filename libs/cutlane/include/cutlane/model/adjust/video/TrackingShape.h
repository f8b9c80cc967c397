#pragma once

// Element "tracking-shape": one object that an object tracker follows. Transforms and shape masks point
// at it by its identifier.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/ID.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Locator;

struct TrackingShape {
    enum class AnalysisMethod : std::uint8_t { automatic, combined, machineLearning, pointCloud };

    std::optional<ID> id{};
    std::optional<std::string> name{};
    std::optional<bool> offsetEnabled{};
    std::optional<AnalysisMethod> analysisMethod{};
    std::optional<IDREF<Locator>> dataLocator{};

    CUTLANE_ELEMENT(TrackingShape, "tracking-shape")
};

template <>
struct RawValueTraits<TrackingShape::AnalysisMethod> {
    using E = TrackingShape::AnalysisMethod;
    static constexpr std::string_view typeName = "TrackingShape.AnalysisMethod";
    static constexpr std::array<RawValueCase<E>, 4> cases{{
        {E::automatic, "automatic", "automatic"},
        {E::combined, "combined", "combined"},
        {E::machineLearning, "machineLearning", "machineLearning"},
        {E::pointCloud, "pointCloud", "pointCloud"},
    }};
};

}  // namespace cutlane
