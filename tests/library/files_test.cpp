// The library's X/Y reader, data-file writers, file conversion and text forms, against the data
// files that the programs write.
#include "terrax/files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "terrax/pool.hpp"
#include "terrax/text.hpp"

namespace {

namespace fs = std::filesystem;
using terrax::Arithmetic;
using terrax::DataFormat;
using terrax::FileError;

const fs::path Source = TERRAX_SOURCE_DIR;

std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string convert(Arithmetic a, const std::string& xy, DataFormat format, unsigned threads,
                    terrax::ConversionSummary* summary = nullptr) {
  std::istringstream in(xy);
  std::ostringstream out;
  const terrax::ConversionSummary s =
      terrax::convert(a, in, "in.xy", out, "out.DAT", format, threads);
  if (summary != nullptr) *summary = s;
  return out.str();
}

// differ.xy holds points whose longitudes the two programs round to different hundredths: the
// library's file conversion must give each program's file, not the other's.
TEST(Conversion, EachFaithfulArithmeticWritesItsProgramsFile) {
  const fs::path dir = Source / "tests" / "fixtures" / "library";
  const std::string xy = readfile(dir / "differ.xy");
  ASSERT_NE(readfile(dir / "differ-x87-ascii.DAT"), readfile(dir / "differ-real48-ascii.DAT"));
  for (const Arithmetic a : {Arithmetic::x87, Arithmetic::real48}) {
    for (const auto& [format, kind] :
         {std::pair{DataFormat::ascii, "ascii"}, std::pair{DataFormat::atlas, "atlas"}}) {
      const std::string expected =
          readfile(dir / ("differ-" + std::string(terrax::name(a)) + "-" + kind + ".DAT"));
      ASSERT_FALSE(expected.empty());
      for (const unsigned threads : {1u, 8u}) {
        EXPECT_EQ(convert(a, xy, format, threads), expected)
            << terrax::name(a) << " " << kind << " " << threads;
      }
    }
  }
}

// The example map: both programs write the same files of it.
TEST(Conversion, ExampleMapAsTheProgramsWriteIt) {
  const std::string xy = readfile(Source / "data" / "land110m.xy");
  const fs::path dir = Source / "tests" / "fixtures" / "conversion";
  terrax::Pool pool(4);
  for (const Arithmetic a : {Arithmetic::x87, Arithmetic::real48}) {
    std::istringstream in(xy);
    std::ostringstream out;
    const terrax::ConversionSummary s =
        terrax::convert(a, in, "land110m.xy", out, "land110m.DAT", DataFormat::atlas, pool);
    EXPECT_EQ(out.str(), readfile(dir / "land110m-atlas.DAT")) << terrax::name(a);
    EXPECT_GT(s.segments, 100);
    EXPECT_EQ(s.no_solution, 0);
    EXPECT_EQ(convert(a, xy, DataFormat::ascii, 2), readfile(dir / "land110m-ascii.DAT"));
  }
}

// A point without a solution stops the conversion at its line; the segments before it stay in
// the output. A stall that is no solution is written, as the programs write it, and counted.
TEST(Conversion, FailedPointStopsAtItsLine) {
  const std::string good = "1 1\r\n2 2\r\n-9999\r\n";
  const std::string xy = good + "3 3\r\n50 2000\r\n-9999\r\n";
  for (const Arithmetic a : {Arithmetic::x87, Arithmetic::real48, Arithmetic::precise}) {
    std::istringstream in(xy);
    std::ostringstream out;
    try {
      terrax::convert(a, in, "in.xy", out, "out.DAT", DataFormat::ascii, 1u);
      ADD_FAILURE() << terrax::name(a) << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.file(), "in.xy");
      EXPECT_EQ(e.line(), 5);
      EXPECT_NE(e.reason().find("50 2000"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("in.xy:5: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(out.str(), convert(a, good, DataFormat::ascii, 1)) << terrax::name(a);
  }
  terrax::ConversionSummary s;
  const std::string written =
      convert(Arithmetic::real48, good + "30 280\r\n-9999\r\n", DataFormat::ascii, 1, &s);
  EXPECT_EQ(s.points, 3);
  EXPECT_EQ(s.no_solution, 1);
  EXPECT_NE(written.find("-9999\r\n"), written.rfind("-9999\r\n"));
}

// The reader: segments, their lines, a segment cut at 7999 points and carried on from its last
// point, and a file that ends inside a segment.
TEST(Reader, SegmentsLinesAndPieces) {
  std::string xy = "\r\n1 2 extra words\r\n3\r\n4\r\n-9999\r\n";
  for (int k = 0; k < 8100; ++k) xy += std::to_string(k) + " 0\r\n";
  xy += "-9999.00\r\n5 6\r\n";  // the last segment has no terminator
  std::istringstream in(xy);
  terrax::XYReader reader(in, "in.xy", Arithmetic::real48);

  const std::optional<terrax::Segment> first = reader.next();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->points.size(), 2u);
  EXPECT_EQ(first->points[1].x, 3);
  EXPECT_EQ(first->points[1].y, 4);  // a line of x alone takes its y from the next line
  EXPECT_EQ(first->lines, (std::vector<long>{2, 3}));
  EXPECT_FALSE(first->continued);

  const std::optional<terrax::Segment> cut = reader.next();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->points.size(), 7999u);
  EXPECT_TRUE(cut->continued);
  const std::optional<terrax::Segment> rest = reader.next();
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->points.size(), 8100u - 7999u + 1u);
  EXPECT_EQ(rest->points.front().x, cut->points.back().x);  // the pieces meet
  EXPECT_EQ(rest->lines.front(), cut->lines.back());
  EXPECT_EQ(rest->points.back().x, 8099);
  EXPECT_EQ(rest->lines.back(), 6 + 8099);
  EXPECT_FALSE(reader.next());  // "5 6" without a terminator is dropped
  EXPECT_FALSE(reader.next());
}

// A line longer than a segment that the file ends inside is dropped whole, its pieces too; the
// lines before it stay.
TEST(Conversion, UnterminatedLongLineIsDroppedWhole) {
  const std::string good = "1 1\r\n2 2\r\n-9999\r\n";
  std::string longline;
  for (int k = 0; k < 8100; ++k) longline += std::to_string(k % 300) + " 1\r\n";
  for (const unsigned threads : {1u, 4u}) {
    terrax::ConversionSummary s;
    EXPECT_EQ(convert(Arithmetic::x87, good + longline, DataFormat::ascii, threads, &s),
              convert(Arithmetic::x87, good, DataFormat::ascii, 1));
    EXPECT_EQ(s.segments, 1);
    EXPECT_EQ(s.points, 2);
    const std::string whole =
        convert(Arithmetic::x87, good + longline + "-9999\r\n", DataFormat::ascii, threads, &s);
    EXPECT_EQ(s.segments, 3);
    EXPECT_EQ(s.points, 2 + 8100 + 1);  // the pieces meet at one point
  }
}

TEST(Reader, BadNumberNamesItsLineAndColumn) {
  const struct {
    Arithmetic arithmetic;
    const char* xy;
    long line, column;
  } cases[] = {
      {Arithmetic::real48, "1 2\r\n-9999\r\n3   4,5\r\n", 3, 5},
      {Arithmetic::x87, "1 2\n\n  X Y\n", 3, 3},
      {Arithmetic::real48, "1e39 0\r\n-9999\r\n", 1, 1},  // no Real48, as the buffers hold it
      {Arithmetic::x87, "1e39 0\r\n-9999\r\n", 1, 1},
      {Arithmetic::precise, "0 1.2.3\r\n", 1, 3},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.xy);
    terrax::XYReader reader(in, "bad.xy", c.arithmetic);
    try {
      while (reader.next()) {
      }
      ADD_FAILURE() << c.xy;
    } catch (const FileError& e) {
      EXPECT_EQ(e.line(), c.line) << c.xy;
      EXPECT_EQ(e.column(), c.column) << c.xy;
      EXPECT_EQ(std::string(e.what()).rfind("bad.xy:" + std::to_string(c.line) + ":" +
                                                std::to_string(c.column) + ": not a number",
                                            0),
                0u)
          << e.what();
    }
  }
  // precise keeps what real48 cannot hold.
  std::istringstream in("1e39 0.1\r\n-9999\r\n");
  terrax::XYReader reader(in, "big.xy", Arithmetic::precise);
  const std::optional<terrax::Segment> s = reader.next();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->points.at(0).x, 1e39);
  EXPECT_EQ(s->points.at(0).y, 0.1);
}

