#include "core/editor/CameraKeyframe.h"

#include "core/support/JsonValues.h"

namespace vistrel::json {

Value toJson(const CameraKeyframe& keyframe) {
    Value object = Value::object();
    object["center"] = toJson(keyframe.center);
    object["easing"] = toJson(keyframe.easing);
    object["id"] = toJson(keyframe.id);
    object["rotation"] = keyframe.rotation;
    object["scale"] = keyframe.scale;
    object["time"] = keyframe.time;
    return object;
}

CameraKeyframe asCameraKeyframe(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    CameraKeyframe keyframe;
    keyframe.id = asUuid(reader.required("id"), reader.pathOf("id"));
    keyframe.time = reader.number("time");
    keyframe.center = asPoint(reader.required("center"), reader.pathOf("center"));
    keyframe.scale = reader.number("scale");
    keyframe.rotation = reader.number("rotation");
    keyframe.easing = asEasingCurve(reader.required("easing"), reader.pathOf("easing"));
    return keyframe;
}

}  // namespace vistrel::json
