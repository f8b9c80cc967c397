#pragma once

// Locale-free decimal numbers for FCPXML attribute texts.
//
// Writing: plain decimal, no grouping, no exponent, at most `maxFractionDigits` digits after the point,
// no trailing zeros ("1.5", "2", "1234567"). Rounding starts from the shortest decimal text that reads
// back as the same double (so 0.1 is rounded as 0.1, not as its binary expansion) and rounds half away
// from zero: 0.00000000005 → "0.0000000001", 1/2048 → "0.0004882813". A result that rounds to zero is
// written "0", without a sign. Non-finite values have no decimal text: nothing is returned.
//
// Reading: "." is the only decimal separator, whatever the process locale.

#include <optional>
#include <string>
#include <string_view>

namespace cutlane {

std::optional<std::string> formatDecimal(double value, int maxFractionDigits = 10);

// `[-+]?[0-9]+(\.[0-9]+)?` exactly (ASCII digits, nothing before or after); nothing for any other text
// or a value outside the double range.
std::optional<double> parsePlainDecimal(std::string_view text);

// `[-+]?[0-9]+(\.[0-9]+)?(e[-+][0-9]+)?` exactly: as above, with an optional exponent whose sign is
// mandatory; nothing for a value outside the double range.
std::optional<double> parseDecimalWithExponent(std::string_view text);

// Shortest text that reads back as the same double, as a floating-point value's plain description
// prints it: "0.0", "-0.0", "1e-05", "5e-06", "1.5".
std::string shortestDoubleText(double value);

}  // namespace cutlane
