#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/EnumText.h"
#include "core/support/JsonFwd.h"

namespace vistrel {

// The shape of a transition: maps linear progress to eased progress. Stored by its raw
// text, which equals the case name.
enum class EasingCurve { linear, easeIn, easeOut, easeInOut, spring };

// "linear", "easeIn", "easeOut", "easeInOut", "spring".
template <>
struct EnumTextTable<EasingCurve> {
    static constexpr std::array<std::pair<EasingCurve, std::string_view>, 5> rows = {{
        {EasingCurve::linear, "linear"},
        {EasingCurve::easeIn, "easeIn"},
        {EasingCurve::easeOut, "easeOut"},
        {EasingCurve::easeInOut, "easeInOut"},
        {EasingCurve::spring, "spring"},
    }};
};

// Every curve in declaration order.
inline constexpr auto allEasingCurves = allCases<EasingCurve>();

// The curve whose raw text is exactly `text` (case-sensitive); none otherwise.
inline std::optional<EasingCurve> easingCurveFromRawValue(std::string_view text) {
    return fromRawValue<EasingCurve>(text);
}

// The eased value of progress `t`. Pure; neither input nor output is clamped, so values
// outside 0…1 follow the same formulas. The spring is exactly 0 at 0 and exactly 1 at 1.
double apply(EasingCurve curve, double t);

namespace json {
Value toJson(EasingCurve curve);
// An unknown text fails with DecodingError naming `path`.
EasingCurve asEasingCurve(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