TEST(Files, OpeningAndWritingErrorsNameTheFile) {
  const fs::path missing = fs::temp_directory_path() / "terrax-library-test-missing" / "a.xy";
  EXPECT_THROW(terrax::XYReader(missing, Arithmetic::x87), FileError);
  EXPECT_THROW(terrax::DataWriter(missing, DataFormat::ascii, Arithmetic::x87), FileError);
  if (fs::exists("/dev/full")) {
    terrax::DataWriter full(fs::path("/dev/full"), DataFormat::atlas, Arithmetic::real48);
    const std::vector<terrax::Geographic> points(3000, terrax::Geographic{1, 2});
    try {
      for (int k = 0; k < 10; ++k) full.segment(points);
      full.finish();
      ADD_FAILURE() << "a full device took everything";
    } catch (const FileError& e) {
      EXPECT_EQ(e.file(), "/dev/full");
      EXPECT_EQ(e.reason(), "write failed");
    }
  }
  std::ostringstream out;
  terrax::DataWriter writer(out, "out.DAT", DataFormat::ascii, Arithmetic::x87);
  EXPECT_THROW(writer.segment(std::vector<terrax::Geographic>{{std::nan(""), 1}}),
               std::invalid_argument);
  EXPECT_THROW(writer.segment(std::vector<terrax::Geographic>(8000)), std::invalid_argument);
}

