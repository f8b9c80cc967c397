#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

using WallClock = std::chrono::system_clock;
using Seconds = std::chrono::time_point<WallClock, std::chrono::seconds>;

// "2025-03-01T09:15:27Z": UTC, whole seconds (a fraction is dropped toward the past).
std::string formatISO8601(WallClock::time_point time);

// Reads the internet date-time form in whole seconds, "Z" or a "±HH:MM" offset.
// A fractional second, a missing zone or any other deviation gives no value.
std::optional<Seconds> parseISO8601(std::string_view text);

}  // namespace vistrel
