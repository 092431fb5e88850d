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

#include "numeric/real.hpp"

namespace tx {
inline namespace TX_BUILD {

// v^n by repeated multiplication ((1 * v) * v) ..., n >= 1. In the coprocessor build the result
// stays in extended precision: the one function result of the system that is not rounded.
inline RealExt ipow(Real v, unsigned n) {
  RealExt p = 1;
  for (unsigned k = 0; k < n; ++k) p = p * v;
  return p;
}

// Latitude and longitude in radians (the longitude absolute, east positive) to x and y in sheet
// millimetres (x from the central meridian, east positive; y from the Equator, north positive).
// Pure straight-line arithmetic: no allocation, no tables, no trigonometry.
// An overflow or an invalid operation throws (numeric/failure.hpp).
void c2xy(Real lat, Real lon, Real& x, Real& y);

}  // namespace TX_BUILD
}  // namespace tx
