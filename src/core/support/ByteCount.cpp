#include "core/support/ByteCount.h"

#include <array>
#include <charconv>

namespace vistrel {
namespace {

std::string fixed(double value, int decimals) {
    std::array<char, 64> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return std::string(text.data(), result.ptr);
}

}  // namespace

std::string formatBytes(std::int64_t bytes) {
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    if (kilobytes < 1024) return fixed(kilobytes, 0) + " KB";
    return fixed(kilobytes / 1024.0, 1) + " MB";
}

}  // namespace vistrel
