#pragma once

// Library-internal access to Time's representation: conversions between Time, 128-bit integers and GMP
// fractions. Only the library's own sources include this.

#include <gmp.h>

#include "cutlane/model/Time.h"

namespace cutlane {

namespace detail {
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;
}  // namespace detail

struct TimeAccess {
    // n/d already reduced with d > 0.
    static Time fromReducedWide(detail::i128 n, detail::i128 d);
    // Any n/d with d != 0 (std::invalid_argument otherwise), reduced.
    static Time fromWide(detail::i128 n, detail::i128 d);
    // `out` must be initialised.
    static void toMpq(const Time& t, mpq_ptr out);
    // q in canonical form.
    static Time fromCanonicalMpq(mpq_srcptr q);
    // Any q with a nonzero denominator (std::invalid_argument otherwise), canonicalised.
    static Time fromMpq(mpq_srcptr q);
};

}  // namespace cutlane
