#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ioerror.hpp"
#include "console/textfile.hpp"
#include "conversion/segmentio.hpp"
#include "tests/support/process.hpp"

namespace tx {
namespace {

struct Point {
  long double x, y;
};
using Segment = std::vector<Point>;

// A scratch file of the given bytes, removed with its directory at the end of the test.
class Fixture {
 public:
  explicit Fixture(const std::string& bytes) : path_(dir_ / "data.xy") {
    support::writefile(path_, bytes);
  }
  std::string path() const { return path_.string(); }

 private:
  support::Scratch dir_{"xyreader"};
  std::filesystem::path path_;
};

// Reads every segment the way the conversion does: until a segment is abandoned or the input is
// at its end after a segment. Values are the stored Real48 values.
std::vector<Segment> readsegments(const std::string& path) {
  TextFile in;
  in.openread(path);
  EXPECT_EQ(takeioerror(), 0);
  PointBuffers buf;
  std::vector<Segment> segments;
  bool continued = false;
  for (;;) {
    const SegmentRead r = readsegment(in, buf, continued);
    if (r.end == SegmentEnd::Abandoned) break;
    Segment s;
    for (int i = 1; i <= r.count; ++i) s.push_back({buf.xbuf[i].widen(), buf.ybuf[i].widen()});
    segments.push_back(s);
    continued = r.end == SegmentEnd::Full;
    if (in.eof()) break;
  }
  in.close();
  return segments;
}

std::vector<Segment> readall(const std::string& bytes) {
  return readsegments(Fixture(bytes).path());
}

// The value a decimal has in the buffers: the nearest Real48.
long double stored(long double v) { return Real48::narrow(v).widen(); }

std::string show(const std::vector<Segment>& segments) {
  std::string s;
  for (const auto& seg : segments) {
    s += "[";
    for (const auto& p : seg) {
      s += " (" + std::to_string(static_cast<double>(p.x)) + "," +
           std::to_string(static_cast<double>(p.y)) + ")";
    }
    s += " ]";
  }
  return s;
}

TEST(XYReader, Segments) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<Segment> expected;
  } cases[] = {
      {"one point", "1.5 2.5\r\n-9999\r\n", {{{1.5L, 2.5L}}}},
      {"values after y are skipped", "1.5 2.5 7.0 word\r\n-9999\r\n", {{{1.5L, 2.5L}}}},
      {"tabs separate", "\t1.5\t2.5\t\r\n-9999\r\n", {{{1.5L, 2.5L}}}},
      {"terminator forms",
       "1 2\r\n-9999 -9999\r\n3 4\r\n-9999.00\r\n5 6\r\n-9.999E3 end of line\r\n",
       {{{1, 2}}, {{3, 4}}, {{5, 6}}}},
      {"a terminator in the y position is a coordinate", "3.0 -9999\r\n-9999\r\n", {{{3, -9999}}}},
      {"empty segments", "-9999\r\n-9999\r\n1 2\r\n-9999\r\n", {{}, {}, {{1, 2}}}},
      {"a line with only x takes its y from the next line",
       "1\r\n2 99\r\n3 4\r\n-9999\r\n",
       {{{1, 2}, {3, 4}}}},
      {"the terminator taken as a y does not end the segment",
       "1\r\n-9999\r\n3 4\r\n-9999\r\n",
       {{{1, -9999}, {3, 4}}}},
      {"blank lines", "\r\n1 2\r\n\r\n  \r\n3 4\r\n-9999\r\n\r\n\r\n", {{{1, 2}, {3, 4}}}},
      {"no line end after the last terminator", "1 2\r\n-9999", {{{1, 2}}}},
      {"the unterminated last segment is dropped", "1 2\r\n-9999\r\n3 4\r\n5 6\r\n", {{{1, 2}}}},
      {"the unterminated last line is dropped", "1 2\r\n-9999\r\n3 4", {{{1, 2}}}},
      {"Ctrl-Z ends the file",
       "1 2\r\n-9999\r\n\x1a"
       "5 6\r\n-9999\r\n",
       {{{1, 2}}}},
      {"Ctrl-Z inside a segment abandons it", "1 2\r\n\x1a-9999\r\n", {}},
      {"LF line ends", "1.5 2.5 x\n3 4\n-9999\n5 6\n-9999\n", {{{1.5L, 2.5L}, {3, 4}}, {{5, 6}}}},
      {"CR line ends", "1.5 2.5 x\r3 4\r-9999\r5 6\r-9999\r", {{{1.5L, 2.5L}, {3, 4}}, {{5, 6}}}},
      {"mixed line ends", "1 2 x\n3 4 y\r5 6 z\r\n-9999\n", {{{1, 2}, {3, 4}, {5, 6}}}},
      {"empty file", "", {}},
      {"only blanks and line ends", "  \r\n\r\n\t\r\n", {}},
      // The buffers hold Real48: values are rounded to 40 bits in both builds, and the
      // terminator test is made on the rounded value.
      {"values are stored as Real48",
       "0.1 -123.456\r\n-9999.000000001\r\n",
       {{{stored(0.1L), stored(-123.456L)}}}},
      {"a value that rounds away from -9999 is a point",
       "-9999.00000002 1\r\n-9999\r\n",
       {{{stored(-9999.00000002L), 1}}}},
  };
  for (const auto& c : cases) {
    const auto got = readall(c.bytes);
    bool same = got.size() == c.expected.size();
    for (std::size_t s = 0; same && s < got.size(); ++s) {
      same = got[s].size() == c.expected[s].size();
      for (std::size_t p = 0; same && p < got[s].size(); ++p) {
        same = got[s][p].x == c.expected[s][p].x && got[s][p].y == c.expected[s][p].y;
      }
    }
    EXPECT_TRUE(same) << c.what << ": got " << show(got) << ", expected " << show(c.expected);
  }
}

