#include "cutlane/model/TimeFraction.h"

#include <stdexcept>

#include "model/TimeAccess.h"

namespace cutlane {

mpq_class toFraction(const Time& t) {
    mpq_class out;
    TimeAccess::toMpq(t, out.get_mpq_t());
    return out;
}

Time timeFromFraction(const mpq_class& seconds) { return TimeAccess::fromMpq(seconds.get_mpq_t()); }

Time operator*(const Time& t, const mpq_class& factor) {
    const mpq_class product = toFraction(t) * factor;
    return TimeAccess::fromCanonicalMpq(product.get_mpq_t());
}

Time operator*(const mpq_class& factor, const Time& t) { return t * factor; }

Time operator/(const Time& t, const mpq_class& divisor) {
    if (sgn(divisor) == 0) throw std::domain_error("time divided by zero");
    const mpq_class quotient = toFraction(t) / divisor;
    return TimeAccess::fromCanonicalMpq(quotient.get_mpq_t());
}

mpq_class operator/(const Time& a, const Time& b) {
    if (b.isZero()) throw std::domain_error("time divided by a zero time");
    return toFraction(a) / toFraction(b);
}

Time& operator*=(Time& t, const mpq_class& factor) { return t = t * factor; }
Time& operator/=(Time& t, const mpq_class& divisor) { return t = t / divisor; }

FractionQuotientAndRemainder quotientAndRemainder(const mpq_class& dividend, const mpq_class& divisor) {
    if (sgn(divisor) == 0) throw std::domain_error("fraction divided by zero");
    const mpq_class ratio = dividend / divisor;
    mpz_class quotient;
    mpz_tdiv_q(quotient.get_mpz_t(), ratio.get_num_mpz_t(), ratio.get_den_mpz_t());
    mpq_class remainder = dividend - mpq_class(quotient) * divisor;
    return {std::move(quotient), std::move(remainder)};
}

}  // namespace cutlane
