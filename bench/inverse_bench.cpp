// Cost of the inverse transformation of the build, per point, over points spread across the map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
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

// 100,000 map points spread over the sheet (longitude -180 to 180, latitude -89.9 to 89.9, from a
// fixed sequence), held as the point buffers hold them.
struct PointRun {
  std::vector<Real48> x, y;
};
const PointRun& sheetpoints() {
  static const PointRun run = [] {
    PointRun r;
    std::uint64_t state = 20261222;
    const auto next = [&state](std::uint64_t range) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      return static_cast<std::int32_t>((state >> 33) % range);
    };
    for (int k = 0; k < 100000; ++k) {  // degrees to four decimals
      const Real lon = realfromint(next(3600001) - 1800000) / realfromint(10000);
      const Real lat = realfromint(next(1798001) - 899000) / realfromint(10000);
      Real x, y;
      c2xy(degtorad(lat), degtorad(lon), x, y);
      r.x.push_back(toreal48(x));
      r.y.push_back(toreal48(y));
    }
    return r;
  }();
  return run;
}

// ns per point of xy2cpoints over those points in runs of 1000, as the conversion solves a
// segment: the solves side by side of the build.
void Xy2cPointsPerPoint(benchmark::State& state) {
  const PointRun& run = sheetpoints();
  constexpr std::size_t RunLength = 1000;
  std::vector<Real> lat(RunLength), lon(RunLength);
  std::size_t from = 0;
  for (auto _ : state) {
    const std::size_t to = std::min(from + RunLength, run.x.size());
    for (std::size_t k = from; k < to;) {  // a point left unsolved is solved alone
      const std::size_t n = to - k;
      k += xy2cpoints(std::span(run.x).subspan(k, n), std::span(run.y).subspan(k, n),
                      std::span(lat).first(n), std::span(lon).first(n));
      if (k < to) {
        benchmark::DoNotOptimize(xy2c(fromreal48(run.x[k]), fromreal48(run.y[k]), lat[0], lon[0]));
        ++k;
      }
    }
    benchmark::ClobberMemory();
    from = to == run.x.size() ? 0 : to;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(RunLength));
}
BENCHMARK(Xy2cPointsPerPoint)->Unit(benchmark::kMicrosecond);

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