// A line longer than a segment's room goes on in the next segment, which starts again at the
// last point written, so the two pieces meet and every point is kept.
TEST(XYReader, LongLineContinuesInTheNextSegment) {
  for (const int points : {MaxSegmentPoints, MaxSegmentPoints + 1, 2 * MaxSegmentPoints + 5}) {
    std::string bytes;
    for (int k = 1; k <= points; ++k) {
      bytes += std::to_string(k) + " " + std::to_string(-k) + "\r\n";
    }
    bytes += "-9999\r\n7 8\r\n-9999\r\n";
    const auto got = readall(bytes);
    std::vector<int> expectedfirst;  // the first x of each piece of the long line
    for (int first = 1;; first += MaxSegmentPoints - 1) {
      expectedfirst.push_back(first);
      if (first + MaxSegmentPoints - 1 >= points) break;
    }
    ASSERT_EQ(got.size(), expectedfirst.size() + 1) << points;
    for (std::size_t s = 0; s < expectedfirst.size(); ++s) {
      const int first = expectedfirst[s];
      const int last = std::min(points, first + MaxSegmentPoints - 1);
      ASSERT_EQ(got[s].size(), static_cast<std::size_t>(last - first + 1)) << points << " " << s;
      for (int k = first; k <= last; ++k) {
        const Point& p = got[s][static_cast<std::size_t>(k - first)];
        ASSERT_TRUE(p.x == k && p.y == -k) << points << " " << s << " " << k;
      }
    }
    ASSERT_EQ(got.back().size(), 1u);
    EXPECT_TRUE(got.back()[0].x == 7 && got.back()[0].y == 8);
  }
}

// A long line that the file leaves unterminated is dropped from its last full piece on, like any
// unterminated segment; the pieces before it were complete and stay.
TEST(XYReader, UnterminatedLongLine) {
  std::string bytes;
  for (int k = 1; k <= MaxSegmentPoints + 3; ++k) bytes += std::to_string(k) + " 0\r\n";
  const auto got = readall(bytes);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), static_cast<std::size_t>(MaxSegmentPoints));
}

// The reads of readsegment alone, one number at a time, without the common lines taken at once.
class NumberByNumber {
 public:
  NumberByNumber(TextFile& file, PointBuffers&) noexcept : file_(file) {}
  Real48 readstored() { return file_.readstored(); }
  void readln() { file_.readln(); }
  bool eof() { return file_.eof(); }

 private:
  CheckedTextFile file_;
};

// The segments of `bytes` as readsegment gives them, buffer words and ends, with the input of the
// programs' thread (the common lines converted at once) or number by number.
template <class Input>
std::vector<std::string> segmentwords(const std::string& bytes) {
  const Fixture file(bytes);
  TextFile in;
  in.openread(file.path());
  PointBuffers buf;
  std::vector<std::string> segments;
  bool continued = false;
  for (;;) {
    Input input(in, buf);
    const SegmentRead r = readsegment(input, buf, continued);
    std::string s = std::to_string(static_cast<int>(r.end)) + ":";
    for (int i = 1; i <= r.count; ++i)
      s += " " + std::to_string(buf.xbuf[i].word()) + "," + std::to_string(buf.ybuf[i].word());
    segments.push_back(s);
    if (r.end == SegmentEnd::Abandoned) break;
    continued = r.end == SegmentEnd::Full;
    if (in.eof()) break;
  }
  EXPECT_EQ(takeioerror(), 0);
  return segments;
}

