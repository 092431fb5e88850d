/*
 * Formats converted segments as ASCII or ATLAS text, following each output call with iocheck. An
 * ATLAS file needs the header first, then its segments, then the trailer.
 */
#include "files/writers.hpp"

#include "console/ioerror.hpp"

namespace tx {

namespace {

constexpr int Field = 8;
constexpr int Decimals = 2;
constexpr int CountField = 4;
constexpr int PairsOnFirstLine = 4;
constexpr int PairsPerLine = 5;

void line(TextFile& out, std::string_view s) {
  out.write(s);
  iocheck();
  out.writeln();
  iocheck();
}

void coordinate(TextFile& out, Real v) {
  out.writereal(v, Field, Decimals);
  iocheck();
}

// Latitude, then longitude.
void atlaspair(TextFile& out, const PointBuffers& buf, int i) {
  coordinate(out, buf.latbuf[i]);
  coordinate(out, buf.lonbuf[i]);
}

}  // namespace

void writeatlasheader(TextFile& out) {
  line(out, "FORMAT");
  line(out, "(10F8.2)");
  line(out, "READ");
}

void writeasciisegment(TextFile& out, const PointBuffers& buf, int n) {
  for (int i = 1; i <= n; ++i) {
    coordinate(out, buf.lonbuf[i]);
    out.write("  ");
    iocheck();
    coordinate(out, buf.latbuf[i]);
    out.writeln();
    iocheck();
  }
  line(out, "   -9999");
}

void writeatlassegment(TextFile& out, const PointBuffers& buf, int n) {
  out.writeint(n + 1, CountField);
  iocheck();
  out.writeln();
  iocheck();
  // These 16 characters fill two 8-character fields, so with four points the line holds the ten
  // fields of 10F8.2.
  out.write(" 1000.0     0.0 ");
  iocheck();
  const int first = n < PairsOnFirstLine ? n : PairsOnFirstLine;
  for (int i = 1; i <= first; ++i) atlaspair(out, buf, i);
  out.writeln();
  iocheck();
  // Counts the pairs on the current line. With n = 10, points 5 to 9 fill a line and reset it to
  // 0; point 10 leaves it at 1, so the check after the loop ends that line.
  int pairs = 0;
  for (int i = PairsOnFirstLine + 1; i <= n; ++i) {
    atlaspair(out, buf, i);
    if (++pairs == PairsPerLine) {
      out.writeln();
      iocheck();
      pairs = 0;
    }
  }
  if (pairs != 0) {
    out.writeln();
    iocheck();
  }
}

void writeatlastrailer(TextFile& out) {
  line(out, "   0");
  line(out, "");
}

}  // namespace tx
