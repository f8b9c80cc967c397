#pragma once

// Interop between Time and GMP's exact fractions (mpq_class). Kept apart from Time.h because gmpxx's
// templates are heavy; include it only where fractions are computed with.

#include <gmpxx.h>

#include "cutlane/model/Time.h"

namespace cutlane {

// The time's exact value in seconds.
mpq_class toFraction(const Time& t);
// A fraction as a time (canonicalised first); a zero denominator throws std::invalid_argument.
Time timeFromFraction(const mpq_class& seconds);

Time operator*(const Time& t, const mpq_class& factor);
Time operator*(const mpq_class& factor, const Time& t);
// Division by a zero fraction throws std::domain_error.
Time operator/(const Time& t, const mpq_class& divisor);
// The plain ratio of two times; division by a zero time throws std::domain_error.
mpq_class operator/(const Time& a, const Time& b);
Time& operator*=(Time& t, const mpq_class& factor);
Time& operator/=(Time& t, const mpq_class& divisor);

// dividend ÷ divisor with the quotient truncated toward zero and the remainder
// dividend − quotient·divisor (sign of the dividend, smaller in magnitude than the divisor).
struct FractionQuotientAndRemainder {
    mpz_class quotient;
    mpq_class remainder;
};
// A zero divisor throws std::domain_error.
FractionQuotientAndRemainder quotientAndRemainder(const mpq_class& dividend, const mpq_class& divisor);

}  // namespace cutlane
