#include "designkit/Color.h"

#include <algorithm>
#include <string>

namespace vistrel::designkit {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way Foundation's scanner does: leading whitespace skipped, an
// optional "0x"/"0X" (a "0x" followed by no digit reads as the number 0), then digits up to the
// first other character. Nothing when no digit was read.
std::optional<unsigned long long> scanHex(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        if (i + 2 >= s.size() || hexDigit(s[i + 2]) < 0) return 0ULL;
        i += 2;
    }
    unsigned long long value = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i) {
        int d = hexDigit(s[i]);
        if (d < 0) break;
        value = (value << 4) | static_cast<unsigned>(d);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    std::string digits;
    for (char c : text.substr(begin, end - begin)) {
        if (c != '#') digits.push_back(c);
    }
    // Six bytes of UTF-8; a non-ASCII character can never start a hexadecimal number, and one
    // later in the text ends the number, so counting bytes only matters for the length test.
    size_t characters = 0;
    for (unsigned char c : digits) {
        if ((c & 0xC0) != 0x80) ++characters;
    }
    if (characters != 6) return std::nullopt;
    auto value = scanHex(digits);
    if (!value) return std::nullopt;
    return Color{static_cast<double>((*value >> 16) & 0xFF) / 255.0,
                 static_cast<double>((*value >> 8) & 0xFF) / 255.0,
                 static_cast<double>(*value & 0xFF) / 255.0, 1.0};
}

QColor Color::toQColor() const {
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(clamp(red)), static_cast<float>(clamp(green)),
                            static_cast<float>(clamp(blue)), static_cast<float>(clamp(opacity)));
}

Color Color::mixed(const Color& other, double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // Blend premultiplied so that fading to `clear` does not darken the colour on the way.
    double a = opacity + (other.opacity - opacity) * t;
    auto channel = [&](double x, double y) {
        double premultiplied = x * opacity + (y * other.opacity - x * opacity) * t;
        return a > 0 ? premultiplied / a : (t < 0.5 ? x : y);
    };
    return {channel(red, other.red), channel(green, other.green), channel(blue, other.blue), a};
}

}  // namespace vistrel::designkit
