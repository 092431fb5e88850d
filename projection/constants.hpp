// The constants of the Orvanta world-map projection.
//
// Central meridian 40 deg E, origin where it crosses the Equator, scale 1 : 48 000 000, x east and
// y north in millimetres on the printed sheet. The series coefficients are millimetres at ground
// scale per power of a radian; each build holds the value of its working precision nearest to
// the decimal: Real48 in the standard build, 80-bit extended in the coprocessor build (KY1 and
// KX3 are whole numbers and exact in both).
#pragma once

#include "numeric/real.hpp"

namespace tx {
inline namespace TX_BUILD {

// Longitude of the central meridian, degrees east.
inline constexpr Real CentralMeridian = 40;

// Ground millimetres to sheet millimetres: the Real nearest to 1 / 48 000 000, always applied as
// a multiplication (Real48: 2.0833333333345134e-8; double: 2.0833333333333335e-8).
#if TERRAX_COPROCESSOR
inline constexpr Real MapScale = Real87::fromdouble(1.0 / 48000000.0);
#else
inline constexpr Real MapScale = Real48::narrow(1.0L / 48000000.0L);
#endif

// pi at the working precision (Real48: 3.1415926535883045).
inline constexpr RealExt Pi = 3.141592653589793238462643383279502884_r;

// The series: y = MapScale * (KY1 f + KY2 f D^2 - KY3 f^3 D^2 + KY4 f^5 D^2),
//             x = MapScale * (KX1 D - KX2 f^2 D + KX3 f^4 D - KX4 f^6 D - KX5 f^2 D^3
//                             + KX6 f^4 D^3),
// with f the latitude and D the longitude less the central meridian, both in radians.
inline constexpr RealExt KY1 = 6366927995.0_r;
inline constexpr RealExt KY2 = 234641741.8_r;
inline constexpr RealExt KY3 = 94229585.2_r;
inline constexpr RealExt KY4 = 23131445.1_r;
inline constexpr RealExt KX1 = 5371771740.6_r;
inline constexpr RealExt KX2 = 1487638498.8_r;
inline constexpr RealExt KX3 = 372496080.0_r;
inline constexpr RealExt KX4 = 94756618.4_r;
inline constexpr RealExt KX5 = 6180779.6_r;
inline constexpr RealExt KX6 = 1236741.6_r;

// Degrees to radians as the dialogs and the inverse transform form it: (pi * degrees) / 180.
inline Real degtorad(Real degrees) { return Pi * degrees / 180; }

// The values each build holds, checked when it is compiled.
#if TERRAX_COPROCESSOR
static_assert(MapScale.value() == 0x1.65e9f80f29212p-26);  // 2.0833333333333335e-8
static_assert(Pi.value() == 0xc.90fdaa22168c235p-2L);
static_assert(KY1.value() == 6366927995.0L && KX3.value() == 372496080.0L);
#else
static_assert(MapScale.widen() == 0xb.2f4fc0795p-29L);  // 2.0833333333345134e-8
static_assert(Pi.widen() == 0xc.90fdaa221p-2L);         // 3.1415926535883045
static_assert(KY2.widen() == 0xd.fc594dccdp+24L);       // 234641741.80004883
static_assert(KX1.widen() == 0xa.0175dae4dp+29L);       // 5371771740.6015625
static_assert(KY1.widen() == 6366927995.0L && KX3.widen() == 372496080.0L);
#endif

}  // namespace TX_BUILD
}  // namespace tx
