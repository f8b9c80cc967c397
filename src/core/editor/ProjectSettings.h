#pragma once

#include <cstdint>
#include <string>

#include "core/editor/CodableColor.h"
#include "core/editor/CursorSmoothingLevel.h"
#include "core/editor/EasingCurve.h"
#include "core/editor/VideoEffect.h"
#include "core/support/Geometry.h"
#include "core/support/JsonFwd.h"

namespace vistrel {

// A project's output and look settings. A default-made value holds the settings of a new
// project. Nothing is checked: zero or negative sizes, rates and levels are kept as given.
struct ProjectSettings {
    Size resolution{1920, 1080};
    std::int64_t frameRate = 50;
    CodableColor backgroundColor{0.1, 0.1, 0.15, 1};
    double backgroundBlur = 0;
    double padding = 40;
    bool showCursor = true;
    double cursorScale = 1;
    bool cursorHighlight = false;
    bool clickAnimation = true;
    CursorSmoothingLevel cursorSmoothing = CursorSmoothingLevel::cinematic;
    bool autoZoomEnabled = true;
    double autoZoomLevel = 1.5;  // zoom of automatic zoom and of regions added in the editor
    EasingCurve autoZoomEasing = EasingCurve::easeInOut;
    double autoZoomDuration = 0.5;  // seconds
    double cornerRadius = 12;
    bool shadowEnabled = true;
    DropShadowParams shadowParams{CodableColor{0, 0, 0, 1}, Size{0, 4}, 20, 0.3};

    friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;
};

namespace json {
// An object with all seventeen field names as keys; every key required on reading (a missing
// setting is an error, never filled with its default).
Value toJson(const ProjectSettings& settings);
ProjectSettings asProjectSettings(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
