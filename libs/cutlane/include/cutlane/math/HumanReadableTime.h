#pragma once

// A duration in seconds as people read it: "1hr 2mins 5secs", "1min", "0sec".
// Hours and minutes come from the magnitude's whole hours and minutes (none for negative counts), the
// seconds part keeps the sign: -5 gives "-5sec".

#include <cstdint>
#include <string>

namespace cutlane {

std::string humanReadableTime(std::int64_t seconds);
// Truncated toward zero first (90.9 → "1min 30secs"). Non-finite or out-of-range values give "".
std::string humanReadableTime(double seconds);

}  // namespace cutlane
