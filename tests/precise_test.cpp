// The double-precision forward series and its Newton inverse over the whole map and around it.
#include "projection/precise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"

namespace tx {
namespace {

using precise::SheetXY;
using precise::Solve;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

double distance(SheetXY a, SheetXY b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool offmap(const Solve& s) { return !s.onmap && std::isnan(s.lon) && std::isnan(s.lat); }

// The worst case of a bound over many points, with the point where it occurred.
struct Worst {
  double error = 0;
  double lon = 0, lat = 0;
  void note(double e, double atlon, double atlat) {
    if (e > error) {
      error = e;
      lon = atlon;
      lat = atlat;
    }
  }
  std::string text() const {
    char t[96];
    std::snprintf(t, sizeof t, "%.3g at lon %.2f lat %.2f", error, lon, lat);
    return t;
  }
};

// Every quarter degree of the map, which holds its edges at -140 and 220, both axes (longitude
// 40, latitude 0) and both pole lines, goes forward and back to the same point: the sheet point
// of the result within 1e-9 mm of the given one, the result within 1e-9 degrees of the point
// (on the pole lines too, which are lines), the longitude kept in [-140, 220].
TEST(Precise, RoundTripOverTheWholeMap) {
  Worst mm, deg;
  std::map<int, int> iterations;
  std::string failures;
  for (int i = 0; i <= 1440; ++i) {
    for (int j = 0; j <= 720; ++j) {
      const double lon = -140 + i / 4.0;
      const double lat = -90 + j / 4.0;
      const SheetXY p = precise::forward(lon, lat);
      const Solve s = precise::inverse(p.x, p.y);
      ++iterations[s.iterations];
      const double e = distance(precise::forward(s.lon, s.lat), p);
      const double d = std::fmax(std::fabs(s.lon - lon), std::fabs(s.lat - lat));
      mm.note(e, lon, lat);
      deg.note(d, lon, lat);
      if (!s.onmap || !(e <= 1e-9) || !(d <= 1e-9) || s.lon < -140 || s.lon > 220) {
        char t[128];
        std::snprintf(t, sizeof t, "%.2f %.2f -> %.17g %.17g %d\n", lon, lat, s.lon, s.lat,
                      s.onmap);
        failures += t;
      }
    }
  }
  EXPECT_EQ(failures, "");
  std::string histogram;
  for (const auto& [n, count] : iterations) {
    histogram += std::to_string(n) + ": " + std::to_string(count) + "  ";
  }
  std::printf("worst sheet error %s\nworst degree error %s\niterations %s\n", mm.text().c_str(),
              deg.text().c_str(), histogram.c_str());
  EXPECT_LE(iterations.rbegin()->first, 5);
}

// The area that the map's outline encloses on the sheet (by the shoelace formula over the
// outline taken every 0.01 degree) and the outline's length.
struct Outline {
  double area, length;
};
Outline outlinearea() {
  std::vector<SheetXY> ring;
  for (int i = 0; i < 36000; ++i) ring.push_back(precise::forward(-140 + i / 100.0, -90));
  for (int j = 0; j < 18000; ++j) ring.push_back(precise::forward(220, -90 + j / 100.0));
  for (int i = 36000; i > 0; --i) ring.push_back(precise::forward(-140 + i / 100.0, 90));
  for (int j = 18000; j > 0; --j) ring.push_back(precise::forward(-140, -90 + j / 100.0));
  Outline o{0, 0};
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const SheetXY a = ring[k];
    const SheetXY b = ring[(k + 1) % ring.size()];
    o.area += (a.x * b.y - b.x * a.y) / 2;
    o.length += distance(a, b);
  }
  return o;
}

// The sheet point of every result on a millimetre grid over the box that holds the map is within
// 1e-9 mm of the given point; every other point of the grid is off the map, with no numbers.
TEST(Precise, EveryResultOnTheSheetIsASolution) {
  int on = 0;
  std::string failures;
  for (int i = -353; i <= 353; ++i) {
    for (int j = -256; j <= 256; ++j) {
      const SheetXY p{i + 0.5, j + 0.25};
      const Solve s = precise::inverse(p.x, p.y);
      EXPECT_LE(s.iterations, 16);
      if (!s.onmap) {
        if (!offmap(s)) failures += "numbers off the map\n";
        continue;
      }
      ++on;
      if (!(distance(precise::forward(s.lon, s.lat), p) <= 1e-9)) {
        failures += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
      }
    }
  }
  EXPECT_EQ(failures, "");
  // The grid has one point per mm^2, so the points on the map count its area, to within the
  // cells that the outline crosses.
  const Outline o = outlinearea();
  EXPECT_NEAR(on, o.area, o.length / 10) << o.area;
  std::printf("grid points on the map %d, area %.1f mm^2, outline %.1f mm\n", on, o.area, o.length);
}

// The central meridian and the Equator come back exactly, with no negative zero.
TEST(Precise, AxesComeBackExactly) {
  for (const double y : {-208.357, -208.0, -100.0, -1e-12, 1e-12, 0.5, 150.0, 208.357}) {
    const Solve s = precise::inverse(0, y);
    ASSERT_TRUE(s.onmap) << y;
    EXPECT_EQ(s.lon, 40) << y;
  }
  for (const double x : {-351.58, -200.0, -1e-12, 0.0, 1e-12, 3.0, 351.58}) {
    const Solve s = precise::inverse(x, 0);
    ASSERT_TRUE(s.onmap) << x;
    EXPECT_EQ(s.lat, 0) << x;
    EXPECT_FALSE(std::signbit(s.lat)) << x;
  }
  const Solve origin = precise::inverse(0, 0);
  EXPECT_EQ(origin.lon, 40);
  EXPECT_EQ(origin.lat, 0);
  const SheetXY centre = precise::forward(40, 0);
  EXPECT_EQ(centre.x, 0);
  EXPECT_EQ(centre.y, 0);
}

// The map's outline: the edge meridians at -140 and 220 and the two pole lines, with their
// corners, each sampled with its outward normal on the sheet.
struct Edge {
  SheetXY point, normal;
  double lon, lat;
};

std::vector<Edge> outline() {
  std::vector<Edge> edges;
  // The outward normal from the tangent along the edge, turned away from the map's inside.
  auto add = [&](double lon, double lat, double dlon, double dlat, double inlon, double inlat) {
    const double h = 1e-4;
    const SheetXY a = precise::forward(lon - h * dlon, lat - h * dlat);
    const SheetXY b = precise::forward(lon + h * dlon, lat + h * dlat);
    const SheetXY p = precise::forward(lon, lat);
    const SheetXY in = precise::forward(lon + inlon, lat + inlat);
    double nx = b.y - a.y, ny = a.x - b.x;
    if (nx * (in.x - p.x) + ny * (in.y - p.y) > 0) nx = -nx, ny = -ny;
    const double n = std::hypot(nx, ny);
    edges.push_back({p, {nx / n, ny / n}, lon, lat});
  };
  // Every 5 degrees and next to the corners. The meridians and parallels cross the edges at
  // down to 59 degrees, so the nearest point of the outline is not the one straight along the
  // other family of lines.
  std::vector<double> lats{-89.9, 89.9}, lons{-139.9, 219.9};
  for (double lat = -85; lat <= 85; lat += 5) lats.push_back(lat);
  for (double lon = -135; lon <= 215; lon += 5) lons.push_back(lon);
  for (const double lat : lats) {
    add(-140, lat, 0, 1, 1, 0);
    add(220, lat, 0, 1, -1, 0);
  }
  for (const double lon : lons) {
    add(lon, 90, 1, 0, 0, -1);
    add(lon, -90, 1, 0, 0, 1);
  }
  // The corners, outward along the diagonal of the two edges' normals.
  for (const double lon : {-140.0, 220.0}) {
    for (const double lat : {-90.0, 90.0}) {
      const SheetXY p = precise::forward(lon, lat);
      const SheetXY in =
          precise::forward(lon + (lon < 0 ? 1e-3 : -1e-3), lat + (lat < 0 ? 1e-3 : -1e-3));
      const double n = distance(p, in);
      edges.push_back({p, {(p.x - in.x) / n, (p.y - in.y) / n}, lon, lat});
    }
  }
  return edges;
}

// A point up to 1e-9 mm beyond the outline is on the map, at the nearest point of the outline;
// 1e-6 mm and 1 mm beyond it is off the map.
TEST(Precise, OutlineIsSharp) {
  for (const Edge& e : outline()) {
    for (const double within : {1e-10, 0.95e-9}) {
      const SheetXY near{e.point.x + within * e.normal.x, e.point.y + within * e.normal.y};
      const Solve s = precise::inverse(near.x, near.y);
      ASSERT_TRUE(s.onmap) << e.lon << " " << e.lat << " " << within;
      EXPECT_LE(distance(precise::forward(s.lon, s.lat), near), 1e-9) << e.lon << " " << e.lat;
      EXPECT_NEAR(s.lon, e.lon, 1e-9);
      EXPECT_NEAR(s.lat, e.lat, 1e-9);
    }
    for (const double beyond : {1e-6, 1.0}) {
      const Solve o =
          precise::inverse(e.point.x + beyond * e.normal.x, e.point.y + beyond * e.normal.y);
      EXPECT_TRUE(offmap(o)) << e.lon << " " << e.lat << " " << beyond << " -> " << o.lon << " "
                             << o.lat;
    }
  }
}

// Far from the map, inside the box that holds it (above the pole at the central meridian, in
// the corners beyond the pole lines) and outside it, and for non-finite input.
TEST(Precise, FarAndNonFinitePointsAreOffTheMap) {
  const SheetXY points[] = {{0, 230},   {0, -209}, {340, 250}, {-351.5, 254.5}, {170, -254},
                            {351.6, 0}, {1000, 0}, {0, 300},   {-4e5, 3e5},     {1e300, -1e300},
                            {Inf, 0},   {0, -Inf}, {Nan, 0},   {0, Nan},        {Nan, Nan}};
  for (const SheetXY& p : points) {
    const Solve s = precise::inverse(p.x, p.y);
    EXPECT_TRUE(offmap(s)) << p.x << " " << p.y << " -> " << s.lon << " " << s.lat;
    EXPECT_LE(s.iterations, 16);
  }
}

// The iteration count: no solve at all for what is beyond the box that holds the map (0), one
// step at the origin, where the start is exact, and two for nearly every point of the map, whose
// start comes from a table of the inverse (a start that is off would still converge, to the
// same accuracy, only in more steps).
TEST(Precise, IterationCounts) {
  EXPECT_EQ(precise::inverse(0, 0).iterations, 1);
  for (const SheetXY p : {SheetXY{400, 0}, SheetXY{0, -300}, SheetXY{Nan, 0}, SheetXY{0, Inf}}) {
    EXPECT_EQ(precise::inverse(p.x, p.y).iterations, 0) << p.x << " " << p.y;
  }
  std::map<int, int> counts;
  for (int lon = -140; lon <= 220; lon += 5) {
    for (int lat = -90; lat <= 90; lat += 5) {
      const SheetXY p = precise::forward(lon, lat);
      ++counts[precise::inverse(p.x, p.y).iterations];
    }
  }
  EXPECT_GE(counts.begin()->first, 1);
  EXPECT_LE(counts.rbegin()->first, 3);
  EXPECT_GE(counts[2], 0.9 * 73 * 37);  // the axes take 1, some points near the poles 3
}

// Longitudes are carried into [-140, 220] by whole turns, exactly; -140 and 220 are kept, and
// are the two edges of the sheet. Latitudes beyond the poles and non-finite input give NaN.
TEST(Precise, ForwardDomain) {
  struct Same {
    double lon, as;
  };
  for (const Same c :
       {Same{400, 40}, Same{-500, -140}, Same{580, 220}, Same{-320, 40}, Same{221, -139},
        Same{-141, 219}, Same{360.0 * 1e6 + 12.5, 12.5}, Same{-720, 0}}) {
    for (const double lat : {-90.0, -33.3, 0.0, 61.25, 90.0}) {
      const SheetXY a = precise::forward(c.lon, lat);
      const SheetXY b = precise::forward(c.as, lat);
      EXPECT_EQ(a.x, b.x) << c.lon << " " << lat;
      EXPECT_EQ(a.y, b.y) << c.lon << " " << lat;
    }
  }
  EXPECT_EQ(precise::forward(220, 0).x, -precise::forward(-140, 0).x);
  EXPECT_GT(precise::forward(220, 0).x, 351);
  for (const auto& [lon, lat] : {std::pair{0.0, 90.000001},
                                 {0.0, -91.0},
                                 {Nan, 0.0},
                                 {0.0, Nan},
                                 {Inf, 0.0},
                                 {-Inf, 0.0},
                                 {0.0, Inf}}) {
    const SheetXY p = precise::forward(lon, lat);
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y)) << lon << " " << lat;
  }
}

// The double series agrees with the faithful forward transformation of the build to within the
// rounding of the build's arithmetic, 16 units in the last place of the largest x: 40-bit
// significands in the standard build, doubles evaluated in extended in the coprocessor build.
TEST(Precise, ForwardAgreesWithTheFaithfulSeries) {
  const double bound = 16 * std::ldexp(351.6, CoprocessorBuild ? -53 : -40);
  Worst worst;
  for (int i = -560; i <= 880; i += 3) {
    for (int j = -360; j <= 360; j += 3) {
      Real x, y;
      c2xy(degtorad(realfromint(j) / 4), degtorad(realfromint(i) / 4), x, y);
      const SheetXY p = precise::forward(i / 4.0, j / 4.0);
      const double e = distance(
          p, {static_cast<double>(extendedvalue(x)), static_cast<double>(extendedvalue(y))});
      worst.note(e, i / 4.0, j / 4.0);
    }
  }
  std::printf("worst difference from the faithful series %s\n", worst.text().c_str());
  EXPECT_LE(worst.error, bound) << worst.text();
}

}  // namespace
}  // namespace tx
