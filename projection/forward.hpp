// The forward transformation of the Orvanta projection: latitude and longitude in radians to map
// coordinates in millimetres on the sheet.
//
// A closed polynomial series in the latitude f and in D, the longitude less the central meridian
// (see projection/constants.hpp). x holds odd powers of D and even powers of f, y odd powers of f
// and even powers of D, so the four quadrants around the origin mirror one another. On the
// central meridian y = 6 366 927 995 f * MapScale; on the Equator x = 5 371 771 740.6 D * MapScale.
// The longitude is not reduced: 400 deg gives twice the x of 220 deg.
//
// The series is evaluated in a fixed order of steps, each ending with its result stored as a
// Real, so both builds reproduce the same rounding to the last bit on every platform.
#pragma once

#include <cstddef>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/lanes.hpp"

namespace tx {
inline namespace TX_BUILD {

// v^N by repeated multiplication ((1 * v) * v) ..., N >= 2. In the coprocessor build the result
// stays in extended precision: the one function result of the system that is not rounded.
// The product by one is not made: it is v itself in both builds (exact, with nothing to round and
// the exponent unchanged, so it cannot fail), and where v is zero the next product is zero either
// way, so the products from v * v on are the same.
template <unsigned N>
requires(N >= 2) inline RealExt ipow(Real v) {
  RealExt p = v;
  for (unsigned k = 1; k < N; ++k) p = p * v;
  return p;
}

// Latitude and longitude in radians (the longitude absolute, east positive) to x and y in sheet
// millimetres (x from the central meridian, east positive; y from the Equator, north positive).
// Pure straight-line arithmetic: no allocation, no tables, no trigonometry.
// An overflow or an invalid operation throws (numeric/failure.hpp).
void c2xy(Real lat, Real lon, Real& x, Real& y);

// c2xy for L points at once, each lane with exactly the operations of c2xy, statement by
// statement across the lanes, so that the lanes' chains of dependent operations overlap. A
// failure of any lane throws, and does not tell which lane. c2xy is the single lane.
template <std::size_t L, typename Out = Lanes<L>>
[[gnu::always_inline]] inline void c2xylanes(const Lanes<L>& lat, const Lanes<L>& lon, Out& x,
                                             Out& y) {
  // The central meridian in radians stays unrounded in the coprocessor build.
  const RealExt lon0 = Pi * CentralMeridian / 180;
  // Every statement's result is stored (held, in the standard build: the same values).
  std::array<RealHeld, L> d, d2, d3, p2, p4, xs, ys;
  forlanes<L>([&](std::size_t l) { d[l] = lon[l] - lon0; });
  forlanes<L>([&](std::size_t l) { d2[l] = d[l] * d[l]; });
  forlanes<L>([&](std::size_t l) { d3[l] = d2[l] * d[l]; });
  forlanes<L>([&](std::size_t l) { p2[l] = lat[l] * lat[l]; });
  forlanes<L>([&](std::size_t l) { p4[l] = p2[l] * p2[l]; });

  // y is complete before the first term of x; each partial sum is stored.
  forlanes<L>([&](std::size_t l) { ys[l] = KY1 * lat[l]; });
  forlanes<L>([&](std::size_t l) { ys[l] = KY2 * lat[l] * d2[l] + ys[l]; });
  forlanes<L>([&](std::size_t l) { ys[l] = ys[l] - ipow<3>(lat[l]) * KY3 * d2[l]; });
  forlanes<L>([&](std::size_t l) { ys[l] = ipow<5>(lat[l]) * KY4 * d2[l] + ys[l]; });
  forlanes<L>([&](std::size_t l) { y[l] = ys[l] * MapScale; });

  forlanes<L>([&](std::size_t l) { xs[l] = KX1 * d[l]; });
  forlanes<L>([&](std::size_t l) { xs[l] = xs[l] - KX2 * p2[l] * d[l]; });
  forlanes<L>([&](std::size_t l) { xs[l] = KX3 * p4[l] * d[l] + xs[l]; });
  forlanes<L>([&](std::size_t l) { xs[l] = xs[l] - ipow<6>(lat[l]) * KX4 * d[l]; });
  forlanes<L>([&](std::size_t l) { xs[l] = xs[l] - KX5 * p2[l] * d3[l]; });
  forlanes<L>([&](std::size_t l) { xs[l] = KX6 * p4[l] * d3[l] + xs[l]; });
  forlanes<L>([&](std::size_t l) { x[l] = xs[l] * MapScale; });
}

}  // namespace TX_BUILD
}  // namespace tx
