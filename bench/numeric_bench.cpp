// Costs of the arithmetic of both builds: each Real48 operation and conversion, and the forward
// series of the build.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"

namespace tx {
namespace {

constexpr std::size_t Count = 1024;  // operands in flight, a power of two

// Operands of every sign and of exponents that keep every result in range.
struct Operands {
  std::array<Real48, Count> a{}, b{};
  std::array<long double, Count> wide{};
  std::array<std::int32_t, Count> ints{};
  Operands() {
    // The generator below is a xorshift, which would return zero for ever from a zero seed. The
    // fixed seed gives the same operands on every run.
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    auto next = [&seed] {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return seed;
    };
    for (std::size_t i = 0; i < Count; ++i) {
      // Builds a Real48 from its bit fields. The exponent field runs from 129 - spread to 128 +
      // spread, so pick(30) gives 99 to 158 and pick(2) gives 127 to 130.
      const auto pick = [&](int spread) {
        const std::uint64_t r = next();
        const auto e =
            static_cast<std::uint64_t>(129 - spread + static_cast<int>(r % (2 * spread)));
        return Real48::fromword(e | ((r >> 8) & Real48::FractionField) |
                                ((r >> 20) & Real48::SignBit));
      };
      a[i] = pick(30);
      // Each fourth b is a less a small number. Where a is large the two nearly agree, and a - b
      // loses its leading bits. This needs a[i] to be set first.
      b[i] = (i % 4 == 0) ? Real48(a[i] - pick(2)) : pick(30);  // some near-cancellations
      // The factor grows from exactly 1 at i = 0 to about 1 + 2^-35 at i = 1023, in steps finer
      // than a Real48 fraction, so that narrow has low bits to round away.
      wide[i] = a[i].widen() * (1.0L + 0x1p-45L * static_cast<long double>(i));
      ints[i] = static_cast<std::int32_t>(next());
    }
  }
};
// Built once, at the first call, and then shared read-only by the benchmarks that use it.
const Operands& operands() {
  static const Operands o;
  return o;
}

// The operation is a template parameter, so the compiler can inline it into the loop. The result
// is held as auto because the comparisons give a bool and the others a number.
template <typename Op>
void binary(benchmark::State& state, Op op) {
  const Operands& o = operands();
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = op(o.a[i], o.b[i]);
    benchmark::DoNotOptimize(r);
    // The mask takes 1023 back to 0 without a branch, which works only while Count is a power of
    // two.
    i = (i + 1) & (Count - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void Real48Add(benchmark::State& s) {
  binary(s, [](Real48 a, Real48 b) { return a + b; });
}
void Real48Sub(benchmark::State& s) {
  binary(s, [](Real48 a, Real48 b) { return a - b; });
}
void Real48Mul(benchmark::State& s) {
  binary(s, [](Real48 a, Real48 b) { return a * b; });
}
void Real48Div(benchmark::State& s) {
  binary(s, [](Real48 a, Real48 b) { return a / b; });
}
void Real48Sqrt(benchmark::State& s) {
  // abs keeps the argument of sqrt from being negative, and its cost is counted with the root. The
  // second operand is ignored.
  binary(s, [](Real48 a, Real48) { return sqrt(abs(a)); });
}
void Real48Less(benchmark::State& s) {
  binary(s, [](Real48 a, Real48 b) { return a < b; });
}
void Real48Equal(benchmark::State& s) {
  binary(s, [](Real48 a, Real48 b) { return a == b; });
}
void Real48Negate(benchmark::State& s) {
  binary(s, [](Real48 a, Real48) { return -a; });
}
BENCHMARK(Real48Add);
BENCHMARK(Real48Sub);
BENCHMARK(Real48Mul);
BENCHMARK(Real48Div);
BENCHMARK(Real48Sqrt);
BENCHMARK(Real48Less);
BENCHMARK(Real48Equal);
BENCHMARK(Real48Negate);

// The same over one operand array: the integers, the Real48 values or their extended forms.
template <typename Op>
void unary(benchmark::State& state, Op op) {
  // Here op receives the index, not a value, and picks its own array.
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = op(i);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (Count - 1);
  }
}

void Real48FromInt(benchmark::State& s) {
  // The capture binds the operands once, before the loop, so the call to operands() is not timed.
  unary(s, [&o = operands()](std::size_t i) { return Real48(o.ints[i]); });
}
void Real48Widen(benchmark::State& s) {
  unary(s, [&o = operands()](std::size_t i) { return o.a[i].widen(); });
}
void Real48Narrow(benchmark::State& s) {
  unary(s, [&o = operands()](std::size_t i) { return Real48::narrow(o.wide[i]); });
}
BENCHMARK(Real48FromInt);
BENCHMARK(Real48Widen);
BENCHMARK(Real48Narrow);

// The forward series of this build over points spread across the map.
void Forward(benchmark::State& state) {
  std::array<Real, 64> lat{}, lon{};
  for (int k = 0; k < 64; ++k) {
    lat[static_cast<std::size_t>(k)] = degtorad(k * 3 - 90);
    lon[static_cast<std::size_t>(k)] = degtorad(k * 11 - 140);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    Real x, y;
    c2xy(lat[i], lon[i], x, y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    // 63 is the array size less one; the mask must change with the size, which has to stay a power
    // of two.
    i = (i + 1) & 63;
  }
}
BENCHMARK(Forward);

}  // namespace
}  // namespace tx