// The common lines that the programs' thread converts where they lie in the read buffer give the
// numbers, segments and ends of the reads one number at a time: line ends of each kind, a y on a
// later line, words and tabs after y, tokens of 30 to 33 characters, the terminator written in
// many ways and the numbers beside it, a segment longer than the buffers, lines across the edge
// of the read buffer at every offset, and a Ctrl-Z that ends the text.
TEST(XYReader, CommonLinesAsNumberByNumber) {
  std::uint64_t state = 20261222;
  const auto below = [&state](int n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  };
  const char* const specials[] = {"-9999",
                                  "-9999.00",
                                  "-09999",
                                  "-9.999e3",
                                  "-9998.99999999999",
                                  "-9999.5",
                                  "-9998",
                                  "-99990",
                                  "9999",
                                  "+9999",
                                  "-0.0",
                                  "0",
                                  "000000000000000000000000001.25",
                                  "-0000000000000000000000000002.5",
                                  "123456789012345678901234567890123"};
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "  words\r\n", "\t\n", " \r\n"};
  std::string lines;
  for (int k = 0; k < 12000; ++k) {
    const auto number = [&] {
      if (below(40) == 0) return std::string(specials[below(std::size(specials))]);
      const int whole = below(2) == 0 ? below(100) : below(2000000);
      return std::string(below(2) == 0 ? "-" : "") + std::to_string(whole) + "." +
             std::to_string(below(10)) + std::to_string(below(10));
    };
    lines += number() +
             (below(15) == 0  ? "\r\n"
              : below(4) == 0 ? "\t "
                              : " ") +
             number() + ends[below(std::size(ends))];
    if (below(900) == 0) lines += "-9999\r\n";
  }
  lines += "-9999\r\n";
  for (const int offset : {0, 1, 2, 31, 32, 33, 63, 64, 65, 100}) {
    const std::string text = std::string(static_cast<std::size_t>(offset), ' ') + lines;
    EXPECT_EQ(segmentwords<StoredInput>(text), segmentwords<NumberByNumber>(text))
        << "offset " << offset;
  }
  // A Ctrl-Z in the middle of a line, with more lines after it; the file ending inside a line.
  const std::string ended = lines.substr(0, 70000) + "12.5\x1a 17\r\n" + lines;
  EXPECT_EQ(segmentwords<StoredInput>(ended), segmentwords<NumberByNumber>(ended));
  const std::string cut = lines.substr(0, 90001);
  EXPECT_EQ(segmentwords<StoredInput>(cut), segmentwords<NumberByNumber>(cut));
}

// A hundred common point lines, which the programs' thread converts where they lie.
std::string hundredlines() {
  std::string lines;
  for (int k = 0; k < 100; ++k) lines += std::to_string(k) + ".25 -" + std::to_string(k) + ".5\r\n";
  return lines;
}

// The file is made before the child process that dies reading it, which removes nothing.
void readfile(const std::string& path) {
  readsegments(path);
  std::exit(0);
}

TEST(XYReaderDeathTest, NotANumberStops) {
  const char* files[] = {
      "1.5;2.5\r\n-9999\r\n",        // a semicolon glued between x and y
      "1.5 ; 2.5\r\n-9999\r\n",      // a semicolon as y
      "X Y\r\n1 2\r\n-9999\r\n",     // a header line of words
      "1 2\r\n-9999\r\n12,5 3\r\n",  // a decimal comma in a later segment
  };
  const std::string common = hundredlines();
  for (const char* f : files) {
    for (const std::string& text : {std::string(f), common + f + common}) {
      const Fixture file(text);
      EXPECT_EXIT(readfile(file.path()), testing::ExitedWithCode(106), "") << f;
    }
  }
}

// A number beyond the range of the 48-bit buffers: the standard build cannot read it (106), the
// coprocessor build reads it and stops at the store (205).
TEST(XYReaderDeathTest, OutOfRangeStops) {
  const std::string common = hundredlines();
  for (const std::string line : {"1e39 0\r\n", "0 -1e39\r\n"}) {
    for (const std::string& text : {line + "-9999\r\n", common + line + common + "-9999\r\n"}) {
      const Fixture file(text);
      EXPECT_EXIT(orreport([&] { readfile(file.path()); }),
                  testing::ExitedWithCode(CoprocessorBuild ? 205 : 106), "")
          << text.size();
    }
  }
}

}  // namespace
}  // namespace tx
