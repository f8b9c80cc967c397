#include "cutlane/model/Timecode.h"

#include <charconv>
#include <stdexcept>

#include "cutlane/model/TimeFraction.h"

namespace cutlane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

void appendField(std::string& out, std::int64_t v) {
    char buffer[24];
    const bool negative = v < 0;
    const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, m);
    if (negative) out.push_back('-');
    if (r.ptr - buffer < 2) out.push_back('0');
    out.append(buffer, r.ptr);
}

std::int64_t toInt64(const mpz_class& z) {
    if (!z.fits_slong_p()) throw std::out_of_range("timecode field does not fit 64 bits");
    return z.get_si();
}

}  // namespace

std::optional<Timecode> Timecode::parse(std::string_view s) {
    // HH:MM:SS[:;]F+
    if (s.size() < 10) return std::nullopt;
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
        if (!isDigit(s[i])) return std::nullopt;
    }
    if (s[2] != ':' || s[5] != ':' || (s[8] != ':' && s[8] != ';')) return std::nullopt;
    const std::string_view frameText = s.substr(9);
    for (char c : frameText) {
        if (!isDigit(c)) return std::nullopt;
    }
    std::int64_t frames = 0;
    const auto r = std::from_chars(frameText.data(), frameText.data() + frameText.size(), frames);
    if (r.ec != std::errc() || r.ptr != frameText.data() + frameText.size()) return std::nullopt;
    return Timecode{twoDigits(s, 0), twoDigits(s, 3), twoDigits(s, 6), frames, s[8] == ';'};
}

std::string Timecode::description() const {
    std::string out;
    appendField(out, hours);
    out += ':';
    appendField(out, minutes);
    out += ':';
    appendField(out, seconds);
    out += dropFrame ? dfToken : ndfToken;
    appendField(out, frames);
    return out;
}

Timecode Timecode::at(const Time& time, const Time& frameDuration, bool dropFrame) {
    if (frameDuration.isZero()) throw std::domain_error("timecode with a zero frame duration");
    const auto [wholeSeconds, rest] = quotientAndRemainder(toFraction(time), mpq_class(1));
    const auto [frameCount, unused] = quotientAndRemainder(rest, toFraction(frameDuration));
    (void)unused;
    const mpz_class hours = wholeSeconds / 3600;  // mpz division truncates toward zero
    const mpz_class minutes = (wholeSeconds % 3600) / 60;
    const mpz_class seconds = wholeSeconds % 60;
    return Timecode{toInt64(hours), toInt64(minutes), toInt64(seconds), toInt64(frameCount), dropFrame};
}

}  // namespace cutlane
