#include "core/editor/ClipTransform.h"

#include "core/support/Json.h"

namespace vistrel::json {

Value toJson(const ClipTransform& transform) {
    Value object = Value::object();
    object["anchor"] = toJson(transform.anchor);
    object["position"] = toJson(transform.position);
    object["rotation"] = transform.rotation;
    object["scale"] = toJson(transform.scale);
    return object;
}

ClipTransform asClipTransform(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    ClipTransform transform;
    transform.position = asPoint(reader.required("position"), reader.pathOf("position"));
    transform.scale = asSize(reader.required("scale"), reader.pathOf("scale"));
    transform.rotation = reader.number("rotation");
    transform.anchor = asPoint(reader.required("anchor"), reader.pathOf("anchor"));
    return transform;
}

}  // namespace vistrel::json
