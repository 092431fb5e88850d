// The file conversion of an X/Y file of 1,000,000 points spread over the map.
//
//   ConvertFile/ascii, ConvertFile/atlas   the whole conversion as the program runs it: reading,
//                                          xy2c for every point, the progress line on the screen
//                                          and writing
//   ReadWrite/ascii, ReadWrite/atlas       the same file read and written without xy2c
//   CutTokens                              the program's thread's part of the reading when the
//                                          threads convert the numbers: the text cut into tokens
//   InverseOnly                            xy2c alone on the same points, from memory
//   ProgressLine                           the screen alone: what the conversion writes there
//
// Each reports points per second and nanoseconds per point; the share of a run spent outside
// xy2c is 1 - InverseOnly / ConvertFile. The file is made once per run in the temporary
// directory: random longitudes and latitudes (-180 to 180, -80 to 80 degrees) carried to the sheet
// by the forward transform, in segments of 1000 points.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/ioerror.hpp"
#include "console/textfile.hpp"
#include "conversion/driver.hpp"
#include "conversion/segmentio.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/inverse.hpp"
#include "shell/flags.hpp"

namespace tx {
namespace {

constexpr int Points = 1'000'000;
constexpr int SegmentPoints = 1000;

Real fromdouble(double v) {
#if TERRAX_COPROCESSOR
  return Real87::fromdouble(v);
#else
  return Real48::narrow(v);
#endif
}

struct BenchFile {
  std::filesystem::path dir;
  std::string input;
  std::vector<Real> xs, ys;

  BenchFile() {
    dir = std::filesystem::temp_directory_path() / ("conversion_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    input = (dir / "points.xy").string();
    std::FILE* f = std::fopen(input.c_str(), "wb");
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-80, 80);
    for (int k = 1; k <= Points; ++k) {
      Real x, y;
      c2xy(degtorad(fromdouble(lat(random))), degtorad(fromdouble(lon(random))), x, y);
      // Two decimals, as a digitiser gives them; the buffers then hold what the file says.
      std::fprintf(f, "%.2Lf %.2Lf\r\n", extendedvalue(x), extendedvalue(y));
      if (k % SegmentPoints == 0) std::fputs("-9999\r\n", f);
    }
    std::fclose(f);
    // The points as the conversion has them in its buffers, for xy2c alone.
    TextFile in;
    in.openread(input);
    iocheck();
    PointBuffers buf;
    for (;;) {
      const SegmentRead seg = readsegment(in, buf, false);
      if (seg.end == SegmentEnd::Abandoned) break;
      for (int i = 1; i <= seg.count; ++i) {
        xs.push_back(fromreal48(buf.xbuf[i]));
        ys.push_back(fromreal48(buf.ybuf[i]));
      }
      if (in.eof()) break;
    }
  }
  ~BenchFile() { std::filesystem::remove_all(dir); }
};

const BenchFile& benchfile() {
  static const BenchFile file;
  return file;
}

void perpoint(benchmark::State& state) {
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * Points,
                                                  benchmark::Counter::kIsRate);
  state.counters["ns/point"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * Points * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ConvertFile(benchmark::State& state) {
  const BenchFile& file = benchfile();
  // The console as the program has it: drawing on the controlling terminal when there is one.
  static const bool started = (startconsole(), true);
  benchmark::DoNotOptimize(started);
  AsciiOutput = state.range(0) != 0;
  for (auto _ : state) convertxyfile(true, file.input);
  perpoint(state);
}
BENCHMARK(ConvertFile)->Arg(1)->Arg(0)->ArgName("ascii")->Unit(benchmark::kMillisecond);

void ReadWrite(benchmark::State& state) {
  const BenchFile& file = benchfile();
  const bool ascii = state.range(0) != 0;
  const std::string output = (file.dir / "points.DAT").string();
  for (auto _ : state) {
    TextFile in, out;
    in.openread(file.input);
    out.create(output);
    iocheck();
    PointBuffers buf;
    if (!ascii) writeatlasheader(out);
    bool continued = false;
    for (;;) {
      const SegmentRead seg = readsegment(in, buf, continued);
      if (seg.end == SegmentEnd::Abandoned) break;
      for (int i = 1; i <= seg.count; ++i) {
        buf.latbuf[i] = fromreal48(buf.ybuf[i]);
        buf.lonbuf[i] = fromreal48(buf.xbuf[i]);
      }
      if (ascii) {
        writeasciisegment(out, buf, seg.count);
      } else {
        writeatlassegment(out, buf, seg.count);
      }
      out.flush();
      continued = seg.end == SegmentEnd::Full;
      if (in.eof()) break;
    }
    if (!ascii) writeatlastrailer(out);
    in.close();
    out.close();
    iocheck();
  }
  perpoint(state);
}
BENCHMARK(ReadWrite)->Arg(1)->Arg(0)->ArgName("ascii")->Unit(benchmark::kMillisecond);

void CutTokens(benchmark::State& state) {
  const BenchFile& file = benchfile();
  for (auto _ : state) {
    TextFile in;
    in.openread(file.input);
    iocheck();
    PointBuffers buf;
    SegmentTokens tokens;
    for (;;) {
      tokens.start(1);
      TokenInput input(in, tokens);
      const SegmentRead seg = readsegment(input, buf, false);
      benchmark::DoNotOptimize(tokens.reads());
      if (seg.end != SegmentEnd::Terminated || input.eof()) break;
    }
    in.close();
    iocheck();
  }
  perpoint(state);
}
BENCHMARK(CutTokens)->Unit(benchmark::kMillisecond);

void InverseOnly(benchmark::State& state) {
  const BenchFile& file = benchfile();
  for (auto _ : state) {
    for (int k = 0; k < Points; ++k) {
      Real lat, lon;
      benchmark::DoNotOptimize(xy2c(file.xs[static_cast<std::size_t>(k)],
                                    file.ys[static_cast<std::size_t>(k)], lat, lon));
      benchmark::DoNotOptimize(lat);
      benchmark::DoNotOptimize(lon);
    }
  }
  perpoint(state);
}
BENCHMARK(InverseOnly)->Unit(benchmark::kMillisecond);

// The screen alone: the progress label for every segment and the two counters for every point,
// as the conversion writes them.
void ProgressLine(benchmark::State& state) {
  const BenchFile& file = benchfile();
  static const bool started = (startconsole(), true);
  benchmark::DoNotOptimize(started);
  for (auto _ : state) {
    for (int segment = 1; segment <= Points / SegmentPoints; ++segment) {
      clrscr();
      gotoxy(5, 5);
      writestr("Saving converted data from ");
      writestr(file.input);
      writestr(" to ASCII Data File");
      gotoxy(5, 7);
      writestr("Converting Line-Segment:             Point: ");
      for (int i = 1; i <= SegmentPoints; ++i) {
        gotoxy(31, 7);
        writeint(segment, 3);
        iocheck();
        gotoxy(50, 7);
        writeint(i, 4);
        iocheck();
      }
    }
  }
  perpoint(state);
}
BENCHMARK(ProgressLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tx
