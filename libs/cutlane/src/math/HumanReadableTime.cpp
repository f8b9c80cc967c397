#include "cutlane/math/HumanReadableTime.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace cutlane {

namespace {

std::string part(std::int64_t count, const char* unit, bool plural) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, count);
    std::string out(buffer, r.ptr);
    out += unit;
    if (plural) out += "s";
    return out;
}

}  // namespace

std::string humanReadableTime(std::int64_t s) {
    std::vector<std::string> parts;
    if (s >= 3600) parts.push_back(part(s / 3600, "hr", s >= 7200));
    const std::int64_t r = s % 3600;
    if (r >= 60) parts.push_back(part(r / 60, "min", r >= 120));
    const std::int64_t t = s % 60;
    if (t > 0 || parts.empty()) parts.push_back(part(t, "sec", t > 1));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out += parts[i];
    }
    return out;
}

std::string humanReadableTime(double seconds) {
    if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 || seconds < -9223372036854775808.0)
        return {};
    return humanReadableTime(static_cast<std::int64_t>(seconds));
}

}  // namespace cutlane
