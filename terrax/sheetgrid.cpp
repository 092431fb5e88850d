#include "sheetgrid.hpp"

#include <cmath>
#include <terrax/projection.hpp>

namespace tx::plot {

namespace {

// Adds the points of the curve c after c(t0) up to c(t1), halving each piece until its middle is
// within the tolerance of the chord. The pieces start at most a degree long, so that no wiggle of
// the series between two samples is missed; 12 halvings (a quarter of a second of arc) end any
// piece, which the series never needs.
template <typename Curve>
void sample(const Curve& c, double t0, Point p0, double t1, Point p1, int depth,
            std::vector<Point>& out) {
  const double tm = 0.5 * (t0 + t1);
  const Point pm = c(tm);
  const double dx = pm.x - 0.5 * (p0.x + p1.x), dy = pm.y - 0.5 * (p0.y + p1.y);
  if (depth < 12 && dx * dx + dy * dy > CurveTolerance * CurveTolerance) {
    sample(c, t0, p0, tm, pm, depth + 1, out);
    sample(c, tm, pm, t1, p1, depth + 1, out);
    return;
  }
  out.push_back(p1);
}

template <typename Curve>
std::vector<Point> curve(const Curve& c, double t0, double t1) {
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(t1 - t0))));
  std::vector<Point> out;
  Point p = c(t0);
  out.push_back(p);
  for (int k = 1; k <= pieces; ++k) {
    const double ta = t0 + (t1 - t0) * (k - 1) / pieces;
    const double tb = k == pieces ? t1 : t0 + (t1 - t0) * k / pieces;
    const Point q = c(tb);
    sample(c, ta, p, tb, q, 0, out);
    p = q;
  }
  return out;
}

}  // namespace

Point sheetpoint(double lon, double lat) noexcept {
  const auto p = terrax::forward(terrax::Arithmetic::precise, {lon, lat}).sheet;
  return {p.x, p.y};
}

std::vector<Point> meridian(double lon, double lat0, double lat1) {
  return curve([lon](double lat) { return sheetpoint(lon, lat); }, lat0, lat1);
}

std::vector<Point> parallel(double lat, double lon0, double lon1) {
  return curve([lat](double lon) { return sheetpoint(lon, lat); }, lon0, lon1);
}

std::vector<Point> outline() {
  std::vector<Point> ring = meridian(WestEdge, -90, 90);
  for (const auto& part : {parallel(90, WestEdge, EastEdge), meridian(EastEdge, 90, -90),
                           parallel(-90, EastEdge, WestEdge)})
    ring.insert(ring.end(), part.begin() + 1, part.end());
  return ring;
}

Box extent(const std::vector<Point>& ring) {
  Box b{ring.front().x, ring.front().y, ring.front().x, ring.front().y};
  for (const Point& p : ring) {
    b.xmin = std::min(b.xmin, p.x);
    b.xmax = std::max(b.xmax, p.x);
    b.ymin = std::min(b.ymin, p.y);
    b.ymax = std::max(b.ymax, p.y);
  }
  return b;
}

namespace {

// Multiples of step from `centre` strictly inside (centre - half, centre + half). A value within
// a millionth of a step of the edge counts as the edge.
std::vector<double> multiples(double centre, double half, double step) {
  std::vector<double> values;
  const auto n = static_cast<long>(std::floor(half / step * (1 + 1e-12)));
  for (long k = -n; k <= n; ++k) {
    const double offset = static_cast<double>(k) * step;
    if (std::abs(std::abs(offset) - half) < 1e-6 * step) continue;
    values.push_back(centre + offset);
  }
  return values;
}

}  // namespace

std::vector<double> meridianvalues(double step) { return multiples(CentralMeridian, 180, step); }

std::vector<double> parallelvalues(double step) { return multiples(0, 90, step); }

}  // namespace tx::plot
