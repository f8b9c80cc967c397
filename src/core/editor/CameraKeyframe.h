#pragma once

#include <string>

#include "core/editor/EasingCurve.h"
#include "core/support/Geometry.h"
#include "core/support/JsonFwd.h"
#include "core/support/Uuid.h"

namespace vistrel {

// A manual camera position at one moment of the timeline. Identified by `id` only (no
// operator==). `easing` is the curve used when blending from this keyframe to the next.
struct CameraKeyframe {
    Uuid id = Uuid::random();
    double time = 0;      // seconds
    Point center;         // normalised 0…1
    double scale = 1;     // 1 is none
    double rotation = 0;  // 0 is none; carried and blended, never interpreted here
    EasingCurve easing = EasingCurve::easeInOut;
};

namespace json {
// An object with the keys "center", "easing", "id", "rotation", "scale", "time"; every key
// required on reading.
Value toJson(const CameraKeyframe& keyframe);
CameraKeyframe asCameraKeyframe(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
