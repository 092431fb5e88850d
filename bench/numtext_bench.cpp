// Costs of the text forms of the build (a Real written with 8.2, a number read) and of the text
// files' read and write paths on files of a million points.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/numberinput.hpp"
#include "console/textfile.hpp"
#include "numeric/numtext.hpp"

namespace tx {
namespace {

constexpr std::size_t Count = 1024;  // a power of two

// Sheet coordinates and degrees as the conversions write them: a few hundred, two decimals.
const std::array<Real, Count>& values() {
  static const std::array<Real, Count> v = [] {
    std::array<Real, Count> a{};
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < Count; ++i) {
      seed = seed * 1103515245u + 12345u;
      a[i] = realfromint(static_cast<std::int32_t>(seed >> 8) % 80000 - 40000) / 113;
    }
    return a;
  }();
  return v;
}

const std::vector<std::string>& tokens() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> s;
    for (const Real v : values()) s.push_back(realtext(v, 0, 3));
    return s;
  }();
  return t;
}

void BM_RealText82(benchmark::State& state) {
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(realtext(v[i++ & (Count - 1)], 8, 2));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealText82);

void BM_RealChars82(benchmark::State& state) {
  const auto& v = values();
  char out[RealCharsCapacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(realchars(out, v[i++ & (Count - 1)], 2));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealChars82);

struct ViewSource {
  std::string_view text;
  std::size_t at = 0;
  int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
  void next() { ++at; }
};

void BM_ReadNumber(benchmark::State& state) {
  const auto& t = tokens();
  std::size_t i = 0;
  for (auto _ : state) {
    ViewSource in{t[i++ & (Count - 1)]};
    const Real r = readnumber(in);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadNumber);

// Tokens beyond the quick conversion: 25 digits, the file reader's 64 characters filled with
// digits at the far ends of each build's exponents (the standard build's 39), and a token the
// approximation cannot decide. None should cost much more than an ordinary number.
void BM_ReadNumberLong(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    ViewSource in{text};
    const RealExt r = readnumber(in);  // beyond the double range in the coprocessor build
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ReadNumberLong, 25digits, std::string("123.4567890123456789012345"));
BENCHMARK_CAPTURE(BM_ReadNumberLong, 64chars,
                  std::string(CoprocessorBuild ? "1.23456789012345678901234567890123456789012345678"
                                                 "901234567e-4900"
                                               : "1.2345678901234567890123456789012345678e-35"));
BENCHMARK_CAPTURE(BM_ReadNumberLong, 64charsup,
                  std::string(CoprocessorBuild ? "9.87654321098765432109876543210987654321098765432"
                                                 "109876543e+4900"
                                               : "1.6543210987654321098765432109876543210e+37"));
// A hair from a halfway point between two neighbours: decided by the exact comparison.
BENCHMARK_CAPTURE(BM_ReadNumberLong, halfway,
                  std::string(CoprocessorBuild ? "2.85463672010292660532352567363288488389281724"
                                                 "243808430831e-4888"
                                               : "7.1646767858192234557812345226693171961e-19"));

constexpr int Points = 1000000;

std::string benchfile() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/numtext_bench_" +
         std::to_string(::getpid()) + ".xy";
}

// A million point lines "x y" with 8.2 fields and CR LF, as an X/Y file or an ASCII data file.
void writepoints(const std::string& name) {
  const auto& v = values();
  TextFile out;
  out.create(name);
  for (int i = 0; i < Points; ++i) {
    out.writereal(v[static_cast<std::size_t>(i) & (Count - 1)], 8, 2);
    out.writereal(v[static_cast<std::size_t>(i + 7) & (Count - 1)], 8, 2);
    out.writeln();
  }
  out.close();
}

void BM_TextFileWrite(benchmark::State& state) {
  const std::string name = benchfile();
  for (auto _ : state) writepoints(name);
  ::unlink(name.c_str());
  state.SetItemsProcessed(state.iterations() * Points);
  state.SetBytesProcessed(state.iterations() * Points * 18);
}
BENCHMARK(BM_TextFileWrite)->Unit(benchmark::kMillisecond);

// The X/Y reader's pattern: x, the end test, y, the rest of the line.
void BM_TextFileRead(benchmark::State& state) {
  const std::string name = benchfile();
  writepoints(name);
  for (auto _ : state) {
    TextFile in;
    in.openread(name);
    Real sum = 0;
    while (!in.eof()) {
      const Real x = in.readreal();
      if (in.eof()) break;
      const Real y = in.readreal();
      in.readln();
      sum = x + y;
    }
    benchmark::DoNotOptimize(sum);
    in.close();
  }
  ::unlink(name.c_str());
  state.SetItemsProcessed(state.iterations() * Points);
  state.SetBytesProcessed(state.iterations() * Points * 18);
}
BENCHMARK(BM_TextFileRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tx
