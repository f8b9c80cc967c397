#include "core/editor/CursorSmoothingLevel.h"

namespace vistrel {

std::string_view rawValue(CursorSmoothingLevel level) {
    switch (level) {
        case CursorSmoothingLevel::none:
            return "None";
        case CursorSmoothingLevel::light:
            return "Light";
        case CursorSmoothingLevel::smooth:
            return "Smooth";
        case CursorSmoothingLevel::verySmooth:
            return "Very Smooth";
        case CursorSmoothingLevel::cinematic:
            return "Cinematic";
    }
    return "None";
}

std::optional<CursorSmoothingLevel> cursorSmoothingLevelFromRawValue(std::string_view text) {
    for (CursorSmoothingLevel level : allCursorSmoothingLevels) {
        if (rawValue(level) == text) return level;
    }
    return std::nullopt;
}

}  // namespace vistrel
