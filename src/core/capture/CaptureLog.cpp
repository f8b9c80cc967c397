#include "core/capture/CaptureLog.h"

#include <charconv>

#include "core/support/Json.h"
#include "core/support/Log.h"

namespace vistrel::capturelog {

void line(const std::string& message) { log::debug(log::kSubsystem, "capture", message); }

std::string seconds(std::int64_t nanos) { return json::formatNumber(static_cast<double>(nanos) / 1e9); }

std::string fixed2(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

}  // namespace vistrel::capturelog
