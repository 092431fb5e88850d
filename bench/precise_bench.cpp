// Cost of the double-precision forward series and of its Newton inverse, per point, over points
// spread across the whole map.
#include <benchmark/benchmark.h>

#include <vector>

#include "projection/precise.hpp"

namespace tx {
namespace {

struct Place {
  double lon, lat;
};

// Every 2.5 degrees of longitude (-140 to 220) and latitude (-90 to 90), 10 585 points with the
// edges, the axes and the poles among them, in order of longitude.
const std::vector<Place>& places() {
  static const std::vector<Place> all = [] {
    std::vector<Place> p;
    for (int i = 0; i <= 144; ++i) {
      for (int j = 0; j <= 72; ++j) p.push_back({-140 + 2.5 * i, -90 + 2.5 * j});
    }
    return p;
  }();
  return all;
}

const std::vector<precise::SheetXY>& sheetpoints() {
  static const std::vector<precise::SheetXY> all = [] {
    std::vector<precise::SheetXY> p;
    for (const Place& q : places()) p.push_back(precise::forward(q.lon, q.lat));
    return p;
  }();
  return all;
}

// The time per point as the counter "per_point" (seconds, shown with an SI prefix).
void perpoint(benchmark::State& state, long points) {
  state.SetItemsProcessed(points);
  state.counters["per_point"] = benchmark::Counter(
      static_cast<double>(points), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PreciseForward(benchmark::State& state) {
  const std::vector<Place>& points = places();
  for (auto _ : state) {
    for (const Place& q : points) benchmark::DoNotOptimize(precise::forward(q.lon, q.lat));
  }
  perpoint(state, state.iterations() * static_cast<long>(points.size()));
}
BENCHMARK(PreciseForward);

// "iterations" is the mean number of Newton iterations per point.
void PreciseInverse(benchmark::State& state) {
  const std::vector<precise::SheetXY>& points = sheetpoints();
  long iterations = 0;
  for (auto _ : state) {
    for (const precise::SheetXY& p : points) {
      const precise::Solve s = precise::inverse(p.x, p.y);
      benchmark::DoNotOptimize(s);
      iterations += s.iterations;
    }
  }
  const long n = state.iterations() * static_cast<long>(points.size());
  perpoint(state, n);
  state.counters["iterations"] = static_cast<double>(iterations) / static_cast<double>(n);
}
BENCHMARK(PreciseInverse);

}  // namespace
}  // namespace tx
