#pragma once

// Keyframe animation of a parameter: element "keyframeAnimation" holding an ordered run of "keyframe"
// elements. Values stay text exactly as read; the conversions below turn a keyframe's text into numbers
// only when asked.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/Point2D.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

enum class InterpolationType : std::uint8_t { linear, ease, easeIn, easeOut };
enum class CurveType : std::uint8_t { linear, smooth };

template <>
struct RawValueTraits<InterpolationType> {
    static constexpr std::string_view typeName = "InterpolationType";
    static constexpr std::array<RawValueCase<InterpolationType>, 4> cases{{
        {InterpolationType::linear, "linear", "linear"},
        {InterpolationType::ease, "ease", "ease"},
        {InterpolationType::easeIn, "easeIn", "easeIn"},
        {InterpolationType::easeOut, "easeOut", "easeOut"},
    }};
};

template <>
struct RawValueTraits<CurveType> {
    static constexpr std::string_view typeName = "CurveType";
    static constexpr std::array<RawValueCase<CurveType>, 2> cases{{
        {CurveType::linear, "linear", "linear"},
        {CurveType::smooth, "smooth", "smooth"},
    }};
};

// Element "keyframe".
struct Keyframe {
    std::optional<Time> time{};
    std::optional<std::string> value{};
    std::optional<std::string> auxValue{};
    std::optional<InterpolationType> interp{};
    std::optional<CurveType> curve{};

    CUTLANE_ELEMENT(Keyframe, "keyframe")

    // The value read as numbers: the text is split at blanks, each piece trimmed and read as a C-locale
    // number; pieces that are not numbers are skipped. The first number, or nothing.
    std::optional<double> valueAsDouble() const;
    // A point when exactly two pieces are numbers, else nothing.
    std::optional<Point2D> valueAsPoint2D() const;
};

// Element "keyframeAnimation".
struct KeyframeAnimation {
    std::optional<std::vector<Keyframe>> keyframes = std::vector<Keyframe>{};

    CUTLANE_ELEMENT(KeyframeAnimation, "keyframeAnimation")

    // Appends the keyframe at the end.
    void add(Keyframe keyframe);
};

}  // namespace cutlane
