#include "projection/forward.hpp"

#include "projection/constants.hpp"

namespace tx {
inline namespace TX_BUILD {

void c2xy(Real lat, Real lon, Real& x, Real& y) {
  // The central meridian in radians stays unrounded in the coprocessor build.
  const RealExt lon0 = Pi * CentralMeridian / 180;
  const Real d = lon - lon0;
  const Real d2 = d * d;
  const Real d3 = d2 * d;
  const Real p2 = lat * lat;
  const Real p4 = p2 * p2;

  // y is complete before the first term of x; each partial sum is stored.
  y = KY1 * lat;
  y = KY2 * lat * d2 + y;
  y = y - ipow(lat, 3) * KY3 * d2;
  y = ipow(lat, 5) * KY4 * d2 + y;
  y = y * MapScale;

  x = KX1 * d;
  x = x - KX2 * p2 * d;
  x = KX3 * p4 * d + x;
  x = x - ipow(lat, 6) * KX4 * d;
  x = x - KX5 * p2 * d3;
  x = KX6 * p4 * d3 + x;
  x = x * MapScale;
}

}  // namespace TX_BUILD
}  // namespace tx
