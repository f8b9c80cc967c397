#include "core/support/Geometry.h"

#include <array>
#include <cmath>

#include "core/support/Json.h"

namespace vistrel {

namespace {
bool positiveSize(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}
}  // namespace

Rect fittedInside(Size content, Size frame) {
    const Rect whole{{0, 0}, frame};
    if (!positiveSize(content) || !positiveSize(frame)) return whole;
    // Cross products rather than ratios: whole-pixel sizes of one shape compare equal exactly, and
    // the side that fills keeps the frame's own length.
    if (content.width * frame.height <= content.height * frame.width) {
        const double width = frame.height * content.width / content.height;
        return {{(frame.width - width) / 2, 0}, {width, frame.height}};
    }
    const double height = frame.width * content.height / content.width;
    return {{0, (frame.height - height) / 2}, {frame.width, height}};
}

}  // namespace vistrel

namespace vistrel::json {
namespace {

std::array<double, 2> pair(const Value& value, const std::string& path) {
    const Value& array = asArray(value, path);
    if (array.size() != 2) {
        fail(path, "expected an array of exactly two numbers but found " + std::to_string(array.size()) +
                       " elements");
    }
    return {asNumber(array[0], path + "[0]"), asNumber(array[1], path + "[1]")};
}

}  // namespace

Value toJson(const Point& point) { return Value::array({point.x, point.y}); }
Value toJson(const Size& size) { return Value::array({size.width, size.height}); }
Value toJson(const Rect& rect) { return Value::array({toJson(rect.origin), toJson(rect.size)}); }

Point asPoint(const Value& value, const std::string& path) {
    auto [x, y] = pair(value, path);
    return {x, y};
}

Size asSize(const Value& value, const std::string& path) {
    auto [width, height] = pair(value, path);
    return {width, height};
}

Rect asRect(const Value& value, const std::string& path) {
    const Value& array = asArray(value, path);
    if (array.size() != 2) {
        fail(path, "expected an array of an origin and a size but found " + std::to_string(array.size()) +
                       " elements");
    }
    return {asPoint(array[0], path + "[0]"), asSize(array[1], path + "[1]")};
}

}  // namespace vistrel::json
