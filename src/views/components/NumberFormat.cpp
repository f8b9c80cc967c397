#include "views/components/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace vistrel::views {

namespace {

std::string convert(double value, char conv, int precision, bool alternate) {
    char buffer[512];
    if (std::isnan(value)) return conv >= 'a' ? "nan" : "NAN";
    if (std::isinf(value)) return std::string(value < 0 ? "-" : "") + (conv >= 'a' ? "inf" : "INF");
    std::to_chars_result r{};
    switch (conv) {
        case 'f':
        case 'F':
            if (std::abs(value) >= 1e300) precision = std::min(precision, 10);
            r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
            break;
        case 'e':
        case 'E':
            r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                              precision);
            break;
        case 'g':
        case 'G': {
            const int significant = precision == 0 ? 1 : precision;
            if (!alternate) {
                r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                  significant);
                break;
            }
            // "#": the style %g would choose, keeping its trailing zeros and its decimal point.
            r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                              significant - 1);
            if (r.ec != std::errc()) return {};
            const std::string_view scientific(buffer, static_cast<size_t>(r.ptr - buffer));
            int exponent = 0;
            const size_t e = scientific.find('e');
            const char* digits = scientific.data() + e + 1;
            if (*digits == '+') ++digits;
            std::from_chars(digits, scientific.data() + scientific.size(), exponent);
            if (exponent < -4 || exponent >= significant) {
                std::string out(scientific);
                if (significant == 1) out.insert(out.find('e'), ".");
                if (conv == 'G') out[out.find('e')] = 'E';
                return out;
            }
            r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                              significant - 1 - exponent);
            if (r.ec != std::errc()) return {};
            std::string out(buffer, r.ptr);
            if (significant - 1 - exponent == 0) out += '.';
            return out;
        }
        case 'd':
        case 'i': {
            const double t = std::trunc(value);
            const auto n = t >= 9.2e18 ? INT64_MAX : t <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(t);
            r = std::to_chars(buffer, buffer + sizeof buffer, n);
            break;
        }
    }
    if (r.ec != std::errc()) return {};
    std::string out(buffer, r.ptr);
    if (alternate && (conv == 'f' || conv == 'F') && precision == 0) out += '.';
    if (conv == 'E' || conv == 'G') {
        for (char& c : out) {
            if (c == 'e') c = 'E';
        }
    }
    return out;
}

}  // namespace

std::string formatDouble(std::string_view format, double value) {
    std::string out;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false, plus = false, space = false, zero = false, alternate = false;
        for (; i < format.size(); ++i) {
            char f = format[i];
            if (f == '-')
                left = true;
            else if (f == '+')
                plus = true;
            else if (f == ' ')
                space = true;
            else if (f == '0')
                zero = true;
            else if (f == '#')
                alternate = true;
            else
                break;
        }
        int width = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            width = std::min(width * 10 + (format[i++] - '0'), 256);
        int precision = 6;
        bool hasPrecision = false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            hasPrecision = true;
            precision = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                precision = std::min(precision * 10 + (format[i++] - '0'), 100);
        }
        while (i < format.size() &&
               (format[i] == 'l' || format[i] == 'L' || format[i] == 'h' || format[i] == 'q'))
            ++i;
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        const char conv = format[i++];
        if (conv == '%') {  // "%5%" is a plain "%", as printf writes it
            out += '%';
            continue;
        }
        if (std::string_view("fFeEgGdi").find(conv) == std::string_view::npos) {
            out.append(format.substr(start, i - start));
            continue;
        }
        if ((conv == 'd' || conv == 'i') && hasPrecision) zero = false;
        std::string body = convert(value, conv, precision, alternate);
        std::string sign;
        if (!body.empty() && body[0] == '-') {
            sign = "-";
            body.erase(0, 1);
        } else if (plus) {
            sign = "+";
        } else if (space) {
            sign = " ";
        }
        const bool finite = std::isfinite(value);
        const size_t len = sign.size() + body.size();
        if (static_cast<size_t>(width) > len) {
            const size_t pad = static_cast<size_t>(width) - len;
            if (left) {
                out += sign + body + std::string(pad, ' ');
            } else if (zero && finite) {
                out += sign + std::string(pad, '0') + body;
            } else {
                out += std::string(pad, ' ') + sign + body;
            }
        } else {
            out += sign + body;
        }
    }
    return out;
}

}  // namespace vistrel::views
