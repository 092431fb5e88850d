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

// One point's line of the ASCII data file.
template <class Output, class Buffers>
void writeasciipoint(Output& out, const Buffers& buf, int i) {
  using namespace datafile;
  out.writereal(buf.lonbuf[i], Field, Decimals);
  out.write("  ");
  out.writereal(buf.latbuf[i], Field, Decimals);
  out.writeln();
}

// The line after the points of a segment of the ASCII data file.
template <class Output>
void writeasciiterminator(Output& out) {
  out.write("   -9999");
  out.writeln();
}

template <class Output, class Buffers>
void writeasciisegment(Output& out, const Buffers& buf, int n) {
  for (int i = 1; i <= n; ++i) writeasciipoint(out, buf, i);
  writeasciiterminator(out);
}

// The count line of a segment of n points in the ATLAS data file, and the fixed pair that opens
// its first data line (ended at once when the segment has no points).
template <class Output>
void writeatlashead(Output& out, int n) {
  using namespace datafile;
  out.writeint(n + 1, CountField);
  out.writeln();
  out.write(" 1000.0     0.0 ");
  if (n == 0) out.writeln();
}

// Point i of a segment of n points in the ATLAS data file, latitude then longitude, and the line
// end after it where its data line is full (points 4, 9, 14, ...) or the segment ends.
template <class Output, class Buffers>
void writeatlaspoint(Output& out, const Buffers& buf, int i, int n) {
  using namespace datafile;
  out.writereal(buf.latbuf[i], Field, Decimals);
  out.writereal(buf.lonbuf[i], Field, Decimals);
  if (i == n || (i - PairsOnFirstLine) % PairsPerLine == 0) out.writeln();
}

template <class Output, class Buffers>
void writeatlassegment(Output& out, const Buffers& buf, int n) {
  writeatlashead(out, n);
  for (int i = 1; i <= n; ++i) writeatlaspoint(out, buf, i, n);
}

template <class Output>
void writeatlastrailer(Output& out) {
  out.write("   0");
  out.writeln();
  out.writeln();
}

}  // namespace tx
