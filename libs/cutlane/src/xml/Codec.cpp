#include "cutlane/xml/Codec.h"

#include "cutlane/extensions/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace cutlane::codec {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Length of a Unicode space separator (general category Zs) or tab at `p`, 0 when there is none.
std::size_t spaceAt(std::string_view s, std::size_t p) {
    const auto b = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const unsigned c0 = b(p);
    if (c0 == ' ' || c0 == '\t') return 1;
    if (c0 == 0xC2 && b(p + 1) == 0xA0) return 2;                      // U+00A0
    if (c0 == 0xE1 && b(p + 1) == 0x9A && b(p + 2) == 0x80) return 3;  // U+1680
    if (c0 == 0xE2) {
        const unsigned c1 = b(p + 1);
        const unsigned c2 = b(p + 2);
        if (c1 == 0x80 && c2 >= 0x80 && c2 <= 0x8A) return 3;  // U+2000 … U+200A
        if (c1 == 0x80 && c2 == 0xAF) return 3;                // U+202F
        if (c1 == 0x81 && c2 == 0x9F) return 3;                // U+205F
    }
    if (c0 == 0xE3 && b(p + 1) == 0x80 && b(p + 2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of a space separator ending just before `end`.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        if (spaceAt(s, end - len) == len) return len;
    }
    return 0;
}

std::string_view trimSpaces(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t n = spaceAt(s, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const std::size_t n = spaceBefore(s, end);
        if (n == 0 || end - n < begin) break;
        end -= n;
    }
    return s.substr(begin, end - begin);
}

template <class F>
std::optional<F> readFloating(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if (first == ' ' || first == '\t' || first == '\n' || first == '\v' || first == '\f' || first == '\r') {
        return std::nullopt;
    }
    // The C library's form: one optional sign, then a decimal number or a hexadecimal one after "0x"
    // ("0x1.8p1"). from_chars takes neither the "+" nor the "0x", so both are taken off here.
    bool negative = false;
    if (first == '+' || first == '-') {
        negative = first == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::chars_format format = std::chars_format::general;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        if (text.front() == '+' || text.front() == '-') return std::nullopt;
        format = std::chars_format::hex;
    }
    F value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    // Infinities and NaN have no meaning in a document and could never be written back.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int64_t> readInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!isAsciiDigit(c)) return std::nullopt;
    }
    // Accumulate as a negative number so that the most negative value fits.
    std::int64_t value = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (char c : digits) {
        const int d = c - '0';
        if (value < (minimum + d) / 10) return std::nullopt;
        value = value * 10 - d;
    }
    if (!negative) {
        if (value == minimum) return std::nullopt;
        value = -value;
    }
    return value;
}

std::string writeInt(std::int64_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

std::optional<double> readDouble(std::string_view text) { return readFloating<double>(text); }
std::optional<float> readFloat(std::string_view text) { return readFloating<float>(text); }

std::string writeDouble(double value) {
    if (auto text = formatDecimal(value, 10)) return *text;
    // Infinities and NaN have no attribute text.
    throw FCPXMLError::invalidValue(shortestDoubleText(value), "it has no attribute text");
}

bool readBool(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    throw FCPXMLError::invalidValue(std::string(text), "it must be \"1\" or \"0\"");
}

std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = text.substr(start, comma - start);
        if (!piece.empty()) out.push_back(trimSpaces(piece));
        start = comma + 1;
    }
    return out;
}

void throwUnrecognised(std::string_view text, std::string_view typeName) {
    std::string reason = "it is not a recognised value for Cutlane.";
    reason += typeName;
    throw FCPXMLError::invalidValue(std::string(text), std::move(reason));
}

void throwNotAvailable(std::string_view text, FCPXMLVersion version) {
    throw FCPXMLError::invalidValue(std::string(text),
                                    "it is not available in " + std::string(rawValue(version)));
}

void throwUnrecognisedInt(std::string_view text) {
    throw FCPXMLError::invalidValue(std::string(text), "it is not a recognised value for Int");
}

}  // namespace cutlane::codec
