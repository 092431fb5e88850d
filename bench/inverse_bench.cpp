// Cost of the inverse transformation of the build, per point, over points spread across the map.
#include <benchmark/benchmark.h>

#include <vector>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/inverse.hpp"

namespace tx {
namespace {

struct MapPoint {
  Real x, y;
};

// The map positions of every 10 degrees of longitude (-140 to 220) and latitude (-90 to 90),
// taken round-robin: 703 points of every quadrant, the origin and the map's edges included.
const std::vector<MapPoint>& mappoints() {
  static const std::vector<MapPoint> points = [] {
    std::vector<MapPoint> p;
    for (int lon = -140; lon <= 220; lon += 10) {
      for (int lat = -90; lat <= 90; lat += 10) {
        MapPoint m;
        c2xy(degtorad(lat), degtorad(lon), m.x, m.y);
        p.push_back(m);
      }
    }
    return p;
  }();
  return points;
}

// ns per point; "iterations" and "series" are the mean Newton iterations and evaluations of the
// forward series per point.
void Xy2cPerPoint(benchmark::State& state) {
  const std::vector<MapPoint>& points = mappoints();
  std::size_t i = 0;
  long iterations = 0;
  long evaluations = 0;
  for (auto _ : state) {
    Real lat, lon;
    SolveWork work;
    benchmark::DoNotOptimize(xy2c(points[i].x, points[i].y, lat, lon, work));
    benchmark::DoNotOptimize(lat);
    benchmark::DoNotOptimize(lon);
    iterations += work.iterations;
    evaluations += work.evaluations;
    if (++i == points.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["iterations"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kAvgIterations);
  state.counters["series"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Xy2cPerPoint);

// The forward series alone, for comparison: the inverse costs about "series" times this.
void C2xyPerPoint(benchmark::State& state) {
  const std::vector<MapPoint>& points = mappoints();
  std::size_t i = 0;
  for (auto _ : state) {
    Real x, y;
    c2xy(degtorad(points[i].y), degtorad(points[i].x), x, y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    if (++i == points.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(C2xyPerPoint);

}  // namespace
}  // namespace tx
