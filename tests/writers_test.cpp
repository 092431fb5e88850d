#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/ioerror.hpp"
#include "console/textfile.hpp"
#include "conversion/segmentio.hpp"
#include "tests/support/process.hpp"

namespace tx {
namespace {

struct LatLon {
  Real lat, lon;
};
using Segment = std::vector<LatLon>;

// Writes the segments as the conversion does and returns the bytes of the file.
std::string written(bool ascii, const std::vector<Segment>& segments) {
  const support::Scratch dir("writers");
  const auto path = dir / (ascii ? "out.asc" : "out.atl");
  {
    TextFile out;
    out.create(path.string());
    EXPECT_EQ(takeioerror(), 0);
    PointBuffers buf;
    if (!ascii) writeatlasheader(out);
    for (const auto& seg : segments) {
      int n = 0;
      for (const auto& p : seg) {
        ++n;
        buf.latbuf[n] = p.lat;
        buf.lonbuf[n] = p.lon;
      }
      if (ascii) {
        writeasciisegment(out, buf, n);
      } else {
        writeatlassegment(out, buf, n);
      }
    }
    if (!ascii) writeatlastrailer(out);
    out.close();
  }
  std::string bytes = support::readfile(path);
  return bytes;
}

// The lines, each ended with CR LF.
std::string lines(std::initializer_list<std::string> ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\r\n";
  return s;
}

const std::vector<Segment> TwoSegments = {
    {{12.34_r, 56.78_r}, {-5.5_r, -120.25_r}},
    {{48.1_r, 2.35_r}},
};

TEST(Writers, AsciiExample) {
  EXPECT_EQ(written(true, TwoSegments), lines({
                                            "   56.78     12.34",
                                            " -120.25     -5.50",
                                            "   -9999",
                                            "    2.35     48.10",
                                            "   -9999",
                                        }));
}

TEST(Writers, AtlasExample) {
  const std::vector<Segment> segments = {
      TwoSegments[0],
      {{10.0_r, 20.0_r},
       {10.5_r, 21.0_r},
       {11.0_r, 22.5_r},
       {11.5_r, 24.0_r},
       {12.0_r, 25.5_r},
       {12.5_r, 27.0_r}},
  };
  EXPECT_EQ(written(false, segments),
            lines({
                "FORMAT",
                "(10F8.2)",
                "READ",
                "   3",
                " 1000.0     0.0    12.34   56.78   -5.50 -120.25",
                "   7",
                " 1000.0     0.0    10.00   20.00   10.50   21.00   11.00   22.50   11.50   24.00",
                "   12.00   25.50   12.50   27.00",
                "   0",
                "",
            }));
}

// A segment of n points: point k at latitude k and longitude -k.
Segment points(int n) {
  Segment s;
  for (int k = 1; k <= n; ++k) s.push_back({Real(k), Real(-k)});
  return s;
}

TEST(Writers, SegmentSizes) {
  EXPECT_EQ(written(true, {points(0)}), "   -9999\r\n");
  EXPECT_EQ(written(false, {points(0)}),
            lines({"FORMAT", "(10F8.2)", "READ", "   1", " 1000.0     0.0 ", "   0", ""}));
  // Four points fill the first data line to 80 characters; nine fill one more line exactly.
  const std::string four =
      " 1000.0     0.0     1.00   -1.00    2.00   -2.00    3.00   -3.00    4.00   -4.00";
  EXPECT_EQ(written(false, {points(4)}),
            lines({"FORMAT", "(10F8.2)", "READ", "   5", four, "   0", ""}));
  EXPECT_EQ(
      written(false, {points(9), points(5)}),
      lines({"FORMAT", "(10F8.2)", "READ", "  10", four,
             "    5.00   -5.00    6.00   -6.00    7.00   -7.00    8.00   -8.00    9.00   -9.00",
             "   6", four, "    5.00   -5.00", "   0", ""}));
}

TEST(Writers, NoSegments) {
  EXPECT_EQ(written(true, {}), "");
  EXPECT_EQ(written(false, {}), lines({"FORMAT", "(10F8.2)", "READ", "   0", ""}));
}

TEST(Writers, SignsAndOrigin) {
  // The origin of the map; a small negative value keeps its sign after rounding.
  const std::vector<Segment> segments = {{{0, 40}, {-0.001_r, -0.004_r}}};
  EXPECT_EQ(written(true, segments),
            lines({"   40.00      0.00", "   -0.00     -0.00", "   -9999"}));
  EXPECT_EQ(written(false, segments),
            lines({"FORMAT", "(10F8.2)", "READ", "   3",
                   " 1000.0     0.0     0.00   40.00   -0.00   -0.00", "   0", ""}));
}

// Text formatted in memory on a worker thread reaches the file as the same bytes as the same
// calls made on the file: fields of every width, wider than their text by any amount or narrower.
TEST(Writers, FormattedTextAsTheCallsOnTheFile) {
  const Real values[] = {0, -0.5_r, 123.456_r, -98765.4321_r, 1e20_r, 1e-5_r};
  const auto calls = [&values](auto& out) {
    for (const Real v : values) {
      for (const int w : {0, 1, 8, 17, 20, 33, 40, 70}) {
        for (const int d : {0, 2, 11}) out.writereal(v, w, d);
        out.writeint(static_cast<long>(w) * -12345, w);
        out.write("|");
      }
      out.writeln();
    }
  };
  const support::Scratch dir("formatted");
  const auto direct = dir / "direct.txt", formatted = dir / "formatted.txt";
  {
    TextFile out;
    out.create(direct.string());
    calls(out);
  }
  {
    FormattedText text;
    calls(text);
    TextFile out;
    out.create(formatted.string());
    CheckedTextFile(out).write(text);
  }
  EXPECT_EQ(takeioerror(), 0);
  EXPECT_EQ(support::readfile(formatted), support::readfile(direct));
  EXPECT_GT(support::readfile(direct).size(), 1000u);
}

}  // namespace
}  // namespace tx
