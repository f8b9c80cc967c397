#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/support/EnumText.h"

namespace vistrel {

// How much the drawn cursor path is smoothed. Stored (project settings, export options) by
// its raw text. The smoother's constants for each level come from `smootherConfiguration`
// (CursorSmoother.h).
enum class CursorSmoothingLevel { none, light, smooth, verySmooth, cinematic };

// "None", "Light", "Smooth", "Very Smooth", "Cinematic".
template <>
struct EnumTextTable<CursorSmoothingLevel> {
    static constexpr std::array<std::pair<CursorSmoothingLevel, std::string_view>, 5> rows = {{
        {CursorSmoothingLevel::none, "None"},
        {CursorSmoothingLevel::light, "Light"},
        {CursorSmoothingLevel::smooth, "Smooth"},
        {CursorSmoothingLevel::verySmooth, "Very Smooth"},
        {CursorSmoothingLevel::cinematic, "Cinematic"},
    }};
};

// Every level in declaration order.
inline constexpr auto allCursorSmoothingLevels = allCases<CursorSmoothingLevel>();

// The level whose raw text is exactly `text`; none for any other text (e.g. "verySmooth").
inline std::optional<CursorSmoothingLevel> cursorSmoothingLevelFromRawValue(std::string_view text) {
    return fromRawValue<CursorSmoothingLevel>(text);
}

}  // namespace vistrel
