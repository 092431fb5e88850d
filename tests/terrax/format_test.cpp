// The text formats the converter writes: where the terminators go, the CSV statuses, the numbers.
#include "format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace tx::cli {
namespace {

// Builds small batches in memory, formats them and compares the complete text, so one misplaced
// terminator, comma or line feed fails a test. onefeature wraps a path as the single ring of a
// single part, the shape that the X/Y and CSV tests and the first GeoJSON test hand to the
// formatters together with a NumberText that sets how numbers are written. The number tests stand
// first because the later expected texts rest on the shortest form. Output is appended to the
// caller's string, so a string used again has to be cleared first.
Batch onefeature(Path path) {
  Batch b;
  Feature& f = b.features.emplace_back();
  // Not 1, so the expected texts show that the number is taken from the feature and not counted
  // from its place in the batch.
  f.segment = 3;
  f.parts.emplace_back().rings.push_back(std::move(path));
  return b;
}

TEST(NumberText, ShortestExactOrFixedDecimals) {
  std::string s;
  NumberText shortest(std::nullopt);
  for (double v : {0.1, 1.0 / 3, -0.0, 1e-300, 123456789.125}) {
    s.clear();
    shortest.append(s, v);
    // Compared by value, where -0.0 equals 0.0; the sign of zero is held by the byte comparison in
    // the next test.
    EXPECT_EQ(std::stod(s), v) << s;
  }
  s.clear();
  shortest.append(s, 0.1);
  EXPECT_EQ(s, "0.1");
  s.clear();
  // Rounds to zero at two decimals but keeps its sign.
  NumberText(2).append(s, -0.004);
  EXPECT_EQ(s, "-0.00");
  // The longest fixed texts whole, alone and as a point's line.
  s.clear();
  NumberText(17).append(s, -1.7976931348623157e308);
  // Sign, 309 integer digits, point and 17 decimals: 328 characters that must not be truncated.
  EXPECT_EQ(s.size(), 1 + 309 + 1 + 17u);
  EXPECT_EQ(s.substr(0, 4), "-179");
  EXPECT_EQ(s.substr(s.size() - 18), "." + std::string(17, '0'));
  std::string line;
  NumberText(17).line(line, -1.7976931348623157e308, ' ', 1.5);
  EXPECT_EQ(line, s + " 1.50000000000000000\n");
  line.clear();
  shortest.line(line, 0.1, ',', -2.5e-300);
  EXPECT_EQ(line, "0.1,-2.5e-300\n");
}

// The own shortest formatting must write exactly what std::to_chars writes: the layouts at the
// points where fixed and scientific change over and where integers stop being exact, then random
// doubles of every exponent, of the coordinates' ranges and integers.
TEST(NumberText, ShortestIsStdToCharsByteForByte) {
  const auto same = [](double v) {
    char a[64], b[64];
    const char* ea = std::to_chars(a, a + sizeof a, v).ptr;
    // The free function, not a NumberText as in the test above. Both writers return the end of
    // their text and add no terminating zero, so the lengths come from the pointers.
    const char* eb = shortest(b, b + sizeof b, v);
    return std::string_view(a, static_cast<std::size_t>(ea - a)) ==
           std::string_view(b, static_cast<std::size_t>(eb - b));
  };
  for (const double v : {0.0,
                         -0.0,
                         1.0,
                         5.0,
                         10.0,
                         100.0,
                         1234567.0,
                         1e15,
                         1e16,
                         1e17,
                         0x1p53 - 1,
                         0x1p53,
                         0x1p53 + 2,
                         1e21,
                         1e22,
                         1e23,
                         1e100,
                         123456789012345678.0,
                         9007199254740993.0,
                         12345678901234567890.0,
                         0.1,
                         0.001,
                         1e-4,
                         1e-5,
                         1.5e-5,
                         1e-7,
                         1.25e-100,
                         5e-324,
                         2.2250738585072014e-308,
                         1.7976931348623157e308,
                         231.8611710191036,
                         -158.35043897269355,
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    // Comparing texts also covers NaN, which by value would not even equal itself.
    EXPECT_TRUE(same(v)) << v;
    EXPECT_TRUE(same(-v)) << -v;
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-400, 400);
  // Counts every mismatch among the 600000 values, but prints only the first five, in hexfloat so
  // that the exact double can be reproduced.
  int wrong = 0;
  for (int i = 0; i < 100000; ++i) {
    const double x = coordinate(random);
    // In order: raw bits for every exponent, a full-length coordinate, one rounded to six
    // decimals, up to five digits scaled by 1e-30 to 1e29, a whole number, and integers from -2^54
    // to 2^54, which straddle 2^53, where doubles stop holding every integer.
    for (const double v : {std::bit_cast<double>(random()), x, std::round(x * 1e6) / 1e6,
                           static_cast<double>(random() % 100000) *
                               std::pow(10.0, static_cast<int>(random() % 60) - 30),
                           std::round(x), static_cast<double>(random() >> 9) - 0x1p54})
      if (!same(v) && ++wrong <= 5) ADD_FAILURE() << std::hexfloat << v;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FormatXY, ATerminatorWhereEachFailedPointStoodAndAtEachCut) {
  Path p = {{1, 2, 1},
            {0, 0, 2, Mark::failed, Why::not_a_number},
            {0, 0, 3, Mark::failed, Why::one_number},
            {3, 4, 4},
            {5, 6, 0, Mark::cut},
            {7, 6, 0, Mark::cut, Why::none, true},
            {8, 9, 5}};
  std::string out;
  formatxy(onefeature(p), NumberText(std::nullopt), out);
  // Two failed points in a row give two terminators. The cut writes both its vertices, 5 6 and 7
  // 6, with one terminator between them because the second is flagged as a start; the last
  // terminator closes the segment.
  EXPECT_EQ(out, "1 2\n-9999\n-9999\n3 4\n5 6\n-9999\n7 6\n8 9\n-9999\n");

  // The first point failed: its terminator stands first.
  out.clear();
  formatxy(onefeature({{0, 0, 1, Mark::failed}, {1, 1, 2}}), NumberText(std::nullopt), out);
  EXPECT_EQ(out, "-9999\n1 1\n-9999\n");
}

TEST(FormatCsv, EveryPointARowWithItsStatus) {
  Path p = {{1.5, 2, 7},
            {0, 0, 8, Mark::failed, Why::outside_map},
            {3, 4, 9, Mark::suspect, Why::no_solution},
            {5, 6, 0, Mark::added}};
  std::string out = csvheader(true);
  formatcsv(onefeature(p), NumberText(std::nullopt), out);
  EXPECT_EQ(out,
            "segment,point,line,x,y,status\n"
            "3,1,7,1.5,2,ok\n"
            "3,2,8,,,outside_map\n"
            "3,3,9,3,4,no_solution\n"
            "3,4,,5,6,added\n");
}

TEST(FormatGeoJson, OneFeatureASegmentAMultiLineStringWhereCut) {
  Path p = {{170, 10, 1},
            {180, 15, 0, Mark::cut},
            {-180, 15, 0, Mark::cut, Why::none, true},
            {-170, 20, 2}};
  Batch b = onefeature(p);
  std::string out;
  formatgeojson(b, {}, NumberText(std::nullopt), out);
  EXPECT_EQ(out,
            ",\n{\"type\":\"Feature\",\"properties\":{\"segment\":3,\"first_line\":1,"
            "\"last_line\":2},\"geometry\":{\"type\":\"MultiLineString\",\"coordinates\":"
            "[[[170,10],[180,15]],[[-180,15],[-170,20]]]}}");
}

TEST(FormatGeoJson, AttributesAndRingsWoundAsRfc7946Asks) {
  Batch b;
  Feature& f = b.features.emplace_back();
  f.shape = Shape::polygon;
  f.segment = 1;
  f.fid = 7;
  // Clockwise outer ring: written counterclockwise.
  f.parts.emplace_back().rings.push_back({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
  // Values match the columns by position; the empty one becomes null.
  b.rows.push_back({Value(std::string("Fiji \"Viti\"")), Value(12.5), Value()});
  std::string out;
  formatgeojson(b, {{"name"}, {"area", FieldType::real}, {"note"}}, NumberText(std::nullopt), out);
  EXPECT_EQ(out,
            ",\n{\"type\":\"Feature\",\"id\":7,\"properties\":{\"segment\":1,\"name\":\"Fiji "
            "\\\"Viti\\\"\",\"area\":12.5,\"note\":null},\"geometry\":{\"type\":\"Polygon\","
            "\"coordinates\":[[[0,0],[1,1],[0,1],[0,0]]]}}");
}

}  // namespace
}  // namespace tx::cli
