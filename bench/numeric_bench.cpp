#include <benchmark/benchmark.h>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"

namespace tx {
namespace {

// Operands that change every iteration, so that nothing is folded away.
template <typename Op>
void realop(benchmark::State& state, Op op) {
  Real48 a = Real48::narrow(1.2345678901L);
  const Real48 b = Real48::narrow(0.987654321L);
  for (auto _ : state) {
    Real48 r = op(a, b);
    benchmark::DoNotOptimize(r);
    a = Real48::frombytes(r.bytes());
    if (a.exponent() > 200 || a.exponent() < 60) a = Real48::narrow(1.2345678901L);
  }
}

void Real48Add(benchmark::State& s) { realop(s, [](Real48 a, Real48 b) { return a + b; }); }
void Real48Sub(benchmark::State& s) { realop(s, [](Real48 a, Real48 b) { return a - b; }); }
void Real48Mul(benchmark::State& s) { realop(s, [](Real48 a, Real48 b) { return a * b; }); }
void Real48Div(benchmark::State& s) { realop(s, [](Real48 a, Real48 b) { return a / b; }); }
void Real48Sqrt(benchmark::State& s) { realop(s, [](Real48 a, Real48) { return sqrt(a); }); }
void Real48Less(benchmark::State& s) {
  realop(s, [](Real48 a, Real48 b) { return a < b ? a * b : a; });
}
BENCHMARK(Real48Add);
BENCHMARK(Real48Sub);
BENCHMARK(Real48Mul);
BENCHMARK(Real48Div);
BENCHMARK(Real48Sqrt);
BENCHMARK(Real48Less);

void Forward(benchmark::State& state) {
  Real lat = degtorad(45);
  Real lon = degtorad(130);
  for (auto _ : state) {
    Real x, y;
    benchmark::DoNotOptimize(lat);
    benchmark::DoNotOptimize(lon);
    c2xy(lat, lon, x, y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(Forward);

}  // namespace
}  // namespace tx