// The writers alone give the data files' layout: the ATLAS header, count lines and five pairs a
// line, the trailer.
TEST(Files, AtlasLayout) {
  std::ostringstream out;
  terrax::DataWriter writer(out, "out.DAT", DataFormat::atlas, Arithmetic::real48);
  std::vector<terrax::Geographic> points;
  for (int k = 1; k <= 6; ++k) points.push_back({10.0 * k, -1.0 * k});
  writer.segment(points);
  writer.segment({});
  writer.finish();
  EXPECT_EQ(out.str(),
            "FORMAT\r\n(10F8.2)\r\nREAD\r\n"
            "   7\r\n"
            " 1000.0     0.0    -1.00   10.00   -2.00   20.00   -3.00   30.00   -4.00   40.00\r\n"
            "   -5.00   50.00   -6.00   60.00\r\n"
            "   1\r\n"
            " 1000.0     0.0 \r\n"
            "   0\r\n\r\n");
}

// The text forms: the dialogs' fields (7 wide, 2 decimals) and the number reader, each as its
// program has them.
TEST(Text, FormsOfEachArithmetic) {
  const struct {
    Arithmetic arithmetic;
    double value;
    int width, decimals;
    const char* text;
  } forms[] = {
      {Arithmetic::real48, 148.225, 7, 2, " 148.23"},  // halfway away from zero, 11 digits
      {Arithmetic::x87, -0.001, 8, 2, "   -0.00"},     // the sign from the sign bit
      {Arithmetic::x87, 1234567.891, 7, 2, "1234567.89"},
      {Arithmetic::real48, 0.1, 0, 15, "0.10000000000"},      // at most 11 decimals
      {Arithmetic::x87, 0.1, 0, 20, "0.100000000000000006"},  // at most 18
      {Arithmetic::precise, 0.1, 0, 20, "0.10000000000000000555"},
      {Arithmetic::precise, 2.5, 4, 0, "   2"},
  };
  for (const auto& f : forms) {
    EXPECT_EQ(terrax::format(f.arithmetic, f.value, f.width, f.decimals), f.text)
        << terrax::name(f.arithmetic) << " " << f.value;
  }
  EXPECT_THROW(terrax::format(Arithmetic::real48, 1e39, 8, 2), std::out_of_range);

  const struct {
    Arithmetic arithmetic;
    const char* token;
    std::optional<double> value;
  } numbers[] = {
      {Arithmetic::real48, "0.1", 0x1.999999999ap-4},  // the nearest Real48
      {Arithmetic::x87, "0.1", 0.1},
      {Arithmetic::precise, "+.5e1", 5.0},
      {Arithmetic::real48, "1e39", std::nullopt},  // beyond the Real48 range
      {Arithmetic::x87, "1e39", 1e39},
      {Arithmetic::x87, "1e400", std::nullopt},  // 205 at the store
      {Arithmetic::precise, "1e400", std::nullopt},
      {Arithmetic::precise, "1e-400", 0.0},
      {Arithmetic::real48, "12,5", std::nullopt},
      {Arithmetic::precise, "e5", std::nullopt},
  };
  for (const auto& n : numbers) {
    EXPECT_EQ(terrax::parse(n.arithmetic, n.token), n.value)
        << terrax::name(n.arithmetic) << " " << n.token;
  }
}

}  // namespace
