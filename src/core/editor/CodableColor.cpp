#include "core/editor/CodableColor.h"

#include "core/support/Json.h"

namespace vistrel::json {

Value toJson(const CodableColor& color) {
    Value object = Value::object();
    object["alpha"] = color.alpha;
    object["blue"] = color.blue;
    object["green"] = color.green;
    object["red"] = color.red;
    return object;
}

CodableColor asCodableColor(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    return {reader.number("red"), reader.number("green"), reader.number("blue"), reader.number("alpha")};
}

}  // namespace vistrel::json
