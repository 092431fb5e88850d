// The X/Y reader of the converter, the batches it is cut into, and the other text inputs.
#include "textinput.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "format.hpp"

namespace tx::cli {
namespace {

Batch parse(const std::string& text) {
  Batch b;
  SpanCutter cutter(text, text.size() + 1);
  while (auto span = cutter.next()) parsexy(text, *span, "in.xy", b);
  return b;
}

TEST(ReadXY, SegmentsPointsAndTheReasonOfEveryBadLine) {
  const std::string text =
      "1.5 2.5\r\n"      // 1: a point, CR LF
      "\n"               // 2: blank, skipped
      "3 4 7.0 word\n"   // 3: the rest after y is skipped
      "-9999\n"          // 4: end of segment 1
      "-9999.00 junk\n"  // 5: an empty segment 2
      "5,5 6\n"          // 6: not a number
      "7\n"              // 7: one number
      "8 inf\n"          // 8: not finite
      "+9 -9999\n"       // 9: -9999 as y is a coordinate
      "x y\n"            // 10: a header of words
      "10 11";           // 11: last segment without terminator is kept
  const Batch b = parse(text);
  ASSERT_EQ(b.features.size(), 3u);
  EXPECT_EQ(b.features[0].segment, 1);
  EXPECT_EQ(b.features[1].segment, 2);
  EXPECT_TRUE(b.features[1].parts[0].rings[0].empty());
  const Path& first = b.features[0].parts[0].rings[0];
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].a, 1.5);
  EXPECT_EQ(first[1].b, 4);
  EXPECT_EQ(first[1].line, 3);
  const Path& third = b.features[2].parts[0].rings[0];
  ASSERT_EQ(third.size(), 6u);
  const Why whys[] = {Why::not_a_number, Why::one_number,   Why::not_finite,
                      Why::none,         Why::not_a_number, Why::none};
  for (std::size_t i = 0; i < third.size(); ++i) {
    EXPECT_EQ(third[i].why, whys[i]) << "line " << third[i].line;
    EXPECT_EQ(third[i].mark == Mark::failed, whys[i] != Why::none);
  }
  EXPECT_EQ(third[3].b, -9999);
  EXPECT_EQ(b.points, 8u);
  EXPECT_EQ(b.failed, 4u);
  ASSERT_EQ(b.messages.size(), 4u);
  EXPECT_EQ(b.messages[0].text, "in.xy:6: '5,5' is not a number");
  EXPECT_EQ(b.messages[1].text, "in.xy:7: a point needs two numbers; the line holds one");
  EXPECT_EQ(b.messages[2].text, "in.xy:8: 'inf' is not a finite number");
  EXPECT_EQ(b.messages[3].text, "in.xy:10: 'x' is not a number");
}

TEST(ReadXY, SpansEndAtTerminatorsAndCarryLineAndSegmentNumbers) {
  std::string text;
  for (int s = 0; s < 50; ++s) {
    for (int p = 0; p < 7; ++p) text += std::to_string(s) + " " + std::to_string(p) + "\n";
    text += "-9999\n";
  }
  const Batch whole = parse(text);
  SpanCutter cutter(text, 100);
  Batch pieces;
  int spans = 0;
  while (auto span = cutter.next()) {
    ++spans;
    if (span->end < text.size()) {
      EXPECT_EQ(text.substr(span->end - 6, 6), "-9999\n");
    }
    parsexy(text, *span, "in.xy", pieces);
  }
  EXPECT_GT(spans, 10);
  std::string a, b;
  formatcsv(whole, NumberText(std::nullopt), a);
  formatcsv(pieces, NumberText(std::nullopt), b);
  EXPECT_EQ(a, b);
}

// The converter reads the common decimals by a fast path of its own: it must give the double that
// std::from_chars gives, bit for bit, and leave every other text to it.
TEST(ParseNumber, TheSameDoubleAsFromChars) {
  auto same = [](const std::string& t) {
    double fast = 0, slow = 0;
    const Why w = parsenumber(t, fast);
    std::string_view v = t;
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    const auto r = std::from_chars(v.data(), v.data() + v.size(), slow);
    const bool number = r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(slow);
    EXPECT_EQ(w == Why::none, number) << t;
    if (number) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow)) << t;
    }
  };
  for (const char* t : {"0",
                        "-0",
                        "-0.0",
                        "12",
                        "-3.5",
                        ".5",
                        "5.",
                        "1e-3",
                        "+1E+3",
                        "-9999",
                        "-9999.00",
                        "0.1",
                        "0.3",
                        "9007199254740993",
                        "90071992547409930e-1",
                        "123456789012345678901",
                        "1e22",
                        "1e23",
                        "4.9e-324",
                        "1.7976931348623157e308",
                        "1e400",
                        ".",
                        "-",
                        "e5",
                        "1e",
                        "1.2.3",
                        "0x10",
                        "1,5",
                        "inf",
                        "nan",
                        "--1",
                        "00000000000000000000000001.5",
                        "0.000000000000000000000000123"})
    same(t);
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    char text[40];
    const double v = std::uniform_real_distribution<double>(-500, 500)(random);
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 18), v);
    same(text);
    std::snprintf(text, sizeof text, "%.*e", static_cast<int>(random() % 20), v);
    same(text);
  }
}

TEST(ReadCsv, CoordinatesBySegmentAndStatus) {
  TextSource src{"in.csv",
                 "segment,point,line,lon,lat,status\n"
                 "1,1,1,10,20,ok\n"
                 "1,2,2,,,outside_map\n"
                 "1,3,3,11,\"21\",ok\n"
                 "2,1,5,12,22,ok\n"};
  Batch b;
  std::string error;
  ASSERT_TRUE(parsecsv(src, b, error)) << error;
  ASSERT_EQ(b.features.size(), 2u);
  const Path& p = b.features[0].parts[0].rings[0];
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].mark, Mark::failed);
  EXPECT_EQ(p[2].b, 21);
  EXPECT_EQ(b.failed, 1u);
  TextSource bad{"bad.csv", "a,b\n1,2\n"};
  EXPECT_FALSE(parsecsv(bad, b, error));
  EXPECT_EQ(error, "bad.csv:1: the header names no lon/lat (or x/y) columns");
}

TEST(ReadAtlas, PairsAreLatitudeFirstAndTheFixedPairIsLeftOut) {
  TextSource src{"in.DAT",
                 "FORMAT\r\n(10F8.2)\r\nREAD\r\n"
                 "   3\r\n"
                 " 1000.0     0.0    12.34   56.78   -5.50 -120.25\r\n"
                 "   1\r\n"
                 " 1000.0     0.0 \r\n"
                 "   0\r\n\r\n"};
  Batch b;
  std::string error;
  ASSERT_TRUE(looksatlas(src.bytes));
  ASSERT_TRUE(parseatlas(src, b, error)) << error;
  ASSERT_EQ(b.features.size(), 2u);
  const Path& p = b.features[0].parts[0].rings[0];
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].a, 56.78);
  EXPECT_EQ(p[0].b, 12.34);
  EXPECT_EQ(p[1].a, -120.25);
  EXPECT_TRUE(b.features[1].parts[0].rings[0].empty());

  TextSource cut{"cut.DAT", "FORMAT\n(10F8.2)\nREAD\n   3\n 1000.0     0.0    12.34\n"};
  EXPECT_FALSE(parseatlas(cut, b, error));
  EXPECT_EQ(error, "cut.DAT:5: the file ends before the trailer line 0");
}

}  // namespace
}  // namespace tx::cli
