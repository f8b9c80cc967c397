#pragma once

// The capture's diagnostics: log lines of category "capture" and the number forms they use.

#include <cstdint>
#include <string>

namespace vistrel::capturelog {

void line(const std::string& message);
// Monotonic nanoseconds as seconds, shortest form ("12.04").
std::string seconds(std::int64_t nanos);
// Two fraction digits ("1.50").
std::string fixed2(double value);

}  // namespace vistrel::capturelog
