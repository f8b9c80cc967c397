#include "cutlane/model/Hertz.h"

#include <charconv>

namespace cutlane {

std::optional<Hertz> Hertz::fromAttributeValue(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Read with the sign so that -9223372036854775808 fits.
    std::string signedText = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t value = 0;
    const auto r = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (r.ec != std::errc() || r.ptr != signedText.data() + signedText.size()) return std::nullopt;
    return Hertz{value};
}

std::string Hertz::attributeValue() const {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string Hertz::description() const { return attributeValue() + " Hz"; }

}  // namespace cutlane
