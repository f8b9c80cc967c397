#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vistrel {

// How much the drawn cursor path is smoothed. Stored (project settings, export options) by
// its raw text. The smoother's constants for each level come from `smootherConfiguration`
// (CursorSmoother.h).
enum class CursorSmoothingLevel { none, light, smooth, verySmooth, cinematic };

// Every level in declaration order.
inline constexpr std::array<CursorSmoothingLevel, 5> allCursorSmoothingLevels = {
    CursorSmoothingLevel::none, CursorSmoothingLevel::light, CursorSmoothingLevel::smooth,
    CursorSmoothingLevel::verySmooth, CursorSmoothingLevel::cinematic};

// "None", "Light", "Smooth", "Very Smooth", "Cinematic".
std::string_view rawValue(CursorSmoothingLevel level);

// The level whose raw text is exactly `text`; none for any other text (e.g. "verySmooth").
std::optional<CursorSmoothingLevel> cursorSmoothingLevelFromRawValue(std::string_view text);

}  // namespace vistrel
