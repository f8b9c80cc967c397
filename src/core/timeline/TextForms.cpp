#include "core/timeline/TextForms.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vistrel::timeline {

std::string fixed(double value, int precision) {
    if (!std::isfinite(value)) value = 0;
    std::array<char, 400> buffer{};  // enough for any double in fixed notation
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, precision);
    return std::string(buffer.data(), result.ptr);
}

std::string integer(std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool parseInteger(std::string_view text, std::int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > maxPositive + 1) return false;
        value = magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > maxPositive) return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

namespace {

// Length of a white-space character (UTF-8) at the start of `text`, 0 when there is none.
std::size_t spaceAtStart(std::string_view text) {
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    static constexpr std::array<std::string_view, 17> spaces = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80"};
    for (std::string_view space : spaces) {
        if (text.starts_with(space)) return space.size();
    }
    if (text.starts_with("\xE2\x80\xAF") || text.starts_with("\xE2\x81\x9F")) return 3;
    return 0;
}

std::size_t spaceAtEnd(std::string_view text) {
    // White space is at most three bytes long; try the longest match that ends here.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const std::string_view tail = text.substr(text.size() - length);
        if (spaceAtStart(tail) == length) return length;
    }
    return 0;
}

}  // namespace

std::string trimmed(std::string_view text) {
    while (const std::size_t n = spaceAtStart(text)) text.remove_prefix(n);
    while (const std::size_t n = spaceAtEnd(text)) text.remove_suffix(n);
    return std::string(text);
}

}  // namespace vistrel::timeline
