/*
 * Checks the text that XYWriter produces by writing to string streams and comparing whole outputs,
 * so line ends and terminators count as much as digits. The helper written() takes a list of
 * segments through the required order, segment() for each and then finish(), and the tests use its
 * result as input for XYReader or as the expected text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "terrax/files.hpp"

namespace {

using terrax::Sheet;
using terrax::XYWriter;

std::string written(const std::vector<std::vector<Sheet>>& segments,
                    std::optional<int> decimals = std::nullopt) {
  std::ostringstream out;
  XYWriter writer(out, "out.xy", decimals);
  for (const auto& s : segments) writer.segment(s);
  writer.finish();
  return out.str();
}

TEST(XYWriter, WritesPointLinesAndTerminatorsWithCrLf) {
  // Three segments give three -9999 lines; the empty one leaves two in a row. Negative zero keeps
  // its sign.
  EXPECT_EQ(written({{{1.5, -2}, {0.1, 1e-7}}, {}, {{-0.0, 123456.25}}}),
            "1.5 -2\r\n0.1 1e-07\r\n-9999\r\n-9999\r\n-0 123456.25\r\n-9999\r\n");
  // The double nearest 1.005 lies just below it, hence 1.00 and not 1.01.
  EXPECT_EQ(written({{{1.005, -2.5}, {-0.001, 7}}}, 2), "1.00 -2.50\r\n-0.00 7.00\r\n-9999\r\n");
}

// Every coordinate the writer accepts reads back as the same double, in the same segments.
TEST(XYWriter, ReadsBackExactly) {
  // 0.1 + 0.2 needs 17 significant digits, and -9998.999999999998 would turn into the terminator
  // if rounded to fewer digits.
  const std::vector<std::vector<Sheet>> segments = {
      {{0.1 + 0.2, -417.123456789012}, {1.0 / 3, 9999}}, {{-9998.999999999998, -9999}}};
  std::istringstream in(written(segments));
  terrax::XYReader reader(in, "in.xy", terrax::Arithmetic::precise);
  for (const auto& expected : segments) {
    const auto segment = reader.next();
    ASSERT_TRUE(segment);
    ASSERT_EQ(segment->points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(segment->points[i].x, expected[i].x);
      EXPECT_EQ(segment->points[i].y, expected[i].y);
    }
  }
  // The last terminator closes its segment and must not show up as a further, empty one.
  EXPECT_FALSE(reader.next());
}

// A point that could not be read back as it stands is refused, and nothing of its segment is
// written: not finite, or an x that the reader takes for the terminator (y may be -9999).
TEST(XYWriter, RefusesPointsThatWouldNotReadBack) {
  constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    Sheet point;
    std::optional<int> decimals;
  };
  // The rounded text decides: -9999.001 with 2 decimals becomes -9999.00, and -9998.6 with 0
  // becomes -9999.
  for (const Case& c : {Case{{Nan, 0}, {}}, Case{{0, Inf}, {}}, Case{{-9999, 1}, {}},
                        Case{{-9999.001, 1}, 2}, Case{{-9998.6, 1}, 0}}) {
    std::ostringstream out;
    XYWriter writer(out, "out.xy", c.decimals);
    writer.segment(std::vector<Sheet>{{1, 2}});
    // The good point 3 4 comes first, so a writer that put out points before checking the whole
    // segment would fail the comparison below.
    EXPECT_THROW(writer.segment(std::vector<Sheet>{{3, 4}, c.point}), std::invalid_argument)
        << c.point.x << " " << c.point.y;
    writer.finish();
    EXPECT_EQ(out.str(), written({{{1, 2}}}, c.decimals));
  }
  EXPECT_EQ(written({{{-9999.001, -9999}}}), "-9999.001 -9999\r\n-9999\r\n");
}

TEST(XYWriter, ReportsFilesThatCannotBeCreatedOrWritten) {
  try {
    XYWriter writer(std::filesystem::path("/nonexistent-dir/out.xy"));
    FAIL() << "no error";
  } catch (const terrax::FileError& e) {
    EXPECT_EQ(e.file(), "/nonexistent-dir/out.xy");
    EXPECT_EQ(e.line(), 0);
  }
  std::ostringstream out;
  XYWriter writer(out, "out.xy");
  writer.segment(std::vector<Sheet>{{1, 2}});
  out.setstate(std::ios::badbit);
  try {
    writer.segment(std::vector<Sheet>{{3, 4}});
    FAIL() << "no error";
  } catch (const terrax::FileError& e) {
    EXPECT_EQ(std::string(e.what()), "out.xy:3: write failed");
  }
  EXPECT_THROW(XYWriter(out, "out.xy", 31), std::invalid_argument);
}

}  // namespace
