#include "views/components/NumberFormat.h"

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vistrel::views {

namespace {

// The "C" locale, made once: conversions are printf's own, with "." as the separator.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// One conversion with its flags, width (≤ 256) and precision (≤ 100) as printf writes it.
std::string convert(const std::string& flags, int width, int precision, char conversion, double value) {
    std::string directive = "%" + flags + (width > 0 ? std::to_string(width) : "");
    if (precision >= 0) directive += "." + std::to_string(precision);
    char buffer[512];
    int length = 0;
    if (conversion == 'd' || conversion == 'i') {
        const double t = std::trunc(value);
        const long long whole = std::isnan(t)  ? 0
                                : t >= 9.2e18  ? INT64_MAX
                                : t <= -9.2e18 ? INT64_MIN
                                               : static_cast<long long>(t);
        length = std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(), whole);
    } else {
        length = std::snprintf(buffer, sizeof buffer, (directive + conversion).c_str(), value);
    }
    if (length < 0) return {};
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
}

}  // namespace

std::string formatDouble(std::string_view format, double value) {
    const locale_t previous = uselocale(cLocale());
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        const std::size_t start = i++;
        std::string flags;
        while (i < format.size() && std::string_view("-+ 0#").find(format[i]) != std::string_view::npos)
            flags += format[i++];
        int width = 0, precision = -1;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            width = std::min(width * 10 + (format[i++] - '0'), 256);
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                precision = std::min(precision * 10 + (format[i] - '0'), 100);
        }
        while (i < format.size() && std::string_view("lLhq").find(format[i]) != std::string_view::npos) ++i;
        if (i >= format.size()) {  // a conversion cut short is copied as is
            out.append(format.substr(start));
            break;
        }
        const char conversion = format[i++];
        if (conversion == '%') {  // "%%" and "%5%" write a percent sign, as printf does
            out += '%';
        } else if (std::string_view("fFeEgGdi").find(conversion) != std::string_view::npos) {
            out += convert(flags, width, precision, conversion, value);
        } else {
            out.append(format.substr(start, i - start));
        }
    }
    uselocale(previous);
    return out;
}

std::string formatBoundedDouble(std::string_view format, double value, std::size_t maxLength) {
    std::string text = formatDouble(format, value);
    if (text.size() <= maxLength) return text;
    // Every conversion of the format becomes "%.2e"; the text around them stays.
    std::string shorter;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%' || i + 1 >= format.size() || format[i + 1] == '%') {
            if (format[i] == '%' && i + 1 < format.size()) shorter += format[i++];
            shorter += format[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < format.size() &&
               std::string_view("fFeEgGdi").find(format[end]) == std::string_view::npos)
            ++end;
        if (end >= format.size()) {
            shorter.append(format.substr(i));
            break;
        }
        shorter += "%.2e";
        i = end + 1;
    }
    return formatDouble(shorter, value);
}

long long wholePercent(double fraction) {
    if (std::isnan(fraction)) return 0;
    // 1e-9 is far below the step of any read-out and far above the product's rounding error.
    const double percent = std::floor(fraction * 100 + 1e-9);
    return static_cast<long long>(std::clamp(percent, -1e12, 1e12));
}

std::string percentText(double fraction) { return std::to_string(wholePercent(fraction)) + "%"; }

}  // namespace vistrel::views
