#include "cutlane/extensions/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace cutlane {

std::optional<std::string> formatDecimal(double value, int maxFractionDigits) {
    if (!std::isfinite(value)) return std::nullopt;
    if (maxFractionDigits < 0) maxFractionDigits = 0;
    if (value == 0) return std::string("0");

    // Shortest round-trip digits in scientific form: "-d.ddde+XX".
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(r.ptr - buffer));
    const bool negative = sci.front() == '-';
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    {
        std::string_view ex = sci.substr(e + 1);
        if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
        std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
    }
    // value = 0.d1d2d3… × 10^pointPos
    int pointPos = exponent + 1;

    const int fractionDigits = static_cast<int>(digits.size()) - pointPos;
    if (fractionDigits > maxFractionDigits) {
        const int keep = pointPos + maxFractionDigits;  // digits that stay
        if (keep < 0) {
            digits.clear();
        } else {
            const bool roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
            digits.resize(static_cast<std::size_t>(keep));
            if (roundUp) {
                int i = keep - 1;
                while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
                    digits[static_cast<std::size_t>(i)] = '0';
                    --i;
                }
                if (i >= 0) {
                    ++digits[static_cast<std::size_t>(i)];
                } else {
                    digits.insert(digits.begin(), '1');
                    ++pointPos;
                }
            }
        }
    }
    if (digits.find_first_not_of('0') == std::string::npos) return std::string("0");

    std::string out;
    if (negative) out.push_back('-');
    if (pointPos <= 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i < pointPos; ++i) {
            out.push_back(i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0');
        }
    }
    std::string fraction;
    for (int i = pointPos; i < 0; ++i) fraction.push_back('0');
    for (int i = pointPos < 0 ? 0 : pointPos; i < static_cast<int>(digits.size()); ++i) {
        fraction.push_back(digits[static_cast<std::size_t>(i)]);
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

namespace {

// Scans `[-+]?[0-9]+(\.[0-9]+)?` from `i`; false when it is not there.
bool scanNumber(std::string_view text, std::size_t& i) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    return true;
}

std::optional<double> readDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parsePlainDecimal(std::string_view text) {
    std::size_t i = 0;
    if (!scanNumber(text, i) || i != text.size()) return std::nullopt;
    return readDouble(text);
}

std::optional<double> parseDecimalWithExponent(std::string_view text) {
    std::size_t i = 0;
    if (!scanNumber(text, i)) return std::nullopt;
    if (i < text.size() && text[i] == 'e') {
        ++i;
        if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return std::nullopt;
        ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return readDouble(text);
}

std::string shortestDoubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, r.ptr);
    // A whole number in fixed form keeps one fraction digit, as "1.0".
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace cutlane
