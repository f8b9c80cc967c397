#pragma once

#include <string>
#include <string_view>

namespace vistrel::views {

// Formats one double with a printf-style format ("%.2f", "%.0f%%", "%5.1f s"), always with
// "." as the decimal separator whatever the process locale. Supports the flags "-+ 0#", a
// width, a precision and the conversions f F e E g G (d and i show the value truncated to a
// whole number); every conversion takes the same value. An unknown conversion is copied as is.
std::string formatDouble(std::string_view format, double value);

}  // namespace vistrel::views
