#pragma once

#include <string>

#include "core/support/Geometry.h"
#include "core/support/JsonFwd.h"

namespace vistrel {

// A clip's placement. Carried in the document; nothing in the system reads it yet.
// A default-made transform is the identity: position (0, 0), scale (1, 1), rotation 0,
// anchor (0.5, 0.5).
struct ClipTransform {
    Point position{0, 0};
    Size scale{1, 1};  // horizontal factor as width, vertical as height
    double rotation = 0;
    Point anchor{0.5, 0.5};

    static ClipTransform identity() { return {}; }

    friend bool operator==(const ClipTransform&, const ClipTransform&) = default;
};

namespace json {
// {"anchor": [x, y], "position": [x, y], "rotation": r, "scale": [w, h]}, all required.
Value toJson(const ClipTransform& transform);
ClipTransform asClipTransform(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
