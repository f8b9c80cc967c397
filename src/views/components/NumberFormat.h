#pragma once

#include <string>
#include <string_view>

namespace vistrel::views {

// Formats one double with a printf-style format ("%.2f", "%.0f%%", "%5.1f s"), always with
// "." as the decimal separator whatever the process locale. Supports the flags "-+ 0#", a
// width, a precision and the conversions f F e E g G (d and i show the value truncated to a
// whole number); every conversion takes the same value. An unknown conversion is copied as is.
std::string formatDouble(std::string_view format, double value);

// As formatDouble, but a value whose text would run longer than `maxLength` characters (a
// 300-digit number from a hand-made file, say) is written in exponent form with two decimals
// ("1.00e+308s"), so a read-out keeps a bounded width.
std::string formatBoundedDouble(std::string_view format, double value, std::size_t maxLength = 12);

// A fraction as the whole percentage a read-out shows: the fraction is dropped (0.426 → 42,
// 0.999 → 99) after mending the error of the binary product (0.29 × 100 is 28.999…, which
// shows as 29). Not-a-number gives 0; the result is held within ±1e12.
long long wholePercent(double fraction);

// wholePercent followed by a percent sign: "42%".
std::string percentText(double fraction);

}  // namespace vistrel::views
