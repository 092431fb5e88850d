// The Orvanta projection in plain IEEE double: the forward series and its inverse to the
// accuracy of double.
//
// The map is longitude -140 to 220 degrees (140 deg W, the meridian opposite the central one,
// bounds it on both sides) and latitude -90 to 90. In radians, with d the longitude less the
// central meridian (40 deg E) and f the latitude, it is the rectangle |d| <= pi, |f| <= pi/2, and
// the series is
//   x = s (KX1 d - KX2 f^2 d + KX3 f^4 d - KX4 f^6 d - KX5 f^2 d^3 + KX6 f^4 d^3),
//   y = s (KY1 f + KY2 f d^2 - KY3 f^3 d^2 + KY4 f^5 d^2),          s = 1 / 48 000 000,
// in millimetres on the sheet (see projection/constants.hpp).
//
// The series is one-to-one on the map, and its Jacobian never vanishes there: dx/dd >= 48.2,
// dy/df >= 132.6 mm per radian and the determinant >= 7034 mm^2 per square radian (its least
// value, at the poles on the central meridian), so the series is a local diffeomorphism;
// it maps the outline of the map one-to-one onto a simple closed curve (x grows with d along
// each parallel, y with f along each meridian, and the four edges meet only at the corners), so
// by the degree argument it is a diffeomorphism of the map onto the region that curve bounds.
// Each pole is a line (x grows with d along it), so the longitude is defined everywhere on the
// map, the poles included.
//
// All calls are pure functions of their arguments: no state, no allocation, no errno, safe from
// any number of threads at once.
#pragma once

#include <array>

namespace tx::precise {

// Sheet millimetres: x east of the central meridian, y north of the Equator.
struct SheetXY {
  double x, y;
};

// The result of an inverse: longitude and latitude in degrees, whether (x, y) is a point of the
// map, and the number of Newton iterations taken.
struct Solve {
  double lon, lat;
  bool onmap;
  int iterations;
};

// Degrees to sheet millimetres.
//
// lon_deg: any finite longitude, east positive, carried exactly into [-140, 220] by whole turns
// (400 is 40, -500 is -140); -140 and 220 themselves are kept, and map to the western and the
// eastern edge of the sheet. lat_deg: [-90, 90]. Outside these (a latitude beyond a pole, a NaN
// or an infinity) both results are NaN.
//
// Method: the series in the same order of steps as the faithful forward transformation, every
// step rounded to double, with the constants as the doubles nearest to their decimals. Degrees
// become radians by one multiplication by pi / 180, the central meridian too, so a longitude of
// 40 gives x = 0 exactly. Accuracy: within 1.9e-13 mm of the same series evaluated with 80-bit
// extended intermediates, over the whole map. Cost: 30 multiplications and 10 additions, about
// 6 ns per point on a 3 GHz x86-64 core (AMD EPYC, two multiply pipes: 5 ns is its floor).
SheetXY forward(double lon_deg, double lat_deg) noexcept;

// Sheet millimetres to degrees.
//
// Returns onmap = true, with the longitude in [-140, 220] and the latitude in [-90, 90], for
// every point of the map and for every point within 1e-9 mm of its outline (then the longitude
// and latitude of the nearest point of the outline). Every other point, a NaN or an infinity
// included, gives onmap = false and NaN for both: never a number that is no solution. A point
// on the central meridian (x = 0) gives exactly 40, one on the Equator (y = 0) exactly 0.
//
// Method: Newton's method on the series in (d, f) with its analytic Jacobian (a polynomial too),
// the 2 x 2 system solved by Cramer's rule. It starts from a table of the inverse: its values at
// the nodes of a 6 x 3 mm grid over a quadrant of the sheet, computed when the library is
// compiled, interpolated bilinearly (within 3.5e-4 rad of the solution over the map), so that
// two steps reach the accuracy of double. Safeguards: a step is halved (at most 10 times) until
// |r|^2, r the residual in mm, falls by the Armijo condition, and every iterate is held in the
// box |d| <= pi + 0.25, |f| <= pi/2 + 0.25, on which the Jacobian's determinant stays positive;
// a step that finds no descent ends the solve off the map. The solve stops with the first full
// step shorter than 1e-8 rad in both variables, applied without a further evaluation (the error
// it leaves is below 3e-16 rad), or off the map after 16 iterations. The solution is then
// checked with the series of forward: one just beyond the map's edges is first moved to the
// nearest point of the outline, and unless the series there is within 1e-9 mm of (x, y) the
// point is off the map. Points outside the box |x| <= 351.582, |y| <= 254.533 mm, which holds
// the map, are off it without a solve (iterations = 0).
//
// Accuracy, measured over the whole map (every 0.25 degree, with both axes, the pole lines and
// the edge meridians: 1 038 961 points): forward(inverse(x, y)) within 1.8e-13 mm of (x, y),
// inverse(forward(lon, lat)) within 1.5e-13 degrees of the point. On the map no step is ever
// halved, and a solve takes 1 to 3 iterations, 2.006 on average (2 for 99.0 %); beyond the map
// it ends within 4. Cost: about 58 ns per point on a 3 GHz x86-64 core (AMD EPYC).
Solve inverse(double x_mm, double y_mm) noexcept;

// The inverse of four points at once, each result the same bits as inverse() gives for it: the
// four solves run side by side, in two pairs of SSE2 lanes, so that their chains of dependent
// operations overlap. About 37 ns per point on the map.
std::array<Solve, 4> inverse(const std::array<SheetXY, 4>& points) noexcept;

}  // namespace tx::precise
