#include "views/components/Timecode.h"

#include <charconv>
#include <cmath>

namespace vistrel::views {

const std::string_view TimecodeValue::rateIdentifiers[23] = {
    "23.976", "24", "24.98", "25", "29.97",  "29.97d", "30",  "30d",    "47.952",  "48",  "50",  "59.94",
    "59.94d", "60", "60d",   "90", "95.904", "96",     "100", "119.88", "119.88d", "120", "120d"};

std::optional<int> TimecodeValue::rateForIdentifier(std::string_view identifier) {
    for (std::string_view id : rateIdentifiers) {
        if (id != identifier) continue;
        int fps = 0;
        auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), fps);
        if (ec == std::errc() && end == id.data() + id.size() && fps > 0) return fps;
        return std::nullopt;  // fractional and drop-frame rates
    }
    return std::nullopt;
}

std::optional<int> TimecodeValue::rateForFramesPerSecond(int framesPerSecond) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, framesPerSecond);
    if (ec != std::errc()) return std::nullopt;
    return rateForIdentifier(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

TimecodeValue TimecodeValue::fromSeconds(double seconds, int framesPerSecond, int maxHours) {
    TimecodeValue tc;
    if (framesPerSecond <= 0 || maxHours <= 0) return tc;
    const std::int64_t limit = static_cast<std::int64_t>(maxHours) * 3600 * framesPerSecond;  // frames
    double exact = std::isfinite(seconds) ? seconds * framesPerSecond : 0;
    std::int64_t frame = 0;
    int sub = 0;
    if (exact <= 0) {
        frame = 0;
    } else if (exact >= static_cast<double>(limit)) {
        frame = limit - 1;
    } else {
        double whole = std::floor(exact);
        double rest = exact - whole;
        if (rest > 1 - 1e-6) {
            whole += 1;
            rest = 0;
        }
        frame = static_cast<std::int64_t>(whole);
        if (frame >= limit) frame = limit - 1;
        sub = static_cast<int>(std::floor(rest * 100));
    }
    tc.subFrames = sub;
    tc.frames = static_cast<int>(frame % framesPerSecond);
    const std::int64_t totalSeconds = frame / framesPerSecond;
    tc.seconds = static_cast<int>(totalSeconds % 60);
    tc.minutes = static_cast<int>((totalSeconds / 60) % 60);
    tc.hours = static_cast<int>(totalSeconds / 3600);
    return tc;
}

}  // namespace vistrel::views
