// xydump: every inverse result of an X/Y file at full precision, with the work of each solve.
//
//   terraxon_xydump [--digest] [--alone] file.xy
//   terrax87_xydump [--digest] [--alone] file.xy
//
// The file is read segment by segment by the programs' own reader, and every point goes through
// the programs' own solve: xy2cpoints over the segment, which solves points side by side, and
// for a point it leaves unsolved xy2c alone; with --alone xy2c for every point, one after the
// other, so that the two can be compared. For each point one line:
//
//   segment point  x y  lat lon  fx fy  iterations evaluations
//
// x and y as the point buffers hold them (the 6 bytes of the Real48 as 12 hexadecimal digits,
// most significant first), lat and lon as the build stores them (12 digits for a Real48, 16 for
// a double), fx and fy the forward series at (lat, lon) in radians, stored the same way. After the
// last point a summary: points, segments, the total iterations and evaluations and how many
// solves took each number of iterations. With --digest only a 64-bit FNV-1a digest of the point
// lines and the summary are written, so that two builds can be compared on millions of points
// without writing the lines out.
//
// A point the solver cannot find ends the tool as it ends the programs (exit code 254); a bad
// number with the run-time failure report.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "console/textfile.hpp"
#include "conversion/segmentio.hpp"
#include "dialogs/solverstop.hpp"
#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/inverse.hpp"

namespace {

// The digits of a value as its build stores it.
int hexdigits(char* out, std::size_t room, tx::Real48 v) {
  return std::snprintf(out, room, "%012llx",
                       static_cast<unsigned long long>(v.word() & 0xFFFFFFFFFFFFull));
}

#if TERRAX_COPROCESSOR
int hexdigits(char* out, std::size_t room, tx::Real87 v) {
  std::uint64_t bits = 0;
  const double d = v.value();
  std::memcpy(&bits, &d, sizeof bits);
  return std::snprintf(out, room, "%016llx", static_cast<unsigned long long>(bits));
}
#endif

// FNV-1a, 64 bits.
class Digest {
 public:
  void add(const char* p, std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
      h_ ^= static_cast<unsigned char>(p[k]);
      h_ *= 0x100000001b3ull;
    }
  }
  std::uint64_t value() const noexcept { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace

int main(int argc, char** argv) {
  tx::reportarithmeticfailures();  // an arithmetic failure ends the tool as it ends the programs
  bool digestonly = false;
  bool alone = false;
  int arg = 1;
  for (; arg < argc; ++arg) {
    if (std::strcmp(argv[arg], "--digest") == 0) {
      digestonly = true;
    } else if (std::strcmp(argv[arg], "--alone") == 0) {
      alone = true;
    } else {
      break;
    }
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: %s [--digest] [--alone] file.xy\n", argv[0]);
    return 2;
  }
  tx::TextFile in;
  in.openread(argv[arg]);
  if (tx::takeioerror() != 0) {
    std::fprintf(stderr, "%s: %s: cannot be opened\n", argv[0], argv[arg]);
    return 1;
  }

  tx::PointBuffers buf;
  Digest digest;
  std::map<int, long> byiterations;
  long points = 0, segments = 0, iterations = 0, evaluations = 0;
  bool continued = false;
  std::array<char, 256> line{};
  std::vector<tx::SolveWork> works;  // of the points of a segment, from 1
  for (;;) {
    const tx::SegmentRead seg = tx::readsegment(in, buf, continued);
    if (seg.end == tx::SegmentEnd::Abandoned) break;
    ++segments;
    const int count = seg.count;
    works.assign(static_cast<std::size_t>(count) + 1, tx::SolveWork{});
    for (int i = 1; i <= count;) {
      const int unsolved = alone ? i
                                 : i + static_cast<int>(tx::xy2cpoints(
                                           buf.xbuf.slots(i, count), buf.ybuf.slots(i, count),
                                           buf.latbuf.slots(i, count), buf.lonbuf.slots(i, count),
                                           std::span(works).subspan(static_cast<std::size_t>(i))));
      i = unsolved;
      if (i <= count) {
        tx::endunsolved(tx::xy2c(tx::fromreal48(buf.xbuf[i]), tx::fromreal48(buf.ybuf[i]),
                                 buf.latbuf[i], buf.lonbuf[i], works[static_cast<std::size_t>(i)]));
        ++i;
      }
    }
    for (int i = 1; i <= count; ++i) {
      const tx::SolveWork& work = works[static_cast<std::size_t>(i)];
      tx::Real fx, fy;
      tx::c2xy(tx::degtorad(buf.latbuf[i]), tx::degtorad(buf.lonbuf[i]), fx, fy);
      char* p = line.data();
      const std::size_t room = line.size();
      std::size_t n = 0;
      n += static_cast<std::size_t>(std::snprintf(p + n, room - n, "%ld %d ", segments, i));
      n += static_cast<std::size_t>(hexdigits(p + n, room - n, buf.xbuf[i]));
      p[n++] = ' ';
      n += static_cast<std::size_t>(hexdigits(p + n, room - n, buf.ybuf[i]));
      p[n++] = ' ';
      n += static_cast<std::size_t>(hexdigits(p + n, room - n, buf.latbuf[i]));
      p[n++] = ' ';
      n += static_cast<std::size_t>(hexdigits(p + n, room - n, buf.lonbuf[i]));
      p[n++] = ' ';
      n += static_cast<std::size_t>(hexdigits(p + n, room - n, fx));
      p[n++] = ' ';
      n += static_cast<std::size_t>(hexdigits(p + n, room - n, fy));
      n += static_cast<std::size_t>(
          std::snprintf(p + n, room - n, " %d %d\n", work.iterations, work.evaluations));
      if (digestonly) {
        digest.add(p, n);
      } else {
        std::fwrite(p, 1, n, stdout);
      }
      ++points;
      iterations += work.iterations;
      evaluations += work.evaluations;
      ++byiterations[work.iterations];
    }
    continued = seg.end == tx::SegmentEnd::Full;
    const bool ended = in.eof();
    tx::iocheck();
    if (ended) break;
  }
  if (digestonly) std::printf("digest %016llx\n", static_cast<unsigned long long>(digest.value()));
  std::printf("points %ld segments %ld iterations %ld evaluations %ld\n", points, segments,
              iterations, evaluations);
  for (const auto& [its, count] : byiterations) std::printf("iterations %d: %ld\n", its, count);
  return 0;
}
