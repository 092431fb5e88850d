// The library's calls, per point: forward and inverse in each arithmetic over the map's points
// of every 10 degrees (the programs' own c2xy and xy2c are measured the same way by
// inverse_bench.cpp), the array calls on 1 and on 8 threads, the text forms and the file
// conversion of the example map.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "terrax/terrax.hpp"

namespace {

using terrax::Arithmetic;

constexpr Arithmetic Arithmetics[] = {Arithmetic::precise, Arithmetic::x87, Arithmetic::real48};

// Both loops include their end values, so a step that divides 360 and 180 keeps the far edges: 10
// gives 37 * 19 = 703 points, 1 gives 361 * 181 = 65,341. The step must be positive, or the loops
// do not end.
std::vector<terrax::Geographic> grid(int step) {
  std::vector<terrax::Geographic> points;
  for (int lon = -140; lon <= 220; lon += step) {
    // Geographic is filled by position here, longitude first and latitude second.
    for (int lat = -90; lat <= 90; lat += step) points.push_back({double(lon), double(lat)});
  }
  return points;
}

// The sheet positions of the grid in the arithmetic's own forward.
std::vector<terrax::Sheet> sheetpoints(Arithmetic a, int step) {
  std::vector<terrax::Sheet> points;
  for (const terrax::Geographic& g : grid(step)) points.push_back(terrax::forward(a, g).sheet);
  return points;
}

void Forward(benchmark::State& state) {
  // The benchmark argument is cast straight to Arithmetic, so the values 0 to 2 registered below
  // must stay valid enumerators. The label set at the end names the one that ran.
  const auto a = static_cast<Arithmetic>(state.range(0));
  const std::vector<terrax::Geographic> points = grid(10);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrax::forward(a, points[i]));
    // One point is solved per iteration. The index wraps by comparison because 703 is not a power
    // of two, so a mask would not do.
    if (++i == points.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(terrax::name(a)));
}
BENCHMARK(Forward)->DenseRange(0, 2);

void Inverse(benchmark::State& state) {
  const auto a = static_cast<Arithmetic>(state.range(0));
  // The sheet positions are computed before the loop, so the cost of the forward transform stays
  // out of the measured time.
  const std::vector<terrax::Sheet> points = sheetpoints(a, 10);
  std::size_t i = 0;
  long iterations = 0;
  for (auto _ : state) {
    const terrax::InverseResult r = terrax::inverse(a, points[i]);
    benchmark::DoNotOptimize(r);
    iterations += r.iterations;
    if (++i == points.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  // kAvgIterations divides the sum by the benchmark's own iterations. Each of those solves one
  // point, so the counter is the mean per point.
  state.counters["iterations"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(terrax::name(a)));
}
BENCHMARK(Inverse)->DenseRange(0, 2);

// Arrays of the map's points of every degree (65 341 points) on a pool of 1 or 8 threads.
void InverseArray(benchmark::State& state) {
  const auto a = static_cast<Arithmetic>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  const std::vector<terrax::Sheet> points = sheetpoints(a, 1);
  // The results array already has one slot per point and is reused on each pass; like the pool
  // below, it is built outside the timed loop.
  std::vector<terrax::InverseResult> out(points.size());
  terrax::Pool pool(threads);
  for (auto _ : state) {
    terrax::inverse(a, points, out, pool);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()));
  state.SetLabel(std::string(terrax::name(a)));
}
// The product of the arguments gives 3 * 2 = 6 runs. Real time is what counts here, since the CPU
// time of the benchmark's own thread would leave out work done on the pool's threads.
BENCHMARK(InverseArray)
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->ArgNames({"arithmetic", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void ForwardArray(benchmark::State& state) {
  const auto a = static_cast<Arithmetic>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  std::vector<terrax::Geographic> points;
  // Eight copies of the one-degree grid make 8 * 65,341 = 522,728 points per call.
  for (int k = 0; k < 8; ++k) {
    for (const terrax::Geographic& g : grid(1)) points.push_back(g);
  }
  std::vector<terrax::ForwardResult> out(points.size());
  terrax::Pool pool(threads);
  for (auto _ : state) {
    terrax::forward(a, points, out, pool);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size()));
  state.SetLabel(std::string(terrax::name(a)));
}
BENCHMARK(ForwardArray)
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->ArgNames({"arithmetic", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void Format82(benchmark::State& state) {
  const auto a = static_cast<Arithmetic>(state.range(0));
  double v = -123.456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrax::format(a, v, 8, 2));
    // The value moves at each call, so the digits to be written change. From -123.456789 it takes
    // about 123,457 steps to pass zero, after which the texts have no minus sign.
    v += 0.001;
  }
  state.SetLabel(std::string(terrax::name(a)));
}
BENCHMARK(Format82)->DenseRange(0, 2);

void Parse(benchmark::State& state) {
  const auto a = static_cast<Arithmetic>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(terrax::parse(a, "-123.456789"));
  state.SetLabel(std::string(terrax::name(a)));
}
BENCHMARK(Parse)->DenseRange(0, 2);

// The example map's X/Y file into an ATLAS data file in memory, on 1 or 8 threads.
void ConvertExample(benchmark::State& state) {
  const auto a = static_cast<Arithmetic>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  std::ifstream file(TERRAX_SOURCE_DIR "/data/land110m.xy", std::ios::binary);
  // The braces matter: with parentheses this line would declare a function instead of reading the
  // file into a string. Reading it here keeps disk access out of the timing.
  const std::string xy{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  terrax::Pool pool(threads);
  for (auto _ : state) {
    // Both streams must be new on each pass, because a used input would stand at its end and the
    // output would keep growing. Copying the text into the input stream is therefore part of the
    // measured time.
    std::istringstream in(xy);
    std::ostringstream out;
    benchmark::DoNotOptimize(terrax::convert(a, in, "land110m.xy", out, "land110m.DAT",
                                             terrax::DataFormat::atlas, pool));
  }
  state.SetLabel(std::string(terrax::name(a)));
}
BENCHMARK(ConvertExample)
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->ArgNames({"arithmetic", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
