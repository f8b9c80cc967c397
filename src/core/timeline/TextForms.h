#pragma once

// Locale-free text forms of the numbers in the timeline document (std::to_chars only, so the
// process locale never turns "0.5" into "0,5").

#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel::timeline {

// Like printf's "%.<precision>f" in the C locale: exact decimal rounding of the double; a
// negative value that rounds to zero keeps its sign ("-0"). Non-finite values give "0".
std::string fixed(double value, int precision);

// Decimal integer.
std::string integer(std::int64_t value);

// A decimal integer with an optional leading "+" or "-" and nothing else; none otherwise
// (also when it does not fit 64 bits).
bool parseInteger(std::string_view text, std::int64_t& value);

// `text` without white space and line breaks at either end (ASCII and the Unicode spaces).
std::string trimmed(std::string_view text);

}  // namespace vistrel::timeline
