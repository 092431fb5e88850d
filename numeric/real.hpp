// The working real type of the build.
//
// TERRAX_COPROCESSOR selects the build: 0 for the standard build, whose every real is a Real48
// and whose every operation rounds to Real48; 1 for the coprocessor build, whose reals are stored
// as doubles and evaluated in 80-bit extended within an expression.
//
//   Real      every variable, parameter and function result.
//   RealExt   an unrounded intermediate: Ext in the coprocessor build; in the standard build,
//             where nothing is ever unrounded, a Real48 result not yet packed (Real48::Unpacked,
//             rounded as every result is). The literals and the constants made of them, ipow and
//             the number reader give one; a store into a Real rounds (or packs) it.
//   RealHeld  a value a formula keeps from one statement to the next: a Real in the coprocessor
//             build, where the statement's store rounds it; in the standard build the result not
//             yet packed, which has the stored value (the operation has rounded it) without the
//             packing at the store and the unpacking at the next use.
//   1.5_r     a literal: the Real48 nearest to the decimal in the standard build (halfway cases
//             away from zero), the extended value nearest to it in the coprocessor build.
#pragma once

#include <cstdint>

#include "numeric/decimal.hpp"
#include "numeric/ext87.hpp"
#include "numeric/real48.hpp"

#ifndef TERRAX_COPROCESSOR
#error "TERRAX_COPROCESSOR must be set to 0 (standard build) or 1 (coprocessor build)"
#endif

// Everything whose meaning depends on the build (the Real, the formulas, the text forms) lives in
// an inline namespace of tx named after the build, tx::r48 or tx::x87: code of either build still
// writes tx::Real, while the two builds' symbols stay apart, so that both can be linked into one
// binary (the library holds both) and a mix-up of the two fails to link instead of going unseen.
#if TERRAX_COPROCESSOR
#define TX_BUILD x87
#else
#define TX_BUILD r48
#endif

namespace tx {
inline namespace TX_BUILD {

inline constexpr bool CoprocessorBuild = TERRAX_COPROCESSOR != 0;

#if TERRAX_COPROCESSOR
using Real = Real87;
using RealExt = Ext;
using RealHeld = Real87;
#else
using Real = Real48;
using RealExt = Real48::Unpacked;
using RealHeld = Real48::Unpacked;
#endif

// Literals of the working precision: the value of the build nearest to the decimal as written.
// The coprocessor build takes the compiler's reading of the decimal into extended, which is
// correctly rounded. The standard build reads the digits exactly (numeric/decimal.hpp), so that
// no literal is rounded twice. Both builds accept the same forms: decimal, with a point or an
// exponent.
#if TERRAX_COPROCESSOR
consteval RealExt operator""_r(long double v) { return Ext(v); }
#else
template <char... Text>
consteval RealExt operator""_r() {
  constexpr char text[] = {Text...};
  return decimal::toreal48(text, sizeof...(Text));
}
#endif

// The x and y point buffers hold Real48 in both builds: a store narrows, a load widens exactly.
inline Real48 toreal48(Real v) {
#if TERRAX_COPROCESSOR
  return Real48::narrow(v.value());
#else
  return v;
#endif
}
inline Real fromreal48(Real48 v) {
#if TERRAX_COPROCESSOR
  return Ext(v.widen());
#else
  return v;
#endif
}

// The value of a Real as an extended number (exact in both builds), for text forms and tests.
inline long double extendedvalue(Real v) {
#if TERRAX_COPROCESSOR
  return v.value();
#else
  return v.widen();
#endif
}
#if TERRAX_COPROCESSOR
// The same for an unrounded intermediate (in the standard build Real and RealExt are one type).
inline long double extendedvalue(Ext v) { return v.value(); }
#endif

// A Real from a 16- or 32-bit integer (exact in both builds).
constexpr Real realfromint(std::int32_t i) { return Real(static_cast<int>(i)); }

}  // namespace TX_BUILD
}  // namespace tx
