/*
 * Projects one point through the lane series.
 */
#include "projection/forward.hpp"

namespace tx {
inline namespace TX_BUILD {

// A throw in the series leaves x and y unchanged.
void c2xy(Real lat, Real lon, Real& x, Real& y) {
  Lanes<1> xs, ys;
  c2xylanes<1>({lat}, {lon}, xs, ys);
  x = xs[0];
  y = ys[0];
}

}  // namespace TX_BUILD
}  // namespace tx
