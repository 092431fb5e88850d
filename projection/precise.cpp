#include "projection/precise.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "projection/precise_series.hpp"

namespace tx::precise {
namespace {

using series_detail::CentralMeridian;
using series_detail::KX1;
using series_detail::KX2;
using series_detail::KX3;
using series_detail::KX4;
using series_detail::KX5;
using series_detail::KX6;
using series_detail::KY1;
using series_detail::KY2;
using series_detail::KY3;
using series_detail::KY4;
using series_detail::MapScale;
using series_detail::Pi;
using series_detail::Radian;
constexpr double Degree = 180 / Pi;

// The faithful solve's initial guess, radians per millimetre.
constexpr double GuessD = 0.612 * Radian;
constexpr double GuessF = 0.288 * Radian;

// The map in the series' own variables: the longitude difference d in [-DMax, DMax] and the
// latitude f in [-FMax, FMax], radians.
constexpr double DMax = Pi;
constexpr double FMax = Pi / 2;

// The iterates of the solve are held in a slightly larger box, on which the Jacobian's
// determinant is still above 2987 mm^2 per square radian (7034 on the map itself); no iterate of
// a solve for a point of the map comes near its edges (they stay within |d| <= 3.144,
// |f| <= 1.712).
constexpr double DBox = DMax + 0.25;
constexpr double FBox = FMax + 0.25;

// Every point of the map lies within |x| <= 351.5816383 and |y| <= 254.5324811: the corners of
// the Equator and of the pole lines at the edge meridian. Farther points are rejected unsolved.
constexpr double XReach = 351.582;
constexpr double YReach = 254.533;

// The solve ends with the first step shorter than StepTol radians in both variables: Newton's
// method converges quadratically here, an error e before a step leaving at most 3 e^2 (per
// radian) after it, so that step leaves at most 3e-16 rad, the rounding of the series.
constexpr double StepTol = 1e-8;
constexpr int MaxIterations = 16;
constexpr int MaxHalvings = 10;

// A point within OutlineTol mm of the map's image is on the map.
constexpr double OutlineTol = 1e-9;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// The series at (d, f), radians, in the order of the faithful forward transformation.
SheetXY series(double d, double f) noexcept {
  const auto [x, y] = series_detail::series(d, f);
  return {x, y};
}

// The series and its Jacobian at (d, f) for the solve, in the nested form that the Jacobian
// shares: with
//   x = d (A + B d^2),  A = KX1 - KX2 f^2 + KX3 f^4 - KX4 f^6,  B = KX6 f^4 - KX5 f^2,
//   y = f (KY1 + C d^2),  C = KY2 - KY3 f^2 + KY4 f^4,
// (every coefficient times the scale) the entries of the Jacobian are polynomials too. This form
// is half as deep as the faithful order, and agrees with it to a few units in the last place.
struct Local {
  double x, y;            // mm
  double xd, xf, yd, yf;  // mm per radian: d/dd and d/df of x and of y
};

constexpr double A0 = MapScale * KX1, A1 = MapScale * KX2, A2 = MapScale * KX3, A3 = MapScale * KX4;
constexpr double B1 = MapScale * KX5, B2 = MapScale * KX6;
constexpr double C0 = MapScale * KY1, C1 = MapScale * KY2, C2 = MapScale * KY3, C3 = MapScale * KY4;

Local local(double d, double f) noexcept {
  const double d2 = d * d;
  const double p2 = f * f;
  const double a = A0 - p2 * (A1 - p2 * (A2 - A3 * p2));
  const double b = p2 * (B2 * p2 - B1);
  const double af = f * (p2 * (4 * A2 - 6 * A3 * p2) - 2 * A1);  // dA/df
  const double bf = f * (4 * B2 * p2 - 2 * B1);                  // dB/df
  const double c = C1 - p2 * (C2 - C3 * p2);
  const double fcf = C1 - p2 * (3 * C2 - 5 * C3 * p2);  // d(f C)/df
  return {d * (a + b * d2),   f * (C0 + c * d2), a + 3 * b * d2,
          d * (af + bf * d2), 2 * c * (d * f),   C0 + fcf * d2};
}

double sq(double v) noexcept { return v * v; }

// The point of the map nearest to the target, for a solution (d, f) of the series just beyond
// the map: the solution is clamped to the map's edges, then moved along the edge it stands on to
// the foot of the perpendicular from the target (two Gauss-Newton steps, each exact to first
// order in the distance, are ample for the distances that are accepted).
void toedge(double tx, double ty, double& d, double& f) noexcept {
  const bool dfree = std::fabs(d) <= DMax;
  const bool ffree = std::fabs(f) <= FMax;
  d = std::clamp(d, -DMax, DMax);
  f = std::clamp(f, -FMax, FMax);
  if (dfree == ffree) return;  // a corner
  for (int k = 0; k < 2; ++k) {
    const Local j = local(d, f);
    const double rx = tx - j.x;
    const double ry = ty - j.y;
    if (dfree) {
      d = std::clamp(d + (j.xd * rx + j.yd * ry) / (sq(j.xd) + sq(j.yd)), -DMax, DMax);
    } else {
      f = std::clamp(f + (j.xf * rx + j.yf * ry) / (sq(j.xf) + sq(j.yf)), -FMax, FMax);
    }
  }
}

}  // namespace

SheetXY forward(double lon_deg, double lat_deg) noexcept {
  if (!std::isfinite(lon_deg) || !(std::fabs(lat_deg) <= 90)) return {Nan, Nan};
  if (lon_deg < series_detail::West || lon_deg > series_detail::East) {
    // Exact: fmod is, and so is each shift by a full circle within (-360, 360).
    lon_deg = std::fmod(lon_deg, 360);
    if (lon_deg > series_detail::East) lon_deg -= 360;
    if (lon_deg < series_detail::West) lon_deg += 360;
  }
  const auto [x, y] = series_detail::fromdegrees(lon_deg, lat_deg);
  return {x, y};
}

Solve inverse(double x_mm, double y_mm) noexcept {
  if (!(std::fabs(x_mm) <= XReach && std::fabs(y_mm) <= YReach)) return {Nan, Nan, false, 0};

  // The faithful solve's initial guess: 0.612 degrees of longitude and 0.288 of latitude per
  // millimetre.
  double d = std::clamp(x_mm * GuessD, -DBox, DBox);
  double f = std::clamp(y_mm * GuessF, -FBox, FBox);
  Local j = local(d, f);
  double rx = x_mm - j.x;
  double ry = y_mm - j.y;
  double norm2 = sq(rx) + sq(ry);

  int iterations = 0;
  bool converged = false;
  while (iterations < MaxIterations) {
    ++iterations;
    const double inv = 1 / (j.xd * j.yf - j.xf * j.yd);
    const double sd = (rx * j.yf - ry * j.xf) * inv;
    const double sf = (ry * j.xd - rx * j.yd) * inv;
    if (std::fabs(sd) <= StepTol && std::fabs(sf) <= StepTol) {
      // The last step: what it leaves is below the rounding of the series, so the point it
      // reaches needs no evaluation here but the check below.
      d = std::clamp(d + sd, -DBox, DBox);
      f = std::clamp(f + sf, -FBox, FBox);
      converged = true;
      break;
    }

    // Backtracking on |r|^2 along the Newton step, whose slope there is -2 |r|^2. The Jacobian
    // is formed with the series at every point tried, for the next step: on the map the full
    // step is always taken.
    double lambda = 1;
    bool accepted = false;
    for (int h = 0; h <= MaxHalvings && !accepted; ++h, lambda /= 2) {
      const double nd = std::clamp(d + lambda * sd, -DBox, DBox);
      const double nf = std::clamp(f + lambda * sf, -FBox, FBox);
      const Local q = local(nd, nf);
      const double qx = x_mm - q.x;
      const double qy = y_mm - q.y;
      const double qnorm2 = sq(qx) + sq(qy);
      if (qnorm2 <= (1 - 2e-4 * lambda) * norm2) {
        d = nd;
        f = nf;
        j = q;
        rx = qx;
        ry = qy;
        norm2 = qnorm2;
        accepted = true;
      }
    }
    if (!accepted) break;  // no descent: a stationary point of |r| that is no root
  }
  if (!converged) return {Nan, Nan, false, iterations};

  // The check, with the series of forward itself.
  if (std::fabs(d) > DMax || std::fabs(f) > FMax) toedge(x_mm, y_mm, d, f);
  const SheetXY p = series(d, f);
  if (!(sq(x_mm - p.x) + sq(y_mm - p.y) <= OutlineTol * OutlineTol)) {
    return {Nan, Nan, false, iterations};
  }

  // + 0.0 keeps no negative zero on the axes.
  const double lon = std::clamp(d * Degree + CentralMeridian, -140.0, 220.0);
  const double lat = std::clamp(f * Degree + 0.0, -90.0, 90.0);
  return {lon, lat, true, iterations};
}

}  // namespace tx::precise
