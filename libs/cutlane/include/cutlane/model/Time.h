#pragma once

// Exact rational time in seconds, as FCPXML writes it ("1001/30000s", "5s").
//
// A `Time` is one fraction of arbitrary-precision integers, always reduced, with a positive denominator
// and zero as 0/1, so two times are equal exactly when their numerators and denominators are. There is
// no floating-point anywhere in its arithmetic.
//
// Representation: fractions whose numerator and denominator fit in 64 bits (all times real documents
// hold) are kept inline and computed with 128-bit intermediates; larger ones live in a GMP `mpq_t`
// owned by the value. The choice is invisible: results are canonical either way, and copies never share
// state. This header stays free of GMP; `cutlane/model/TimeFraction.h` adds the `mpq_class` interop
// (construction from a fraction, `value()` as a fraction, time ÷ time, time × fraction).
//
// Text form, read (`parse`, `fromAttributeValue`) — the whole input must be exactly
//     [+-]? digits ( "/" digits )? "s"
// with ASCII digits only: no blanks, no decimal point, no exponent, no sign on the denominator. Numerator
// and denominator must each fit a signed 64-bit integer and the denominator must not be 0; anything else
// gives no value. Leading zeros are fine ("007s"). The result is reduced ("10/20s" is 1/2, "-0s" is 0).
//
// Text form, written (`description`, `attributeValue`): "N/Ds", or "Ns" when the denominator is 1; no
// "+", no leading zeros. Every written text reads back to the same value.
//
// Compile-time literals are checked when compiled:
//     using namespace cutlane::literals;
//     constexpr Time frame = "1001/30000s"_time;   // "1.5s"_time does not compile

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace cutlane {

enum class FrameSampling : std::uint8_t;  // cutlane/model/FrameRate.h
class Time;

namespace literals {
consteval Time operator""_time(const char* text, std::size_t length);
}  // namespace literals

namespace detail {

// Numerator and denominator as written, not yet reduced.
struct TimeText {
    std::int64_t numerator;
    std::int64_t denominator;
};

// Reads the FCPXML time text; nothing for any other text. Shared by the run-time parser and the
// compile-time literal so both accept exactly the same texts.
constexpr std::optional<TimeText> scanTimeText(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Digits into an unsigned magnitude, refusing anything beyond `limit`.
    auto digits = [&](std::uint64_t limit) -> std::optional<std::uint64_t> {
        const std::size_t start = i;
        std::uint64_t value = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            const auto d = static_cast<std::uint64_t>(text[i] - '0');
            if (value > (limit - d) / 10) return std::nullopt;
            value = value * 10 + d;
            ++i;
        }
        if (i == start) return std::nullopt;
        return value;
    };
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto num = digits(negative ? maxPositive + 1 : maxPositive);
    if (!num) return std::nullopt;
    std::uint64_t den = 1;
    if (i < n && text[i] == '/') {
        ++i;
        const auto d = digits(maxPositive);
        if (!d || *d == 0) return std::nullopt;
        den = *d;
    }
    if (i + 1 != n || text[i] != 's') return std::nullopt;
    std::int64_t signedNum = 0;
    if (negative) {
        signedNum = *num == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(*num);
    } else {
        signedNum = static_cast<std::int64_t>(*num);
    }
    return TimeText{signedNum, static_cast<std::int64_t>(den)};
}

// Greatest common divisor: one Euclid step (which settles the common case of one number dividing the
// other, as frame durations and their sums do), then the binary (Stein's) algorithm on the smaller pair:
// shifts, subtractions and minimums, no further divisions and no unpredictable branches.
constexpr std::uint64_t gcd64(std::uint64_t a, std::uint64_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    if (a < b) {
        const std::uint64_t t = a;
        a = b;
        b = t;
    }
    a %= b;
    if (a == 0) return b;
    int az = std::countr_zero(a);
    const int bz = std::countr_zero(b);
    const int shift = az < bz ? az : bz;
    b >>= bz;
    while (a != 0) {
        a >>= az;  // a and b are odd now
        const std::uint64_t diff = b > a ? b - a : a - b;
        az = std::countr_zero(diff);  // 64 when diff is 0; the loop ends before it is used
        b = a < b ? a : b;
        a = diff;
    }
    return b << shift;
}

constexpr std::uint64_t magnitude64(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace detail

class Time {
public:
    // Zero (0/1).
    constexpr Time() noexcept = default;

    // numerator/denominator, reduced; the sign may sit on either. A zero denominator throws
    // std::invalid_argument.
    Time(std::int64_t numerator, std::int64_t denominator);

    // Whole seconds.
    static Time seconds(std::int64_t wholeSeconds) { return Time(wholeSeconds, 1); }

    // The FCPXML time text; nothing for anything else (see the header comment).
    static std::optional<Time> parse(std::string_view text);
    static std::optional<Time> fromAttributeValue(std::string_view text) { return parse(text); }
    // Decoding from a stored text: like parse, but a text that is not a time throws TimeDecodingError
    // ("Invalid time format").
    static Time decode(std::string_view text);

    constexpr Time(const Time& other) : num_(other.num_), den_(other.den_) {
        if (other.big_ != nullptr) copyBigFrom(other);
    }
    constexpr Time(Time&& other) noexcept : num_(other.num_), den_(other.den_), big_(other.big_) {
        other.num_ = 0;
        other.den_ = 1;
        other.big_ = nullptr;
    }
    Time& operator=(const Time& other);
    Time& operator=(Time&& other) noexcept;
    constexpr ~Time() {
        if (big_ != nullptr) releaseBig();
    }

    // "1001/30000s", "5s", "-1/2s".
    std::string description() const;
    std::string attributeValue() const { return description(); }
    // Appends the text form to `out` (no temporary string).
    void appendTo(std::string& out) const;

    double toDouble() const;
    float toFloat() const { return static_cast<float>(toDouble()); }

    int sign() const noexcept;
    constexpr bool isZero() const noexcept { return big_ == nullptr && num_ == 0; }
    Time magnitude() const;
    // 1 / this; the reciprocal of zero throws std::domain_error.
    Time reciprocal() const;

    // Numerator and denominator as decimal text (any size).
    std::string numeratorText() const;
    std::string denominatorText() const;
    // True when numerator and denominator fit in 64 bits; then numerator64()/denominator64() give them.
    constexpr bool fitsInt64() const noexcept { return big_ == nullptr; }
    constexpr std::int64_t numerator64() const noexcept { return num_; }
    constexpr std::int64_t denominator64() const noexcept { return den_; }

    Time& operator+=(const Time& other);
    Time& operator-=(const Time& other);
    Time& operator*=(std::int64_t factor);
    Time& operator/=(std::int64_t divisor);  // divisor 0 throws std::domain_error

    friend Time operator+(const Time& a, const Time& b);
    friend Time operator-(const Time& a, const Time& b);
    friend Time operator-(const Time& a);
    friend Time operator*(const Time& a, std::int64_t factor);
    friend Time operator*(std::int64_t factor, const Time& a) { return a * factor; }
    friend Time operator/(const Time& a, std::int64_t divisor);

    friend bool operator==(const Time& a, const Time& b) noexcept;
    friend std::strong_ordering operator<=>(const Time& a, const Time& b) noexcept;

    // Moves the time onto a whole multiple of `frameDuration` (a positive time): the multiple truncated
    // toward zero, except with FrameSampling::nearestNeighbor, where a remainder of at least half a
    // frame moves one frame away from zero. A zero frame duration throws std::domain_error.
    Time toFrame(const Time& frameDuration, FrameSampling sampling) const;

    // Hash of numerator then denominator (equal times hash alike).
    std::size_t hash() const noexcept;

    // Named constants.
    static const Time zero;
    static const Time second;
    static const Time minute;
    static const Time hour;
    static const Time frameAt23_98fps;
    static const Time frameAt24fps;
    static const Time frameAt25fps;
    static const Time frameAt29_97fps;
    static const Time frameAt30fps;
    static const Time frameAt47_95fps;  // the duration of the "47.96" rate
    static const Time frameAt48fps;
    static const Time frameAt50fps;
    static const Time frameAt59_94fps;
    static const Time frameAt60fps;
    static const Time frameAt90fps;
    static const Time frameAt100fps;
    static const Time frameAt119_88fps;
    static const Time frameAt120fps;
    static const Time sampleAt48kHz;
    static const Time sampleAt44_1kHz;

private:
    struct Big;  // a GMP fraction, in Time.cpp
    friend struct TimeAccess;
    friend consteval Time literals::operator""_time(const char* text, std::size_t length);

    // Already-reduced 64-bit parts (denominator > 0, no common divisor); for constants and literals.
    struct Reduced {
        std::int64_t numerator;
        std::int64_t denominator;
    };
    constexpr explicit Time(Reduced r) noexcept : num_(r.numerator), den_(r.denominator) {}

    void copyBigFrom(const Time& other);
    void releaseBig() noexcept;

    // With big_ == nullptr the value is num_/den_; otherwise big_ holds it and it does not fit 64 bits.
    std::int64_t num_ = 0;
    std::int64_t den_ = 1;
    Big* big_ = nullptr;
};

inline constexpr Time Time::zero{Time::Reduced{0, 1}};
inline constexpr Time Time::second{Time::Reduced{1, 1}};
inline constexpr Time Time::minute{Time::Reduced{60, 1}};
inline constexpr Time Time::hour{Time::Reduced{3600, 1}};
inline constexpr Time Time::frameAt23_98fps{Time::Reduced{1001, 24000}};
inline constexpr Time Time::frameAt24fps{Time::Reduced{1, 24}};
inline constexpr Time Time::frameAt25fps{Time::Reduced{1, 25}};
inline constexpr Time Time::frameAt29_97fps{Time::Reduced{1001, 30000}};
inline constexpr Time Time::frameAt30fps{Time::Reduced{1, 30}};
inline constexpr Time Time::frameAt47_95fps{Time::Reduced{1001, 48000}};
inline constexpr Time Time::frameAt48fps{Time::Reduced{1, 48}};
inline constexpr Time Time::frameAt50fps{Time::Reduced{1, 50}};
inline constexpr Time Time::frameAt59_94fps{Time::Reduced{1001, 60000}};
inline constexpr Time Time::frameAt60fps{Time::Reduced{1, 60}};
inline constexpr Time Time::frameAt90fps{Time::Reduced{1, 90}};
inline constexpr Time Time::frameAt100fps{Time::Reduced{1, 100}};
inline constexpr Time Time::frameAt119_88fps{Time::Reduced{1001, 120000}};
inline constexpr Time Time::frameAt120fps{Time::Reduced{1, 120}};
inline constexpr Time Time::sampleAt48kHz{Time::Reduced{1, 48000}};
inline constexpr Time Time::sampleAt44_1kHz{Time::Reduced{1, 44100}};

// Thrown by Time::decode for a text that is not a time.
class TimeDecodingError : public std::runtime_error {
public:
    TimeDecodingError() : std::runtime_error("Invalid time format") {}
};

namespace literals {

// "1001/30000s"_time: parsed and reduced at compile time; a malformed text does not compile.
consteval Time operator""_time(const char* text, std::size_t length) {
    const auto scanned = detail::scanTimeText(std::string_view(text, length));
    if (!scanned) throw std::invalid_argument("not an FCPXML time text");
    const std::uint64_t g = detail::gcd64(detail::magnitude64(scanned->numerator),
                                          static_cast<std::uint64_t>(scanned->denominator));
    // g divides both parts; a numerator of -2^63 over 1 stays as it is (g == 1).
    const std::int64_t num = g > 1 ? scanned->numerator / static_cast<std::int64_t>(g) : scanned->numerator;
    const std::int64_t den = scanned->denominator / static_cast<std::int64_t>(g);
    return Time(Time::Reduced{num == 0 ? 0 : num, num == 0 ? 1 : den});
}

}  // namespace literals

}  // namespace cutlane

template <>
struct std::hash<cutlane::Time> {
    std::size_t operator()(const cutlane::Time& t) const noexcept { return t.hash(); }
};
