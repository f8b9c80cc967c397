#include "designkit/Color.h"

#include <algorithm>

#include <QString>
#include <QTextBoundaryFinder>

namespace vistrel::designkit {
namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way Foundation's scanner does: leading whitespace and newlines
// skipped, an optional "0x"/"0X" (a "0x" followed by no digit reads as the number 0), then
// digits up to the first other character. Nothing when no digit was read.
std::optional<unsigned long long> scanHex(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace()) ++i;
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        if (i + 2 >= s.size() || hexDigit(s[i + 2]) < 0) return 0ULL;
        i += 2;
    }
    unsigned long long value = 0;
    size_t digits = 0;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0) break;
        value = (value << 4) | static_cast<unsigned>(d);
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

// Characters as a reader counts them: grapheme clusters ("\r\n" or a letter with its accent
// is one character).
qsizetype characterCount(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
    // Whitespace and newlines in the Unicode sense (a no-break space, U+2028 and so on).
    QString digits = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    digits.remove(u'#');
    if (characterCount(digits) != 6) return std::nullopt;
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
