#include "cutlane/model/Time.h"

#include <gmp.h>

#include <charconv>
#include <cstring>
#include <string_view>

#include "cutlane/model/FrameRate.h"
#include "model/TimeAccess.h"

namespace cutlane {

struct Time::Big {
    mpq_t q;
    Big() { mpq_init(q); }
    ~Big() { mpq_clear(q); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
};

namespace {

using detail::i128;
using detail::u128;

constexpr i128 kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr i128 kInt64Max = std::numeric_limits<std::int64_t>::max();

bool fits64(i128 v) { return v >= kInt64Min && v <= kInt64Max; }

u128 magnitude128(i128 v) { return v < 0 ? u128(0) - static_cast<u128>(v) : static_cast<u128>(v); }

u128 gcd128(u128 a, u128 b) {
    while (b != 0) {
        if ((a >> 64) == 0 && (b >> 64) == 0) {
            return detail::gcd64(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
        }
        const u128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Sets a GMP integer from a 128-bit one.
void setMpz(mpz_ptr z, i128 v) {
    const u128 m = magnitude128(v);
    mpz_set_ui(z, static_cast<unsigned long>(m >> 64));
    mpz_mul_2exp(z, z, 64);
    mpz_add_ui(z, z, static_cast<unsigned long>(m & ~std::uint64_t(0)));
    if (v < 0) mpz_neg(z, z);
}

void appendMpz(std::string& out, mpz_srcptr z) {
    const std::size_t start = out.size();
    out.resize(start + mpz_sizeinbase(z, 10) + 2);
    mpz_get_str(out.data() + start, 10, z);
    out.resize(start + std::strlen(out.data() + start));
}

void appendInt(std::string& out, std::int64_t v) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

// A scoped GMP fraction for intermediate results.
struct Q {
    mpq_t q;
    Q() { mpq_init(q); }
    ~Q() { mpq_clear(q); }
    Q(const Q&) = delete;
    Q& operator=(const Q&) = delete;
};

}  // namespace

// ---- conversions shared with the fraction interop ----

Time TimeAccess::fromReducedWide(i128 n, i128 d) {
    Time t;
    if (fits64(n) && fits64(d)) {
        t.num_ = static_cast<std::int64_t>(n);
        t.den_ = static_cast<std::int64_t>(d);
        return t;
    }
    t.big_ = new Time::Big;
    setMpz(mpq_numref(t.big_->q), n);
    setMpz(mpq_denref(t.big_->q), d);
    return t;
}

Time TimeAccess::fromWide(i128 n, i128 d) {
    if (d == 0) throw std::invalid_argument("Time with a zero denominator");
    if (n == 0) return Time();
    if (d < 0) {
        n = -n;
        d = -d;
    }
    if (fits64(n) && fits64(d)) {
        // 64-bit gcd and divisions: the common case, and much cheaper than 128-bit ones.
        const auto n64 = static_cast<std::int64_t>(n);
        const auto d64 = static_cast<std::int64_t>(d);
        const std::uint64_t g = detail::gcd64(detail::magnitude64(n64), static_cast<std::uint64_t>(d64));
        if (g == 1) return Time(Time::Reduced{n64, d64});
        return Time(Time::Reduced{n64 / static_cast<std::int64_t>(g), d64 / static_cast<std::int64_t>(g)});
    }
    const u128 g = gcd128(magnitude128(n), static_cast<u128>(d));
    if (g > 1) {
        n /= static_cast<i128>(g);
        d /= static_cast<i128>(g);
    }
    return fromReducedWide(n, d);
}

void TimeAccess::toMpq(const Time& t, mpq_ptr out) {
    if (t.big_ != nullptr) {
        mpq_set(out, t.big_->q);
    } else {
        mpz_set_si(mpq_numref(out), t.num_);
        mpz_set_si(mpq_denref(out), t.den_);
    }
}

Time TimeAccess::fromCanonicalMpq(mpq_srcptr q) {
    Time t;
    if (mpz_fits_slong_p(mpq_numref(q)) && mpz_fits_slong_p(mpq_denref(q))) {
        t.num_ = mpz_get_si(mpq_numref(q));
        t.den_ = mpz_get_si(mpq_denref(q));
        return t;
    }
    t.big_ = new Time::Big;
    mpq_set(t.big_->q, q);
    return t;
}

Time TimeAccess::fromMpq(mpq_srcptr q) {
    if (mpz_sgn(mpq_denref(q)) == 0) throw std::invalid_argument("Time with a zero denominator");
    Q copy;
    mpq_set(copy.q, q);
    mpq_canonicalize(copy.q);
    return fromCanonicalMpq(copy.q);
}

// Runs a GMP operation on the two operands and takes its canonical result.
template <class Op>
static Time viaGmp(const Time& a, const Time& b, Op op) {
    Q x, y, r;
    TimeAccess::toMpq(a, x.q);
    TimeAccess::toMpq(b, y.q);
    op(r.q, x.q, y.q);
    return TimeAccess::fromCanonicalMpq(r.q);
}

// ---- construction, copying ----

Time::Time(std::int64_t numerator, std::int64_t denominator) {
    *this = TimeAccess::fromWide(numerator, denominator);
}

std::optional<Time> Time::parse(std::string_view text) {
    const auto scanned = detail::scanTimeText(text);
    if (!scanned) return std::nullopt;
    if (scanned->denominator == 1) return Time(Reduced{scanned->numerator, 1});
    return TimeAccess::fromWide(scanned->numerator, scanned->denominator);
}

Time Time::decode(std::string_view text) {
    auto t = parse(text);
    if (!t) throw TimeDecodingError();
    return std::move(*t);
}

void Time::copyBigFrom(const Time& other) {
    big_ = new Big;
    mpq_set(big_->q, other.big_->q);
}

void Time::releaseBig() noexcept {
    delete big_;
    big_ = nullptr;
}

Time& Time::operator=(const Time& other) {
    if (this == &other) return *this;
    if (other.big_ != nullptr) {
        if (big_ == nullptr) big_ = new Big;
        mpq_set(big_->q, other.big_->q);
    } else if (big_ != nullptr) {
        releaseBig();
    }
    num_ = other.num_;
    den_ = other.den_;
    return *this;
}

Time& Time::operator=(Time&& other) noexcept {
    if (this == &other) return *this;
    if (big_ != nullptr) releaseBig();
    num_ = other.num_;
    den_ = other.den_;
    big_ = other.big_;
    other.num_ = 0;
    other.den_ = 1;
    other.big_ = nullptr;
    return *this;
}

// ---- text ----

void Time::appendTo(std::string& out) const {
    if (big_ == nullptr) {
        appendInt(out, num_);
        if (den_ != 1) {
            out.push_back('/');
            appendInt(out, den_);
        }
    } else {
        appendMpz(out, mpq_numref(big_->q));
        if (mpz_cmp_ui(mpq_denref(big_->q), 1) != 0) {
            out.push_back('/');
            appendMpz(out, mpq_denref(big_->q));
        }
    }
    out.push_back('s');
}

std::string Time::description() const {
    std::string out;
    appendTo(out);
    return out;
}

std::string Time::numeratorText() const {
    std::string out;
    if (big_ == nullptr) {
        appendInt(out, num_);
    } else {
        appendMpz(out, mpq_numref(big_->q));
    }
    return out;
}

std::string Time::denominatorText() const {
    std::string out;
    if (big_ == nullptr) {
        appendInt(out, den_);
    } else {
        appendMpz(out, mpq_denref(big_->q));
    }
    return out;
}

// ---- values ----

double Time::toDouble() const {
    if (big_ != nullptr) return mpq_get_d(big_->q);
    return static_cast<double>(num_) / static_cast<double>(den_);
}

int Time::sign() const noexcept {
    if (big_ != nullptr) return mpq_sgn(big_->q);
    return num_ < 0 ? -1 : (num_ > 0 ? 1 : 0);
}

Time Time::magnitude() const { return sign() < 0 ? -*this : *this; }

Time Time::reciprocal() const {
    if (isZero()) throw std::domain_error("reciprocal of a zero time");
    if (big_ == nullptr)
        return TimeAccess::fromReducedWide(den_ * i128(num_ < 0 ? -1 : 1), magnitude128(num_));
    Q r;
    mpq_inv(r.q, big_->q);
    return TimeAccess::fromCanonicalMpq(r.q);
}

std::size_t Time::hash() const noexcept {
    auto mix = [](std::size_t seed, std::size_t v) {
        return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    if (big_ == nullptr) {
        return mix(std::hash<std::int64_t>{}(num_), std::hash<std::int64_t>{}(den_));
    }
    auto limbs = [](mpz_srcptr z) {
        const auto* p = reinterpret_cast<const char*>(mpz_limbs_read(z));
        const std::size_t bytes = mpz_size(z) * sizeof(mp_limb_t);
        return std::hash<std::string_view>{}(std::string_view(p, bytes)) ^
               static_cast<std::size_t>(mpz_sgn(z) + 1);
    };
    return mix(limbs(mpq_numref(big_->q)), limbs(mpq_denref(big_->q)));
}

// ---- arithmetic ----

namespace {

// a/b + c/d for reduced 64-bit fractions (c may be a negated numerator), reduced as GMP's mpq_add does:
// only the gcd of the denominators and one more small gcd are needed.
Time addSmall(i128 a, std::int64_t b, i128 c, std::int64_t d) {
    if (b == d) {
        if (b == 1) return TimeAccess::fromReducedWide(a + c, 1);
        return TimeAccess::fromWide(a + c, b);
    }
    const std::uint64_t g = detail::gcd64(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(d));
    if (g == 1) return TimeAccess::fromReducedWide(a * d + c * b, i128(b) * d);
    const std::int64_t bg = b / static_cast<std::int64_t>(g);
    const std::int64_t dg = d / static_cast<std::int64_t>(g);
    const i128 t = a * dg + c * bg;
    if (t == 0) return Time();
    if (fits64(t)) {
        const auto t64 = static_cast<std::int64_t>(t);
        const std::uint64_t g2 = detail::gcd64(detail::magnitude64(t64) % g, g);
        const std::int64_t dg2 = d / static_cast<std::int64_t>(g2);
        return TimeAccess::fromReducedWide(t64 / static_cast<std::int64_t>(g2), i128(bg) * dg2);
    }
    const auto tm = static_cast<std::uint64_t>(magnitude128(t) % g);
    const std::uint64_t g2 = detail::gcd64(tm, g);
    return TimeAccess::fromReducedWide(t / static_cast<i128>(g2),
                                       i128(bg) * (d / static_cast<std::int64_t>(g2)));
}

}  // namespace

Time operator+(const Time& a, const Time& b) {
    if (a.big_ == nullptr && b.big_ == nullptr) return addSmall(a.num_, a.den_, b.num_, b.den_);
    return viaGmp(a, b, [](mpq_ptr r, mpq_srcptr x, mpq_srcptr y) { mpq_add(r, x, y); });
}

Time operator-(const Time& a, const Time& b) {
    if (a.big_ == nullptr && b.big_ == nullptr) return addSmall(a.num_, a.den_, -i128(b.num_), b.den_);
    return viaGmp(a, b, [](mpq_ptr r, mpq_srcptr x, mpq_srcptr y) { mpq_sub(r, x, y); });
}

Time operator-(const Time& a) {
    if (a.big_ == nullptr) return TimeAccess::fromReducedWide(-i128(a.num_), a.den_);
    Q r;
    mpq_neg(r.q, a.big_->q);
    return TimeAccess::fromCanonicalMpq(r.q);
}

Time& Time::operator+=(const Time& other) { return *this = *this + other; }
Time& Time::operator-=(const Time& other) { return *this = *this - other; }
Time& Time::operator*=(std::int64_t factor) { return *this = *this * factor; }
Time& Time::operator/=(std::int64_t divisor) { return *this = *this / divisor; }

Time operator*(const Time& a, std::int64_t factor) {
    if (a.big_ == nullptr) {
        if (factor == 0 || a.num_ == 0) return Time();
        const std::uint64_t g =
            detail::gcd64(detail::magnitude64(factor), static_cast<std::uint64_t>(a.den_));
        return TimeAccess::fromReducedWide(i128(a.num_) * (i128(factor) / g),
                                           a.den_ / static_cast<std::int64_t>(g));
    }
    Q f, r;
    mpq_set_si(f.q, factor, 1);
    mpq_mul(r.q, a.big_->q, f.q);
    return TimeAccess::fromCanonicalMpq(r.q);
}

Time operator/(const Time& a, std::int64_t divisor) {
    if (divisor == 0) throw std::domain_error("time divided by zero");
    if (a.big_ == nullptr) return TimeAccess::fromWide(a.num_, i128(a.den_) * divisor);
    Q f, r;
    mpq_set_si(f.q, divisor, 1);
    mpq_div(r.q, a.big_->q, f.q);
    return TimeAccess::fromCanonicalMpq(r.q);
}

bool operator==(const Time& a, const Time& b) noexcept {
    if (a.big_ == nullptr && b.big_ == nullptr) return a.num_ == b.num_ && a.den_ == b.den_;
    if (a.big_ != nullptr && b.big_ != nullptr) return mpq_equal(a.big_->q, b.big_->q) != 0;
    return false;  // canonical: a value that fits 64 bits is never held in GMP form
}

std::strong_ordering operator<=>(const Time& a, const Time& b) noexcept {
    if (a.big_ == nullptr && b.big_ == nullptr) {
        if (a.den_ == b.den_) return a.num_ <=> b.num_;
        const i128 l = i128(a.num_) * b.den_;
        const i128 r = i128(b.num_) * a.den_;
        return l < r ? std::strong_ordering::less
                     : (l > r ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    Q x, y;
    TimeAccess::toMpq(a, x.q);
    TimeAccess::toMpq(b, y.q);
    const int c = mpq_cmp(x.q, y.q);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

Time Time::toFrame(const Time& frameDuration, FrameSampling sampling) const {
    if (frameDuration.isZero()) throw std::domain_error("snapping to a zero frame duration");
    Q t, d, ratio, remainder, half;
    TimeAccess::toMpq(*this, t.q);
    TimeAccess::toMpq(frameDuration, d.q);
    mpq_div(ratio.q, t.q, d.q);
    mpz_t q;
    mpz_init(q);
    mpz_tdiv_q(q, mpq_numref(ratio.q), mpq_denref(ratio.q));  // frames, truncated toward zero
    if (sampling == FrameSampling::nearestNeighbor) {
        // remainder = t - q·d; a remainder of at least half a frame moves one frame away from zero.
        mpq_set_z(remainder.q, q);
        mpq_mul(remainder.q, remainder.q, d.q);
        mpq_sub(remainder.q, t.q, remainder.q);
        mpq_abs(remainder.q, remainder.q);
        mpq_set_ui(half.q, 1, 2);
        mpq_mul(half.q, half.q, d.q);
        mpq_abs(half.q, half.q);
        if (mpq_cmp(remainder.q, half.q) >= 0) {
            if (mpq_sgn(t.q) >= 0) {
                mpz_add_ui(q, q, 1);
            } else {
                mpz_sub_ui(q, q, 1);
            }
        }
    }
    Q result;
    mpq_set_z(result.q, q);
    mpz_clear(q);
    mpq_mul(result.q, result.q, d.q);
    return TimeAccess::fromCanonicalMpq(result.q);
}

}  // namespace cutlane
