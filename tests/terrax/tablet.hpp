// Synthetic tablets for the tests of terrax fit: control points whose placement on the tablet is
// known, with digitiser noise from a fixed generator.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fitmodel.hpp"
#include "projection/precise.hpp"

namespace tx::cli::test {

constexpr double Degree = 3.141592653589793238462643383279502884 / 180;

// How the sheet lies on a synthetic tablet (see Parameters for the meaning of each).
struct Truth {
  double rotation = 0;              // degrees
  double shrinkx = 0, shrinky = 0;  // fractions
  double shear = 0;                 // degrees
  double u0 = 0, v0 = 0;            // tablet mm where the sheet's origin lies
  bool mirrored = false;
  double unitmm = 1;  // the digitiser's unit
  double warp = 0;    // mm of second-order bending at 300 mm from the sheet's origin
  double noise = 0;   // mm, standard deviation of each tablet coordinate

  // The tablet position (digitiser units, without noise) of a sheet position.
  TabletXY place(SheetPoint s) const {
    const double px = 1 - shrinkx;
    const double ps = (1 - shrinky) * std::sin(shear * Degree);
    const double py = (1 - shrinky) * std::cos(shear * Degree);
    const double a = px * s.x + ps * s.y, b = py * s.y;
    const double c = std::cos(rotation * Degree), d = std::sin(rotation * Degree);
    double u = c * a - d * b, v = d * a + c * b;
    u += warp * s.x * s.y / (300 * 300);
    v += warp * s.x * s.x / (300 * 300);
    if (mirrored) v = -v;
    return {(u + u0) / unitmm, (v + v0) / unitmm};
  }
};

inline SheetPoint sheetof(double lon, double lat) {
  const auto s = tx::precise::forward(lon, lat);
  return {s.x, s.y};
}

// Normal deviates from a fixed generator, the same on every platform (Box-Muller on the
// generator's own output rather than std::normal_distribution, whose algorithm is the library's).
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : g_(seed) {}
  double next() {
    const double a = (static_cast<double>(g_() >> 11) + 0.5) / 9007199254740992.0;
    const double b = static_cast<double>(g_() >> 11) / 9007199254740992.0;
    return std::sqrt(-2 * std::log(a)) * std::cos(2 * 3.141592653589793 * b);
  }

 private:
  std::mt19937_64 g_;
};

// Control points at every 40 degrees of longitude and 30 of latitude (40 points over the whole
// sheet), with the truth's noise; the point at `misread` (an index) is read 4 mm off in u.
inline std::vector<ControlPoint> tablet(const Truth& t, std::uint64_t seed, int misread = -1) {
  Noise noise(seed);
  std::vector<ControlPoint> out;
  long line = 0;
  for (double lon = -100; lon <= 180; lon += 40)
    for (double lat = -60; lat <= 60; lat += 30) {
      TabletXY p = t.place(sheetof(lon, lat));
      p.u += t.noise * noise.next() / t.unitmm;
      p.v += t.noise * noise.next() / t.unitmm;
      if (static_cast<int>(out.size()) == misread) p.u += 4 / t.unitmm;
      out.push_back({p, lon, lat, ++line});
    }
  return out;
}

// The control points as the text a digitiser writes: u v lon lat, 4 decimals of the unit.
inline std::string controltext(const std::vector<ControlPoint>& points) {
  std::string out = "# u v lon lat\n";
  char line[128];
  for (const ControlPoint& c : points) {
    std::snprintf(line, sizeof line, "%.4f %.4f %g %g\n", c.tablet.u, c.tablet.v, c.lon, c.lat);
    out += line;
  }
  return out;
}

}  // namespace tx::cli::test
