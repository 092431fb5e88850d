// The two data files written from converted line segments.
//
// ASCII data file: for every point of a segment one line of longitude and latitude, each in 8
// characters with 2 decimals and two blanks between them; after the points of every segment, also
// of one without points, the line "   -9999". Nothing comes before the first segment or after the
// last.
//
// ATLAS data file, record layout (10F8.2): the header lines "FORMAT", "(10F8.2)", "READ"; per
// segment a count line with the number of value pairs in 4 characters (the points and one fixed
// pair 1000.0, 0.0), a first data line holding the fixed pair and points 1 to 4, and further data
// lines of 5 points each; the trailer "   0" and an empty line. A point is latitude, then
// longitude, 8 characters with 2 decimals each and no separator.
//
// Every line ends with CR LF. The output checks each write itself: the programs' text file ends
// the program where a write fails (a full disk: 101), the library's stream throws.
#pragma once

#include <string_view>

namespace tx {

// The output gives write(std::string_view), writeln(), writeint(long i, int width) and
// writereal(Real v, int width, int decimals). The points come from buf.latbuf and buf.lonbuf
// (degrees, Reals indexed from 1), points 1 to n, n from 0 to MaxSegmentPoints.
namespace datafile {
inline constexpr int Field = 8;
inline constexpr int Decimals = 2;
inline constexpr int CountField = 4;
inline constexpr int PairsOnFirstLine = 4;
inline constexpr int PairsPerLine = 5;
}  // namespace datafile

template <class Output>
void writeatlasheader(Output& out) {
  for (const std::string_view line : {"FORMAT", "(10F8.2)", "READ"}) {
    out.write(line);
    out.writeln();
  }
}

template <class Output, class Buffers>
void writeasciisegment(Output& out, const Buffers& buf, int n) {
  using namespace datafile;
  for (int i = 1; i <= n; ++i) {
    out.writereal(buf.lonbuf[i], Field, Decimals);
    out.write("  ");
    out.writereal(buf.latbuf[i], Field, Decimals);
    out.writeln();
  }
  out.write("   -9999");
  out.writeln();
}

template <class Output, class Buffers>
void writeatlassegment(Output& out, const Buffers& buf, int n) {
  using namespace datafile;
  // Latitude, then longitude.
  const auto pair = [&](int i) {
    out.writereal(buf.latbuf[i], Field, Decimals);
    out.writereal(buf.lonbuf[i], Field, Decimals);
  };
  out.writeint(n + 1, CountField);
  out.writeln();
  out.write(" 1000.0     0.0 ");
  const int first = n < PairsOnFirstLine ? n : PairsOnFirstLine;
  for (int i = 1; i <= first; ++i) pair(i);
  out.writeln();
  int pairs = 0;
  for (int i = PairsOnFirstLine + 1; i <= n; ++i) {
    pair(i);
    if (++pairs == PairsPerLine) {
      out.writeln();
      pairs = 0;
    }
  }
  if (pairs != 0) out.writeln();
}

template <class Output>
void writeatlastrailer(Output& out) {
  out.write("   0");
  out.writeln();
  out.writeln();
}

}  // namespace tx
