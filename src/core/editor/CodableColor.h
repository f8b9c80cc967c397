#pragma once

#include <string>

#include "core/support/JsonFwd.h"

namespace vistrel {

// A colour as four fractions; nothing clamps them. Users read or set the components
// themselves (there is no conversion to a toolkit colour here).
struct CodableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const CodableColor&, const CodableColor&) = default;
};

namespace json {
// {"alpha", "blue", "green", "red"}: numbers, all required.
Value toJson(const CodableColor& color);
CodableColor asCodableColor(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
