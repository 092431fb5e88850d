// The X/Y reader of the converter, the batches it is cut into, and the other text inputs.
#include "textinput.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <terrax/pool.hpp>
#include <thread>
#include <vector>

#include "format.hpp"
#include "tests/support/process.hpp"

namespace tx::cli {
namespace {

using tx::support::readfile;
using tx::support::Scratch;
using tx::support::writefile;

Batch parse(const std::string& text) {
  Batch b;
  for (const TextSpan& span : cutspans(text, text.size() + 1)) parsexy(text, span, "in.xy", b);
  return b;
}

// A text read in pieces reads as the whole text: the same points, numbers and messages.
void expectsameaswhole(const Batch& pieces, const Batch& whole) {
  std::string got, want;
  formatcsv(pieces, NumberText(std::nullopt), got);
  formatcsv(whole, NumberText(std::nullopt), want);
  EXPECT_EQ(got, want);
  ASSERT_EQ(pieces.messages.size(), whole.messages.size());
  for (std::size_t i = 0; i < whole.messages.size(); ++i)
    EXPECT_EQ(pieces.messages[i].text, whole.messages[i].text);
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
  Batch pieces;
  int spans = 0;
  for (const TextSpan& span : cutspans(text, 100)) {
    ++spans;
    if (span.end < text.size()) {
      EXPECT_EQ(text.substr(span.end - 6, 6), "-9999\n");
    }
    parsexy(text, span, "in.xy", pieces);
  }
  EXPECT_GT(spans, 10);
  std::string a, b;
  formatcsv(whole, NumberText(std::nullopt), a);
  formatcsv(pieces, NumberText(std::nullopt), b);
  EXPECT_EQ(a, b);
}

// A number is never taken from the next line, and what follows the two numbers of a line is
// skipped up to its line feed, whatever blanks stand around them.
TEST(ReadXY, EachLineEndsAtItsLineFeed) {
  struct Case {
    std::string text, csv;
  };
  const Case cases[] = {
      {"7 \n8 9\n", "1,1,1,,,one_number\n1,2,2,8,9,ok\n"},
      {"7\t\r\n8 9", "1,1,1,,,one_number\n1,2,2,8,9,ok\n"},
      {" 1\t2 \n3 4 5 six\n", "1,1,1,1,2,ok\n1,2,2,3,4,ok\n"},
      {"1 2\r3 4\n5 6", "1,1,1,1,2,ok\n1,2,2,5,6,ok\n"},
      {"-9999 \n1 2\n-9999.0\t x\n\n3 4\n", "2,1,2,1,2,ok\n3,1,5,3,4,ok\n"},
      {"1 \n\n-9999\n", "1,1,1,,,one_number\n"},
  };
  for (const Case& c : cases) {
    const Batch b = parse(c.text);
    std::string csv;
    formatcsv(b, NumberText(std::nullopt), csv);
    EXPECT_EQ(csv, c.csv) << testing::PrintToString(c.text);
  }
}

// However the text falls into blocks, and on however many threads they are looked at, the spans
// tile the text, end after terminator lines, and read as the whole text does: the same points,
// segment, point and line numbers, and messages.
TEST(ReadXY, SpansOfEveryBlockSizeReadAsTheWholeText) {
  std::string longsegment, shortsegments = "1 2\n-9999\n";
  for (int p = 0; p < 40; ++p) longsegment += std::to_string(p) + ".5 " + std::to_string(-p) + "\n";
  for (int k = 0; k < 6; ++k)  // every kind of terminator and look-alike at many places
    shortsegments += "3 4\n-09999\n-0 5\n -9999\n-9 9\n\t-9999.0 x\n-90 1\n-9999e0\n";
  const std::string texts[] = {
      "1 2\n3 4\n-9999\n5 6\n-9999\n",
      "-9999\n-9999\n\n-9999\n",                               // only terminators, a blank
      "1 2\r\n -9999\r\n\t-9999.0 x\r\n3 4\r\n-09999\r\n5 6",  // CR LF, spaces, no last LF
      "-99990 1\n-9 9\n-0 0\n-9999\n7 x\n8\n-9999\n9 9\n",     // look-alikes, bad lines
      longsegment + "-9999\n" + longsegment + longsegment + "-9999\n1 1\n-9999\n" + longsegment,
      shortsegments + "5 6",
  };
  terrax::Pool three(3);
  for (const std::string& text : texts) {
    const Batch whole = parse(text);
    for (terrax::Pool* pool : {static_cast<terrax::Pool*>(nullptr), &three}) {
      for (std::size_t target = 1; target <= text.size() + 1; ++target) {
        SCOPED_TRACE(testing::Message() << "target " << target << (pool ? ", 3 threads" : "")
                                        << ", text " << testing::PrintToString(text));
        const std::vector<TextSpan> spans = cutspans(text, target, pool);
        Batch pieces;
        std::size_t at = 0;
        for (const TextSpan& span : spans) {
          ASSERT_EQ(span.begin, at);
          ASSERT_LT(span.begin, span.end);
          if (span.end < text.size()) {
            const std::size_t start = text.rfind('\n', span.end - 2) + 1;  // npos + 1 is 0
            Batch line;
            parsexy(text, {start, span.end, 1, 1}, "in.xy", line);
            ASSERT_EQ(line.points, 0u) << "a span ends after " << text.substr(start);
          }
          at = span.end;
          parsexy(text, span, "in.xy", pieces);
        }
        ASSERT_EQ(at, text.size());
        expectsameaswhole(pieces, whole);
      }
    }
  }
}

// The features of a batch already written, given back as its spare ones, come out of the reader as
// new ones: whatever they held before (polygons of several parts and rings, attributes, a feature
// id, a long ring, no parts at all), and whether they are fewer or more than the segments.
TEST(ReadXY, SpareFeaturesReadAsNewOnes) {
  const std::string text = "1 2\n3 4\n-9999\n-9999\n5 x\n6 7\n-9999\n8 9\n-9999\n10 11\n";
  const auto texts = [](const Batch& b) {
    std::string out;
    formatcsv(b, NumberText(std::nullopt), out);
    formatgeojson(b, {}, NumberText(std::nullopt), out);
    return out;
  };
  const std::string want = texts(parse(text));
  const auto used = [] {
    std::vector<Feature> spare(3);
    spare[0].shape = Shape::polygon;
    spare[0].fid = 7, spare[0].row = 3, spare[0].multi = true, spare[0].segment = 9;
    spare[0].parts.resize(2);
    spare[0].parts[0].rings.resize(3);
    for (Path& ring : spare[0].parts[0].rings)
      ring.assign(4, Vertex{1, 1, 5, Mark::cut, Why::none, true});
    spare[1].shape = Shape::point;
    spare[1].parts.resize(1);
    spare[1].parts[0].rings.resize(1);
    spare[1].parts[0].rings[0].assign(5000, Vertex{2, 2, 6, Mark::failed, Why::latitude, false});
    return spare;  // and spare[2] with no parts at all
  };
  for (const std::size_t count : {1, 3, 9}) {
    Batch b;
    while (b.spare.size() < count)
      for (Feature& f : used())
        if (b.spare.size() < count) b.spare.push_back(std::move(f));
    for (const TextSpan& span : cutspans(text, text.size() + 1)) parsexy(text, span, "in.xy", b);
    EXPECT_EQ(texts(b), want) << count << " spare features";
    EXPECT_EQ(b.features.size() + b.spare.size(), std::max<std::size_t>(count, 5));
  }
}

// The numbers of the common lines, read by their shape wherever they stand in the text, are the
// doubles that parsenumber reads from their tokens (the same as std::from_chars), and a token of
// another shape is read, or refused, as parsenumber reads or refuses it.
TEST(ReadXY, EveryNumberShapeReadsAsItsToken) {
  const char* const shapes[] = {"0",
                                "-0",
                                "5.",
                                ".5",
                                "-.5",
                                "007.25",
                                "-0.0000000000000001",
                                "12345678",
                                "123456789.5",
                                "12345678.12345678901",
                                "1.2345678901234567",
                                "-1.23456789012345678",
                                "0.12345678901234567",
                                "1234567890123456789",
                                "12345678901234567890",
                                "99999999.999999999999",
                                "9007199254740993",
                                "-9007199254740993.0",
                                "1.5.3",
                                "12a",
                                "1e5",
                                "-",
                                ".",
                                "+4"};
  std::mt19937_64 random(11);
  std::vector<std::pair<std::string, std::string>> tokens;
  std::string text;
  for (int i = 0; i < 60000; ++i) {
    std::string t[2];
    for (std::string& s : t) {
      char buffer[48];
      const double v = std::uniform_real_distribution<double>(-500, 500)(random);
      switch (random() % 4) {
        case 0:
          s = shapes[random() % std::size(shapes)];
          break;
        case 1:
          std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(random() % 19), v);
          s = buffer;
          break;
        case 2:
          s = std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
          break;
        default:
          const double w = std::bit_cast<double>(random());
          s = std::isfinite(w) ? std::string(buffer, std::to_chars(buffer, std::end(buffer), w).ptr)
                               : "1";
      }
    }
    const char* const gaps[] = {" ", "\t", "  ", " \t "};
    text += (random() % 8 == 0 ? " " : "") + t[0] + gaps[random() % 4] + t[1] +
            (random() % 8 == 0 ? "\t\n" : "\n");
    tokens.emplace_back(t[0], t[1]);
  }
  const Batch b = parse(text);
  ASSERT_EQ(b.features.size(), 1u);
  const Path& ring = b.features[0].parts[0].rings[0];
  ASSERT_EQ(ring.size(), tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    double x = 0, y = 0;
    const bool good = parsenumber(tokens[i].first, x) == Why::none &&
                      parsenumber(tokens[i].second, y) == Why::none;
    const Vertex& v = ring[i];
    ASSERT_EQ(v.mark != Mark::failed, good) << tokens[i].first << " " << tokens[i].second;
    if (good) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(v.a), std::bit_cast<std::uint64_t>(x))
          << tokens[i].first;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(v.b), std::bit_cast<std::uint64_t>(y))
          << tokens[i].second;
    }
  }
}

// A text through a pipe, read in pieces of many sizes, reads as the whole text does: the same
// points, segment and line numbers and messages, whether a segment goes on over several pieces or
// the text ends at a Ctrl-Z in a later piece (what follows it is still read from the pipe).
TEST(ReadStream, PiecesReadAsTheWholeText) {
  std::string longsegment, after(100000, 'z');
  for (int p = 0; p < 40; ++p) longsegment += std::to_string(p) + ".5 " + std::to_string(-p) + "\n";
  const std::string texts[] = {
      "1 2\n" + longsegment + "-9999\n3 4\n-9999\n-9999\n5 x\n" + longsegment + "7 8",
      "1 2\n-9999\n3 4\r\n -9999\r\n6\n5 6\n-9999\n7 8\n\x1a"
      "9 9\n-9999\n" +
          after,
  };
  for (const std::string& text : texts) {
    const Batch whole = parse(text.substr(0, text.find('\x1a')));
    for (const std::size_t piece : {1, 2, 3, 7, 16, 50, 300, 100000}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", " << text.substr(0, 20));
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      const std::size_t head = text.find('\n') + 1;
      std::thread writer([&] {
        for (std::size_t at = head; at < text.size();) {
          const ssize_t n = ::write(ends[1], text.data() + at, text.size() - at);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
      });
      Batch pieces;
      {
        TextStream stream(ends[0], false, text.substr(0, head), piece);
        TextStream::Piece p;
        while (stream.next(p, 64, nullptr))
          for (const TextSpan& span : p.spans) parsexy(*p.text, span, "in.xy", pieces);
        EXPECT_EQ(stream.error(), 0);
      }
      char rest = 0;
      EXPECT_EQ(::read(ends[0], &rest, 1), 0) << "the pipe is read to its end";
      writer.join();
      ::close(ends[0]);
      expectsameaswhole(pieces, whole);
    }
  }
}

// A regular file is read through a mapping, a pipe by reads; either way the text ends at the
// first Ctrl-Z, and a large file's first Ctrl-Z is found when it is looked for on all threads.
TEST(ReadSource, TheTextEndsAtTheFirstCtrlZ) {
  Scratch dir;
  terrax::Pool four(4);
  std::string big(13 << 20, ' ');
  for (std::size_t i = 99; i < big.size(); i += 100) big[i] = '\n';
  big[(9 << 20) + 5] = '\x1a';
  big[(5 << 20) + 3] = '\x1a';
  big[(11 << 20) + 1] = '\x1a';
  writefile(dir / "big.xy", big);
  writefile(dir / "small.xy", std::string("1 2\n\x1a"
                                          "3 4\n"));
  writefile(dir / "empty.xy", "");
  struct Case {
    std::string file;
    terrax::Pool* pool;
    std::size_t size;
  };
  const Case cases[] = {{"big.xy", &four, (5 << 20) + 3},
                        {"big.xy", nullptr, (5 << 20) + 3},
                        {"small.xy", &four, 4},
                        {"empty.xy", &four, 0}};
  for (const Case& c : cases) {
    TextSource source;
    ASSERT_TRUE(readsource(dir / c.file, source, c.pool)) << c.file;
    EXPECT_EQ(source.name, (dir / c.file).string());
    EXPECT_EQ(source.bytes.size(), c.size) << c.file;
    EXPECT_EQ(source.bytes.substr(0, 3), readfile(dir / c.file).substr(0, 3)) << c.file;
  }
  TextSource missing;
  EXPECT_FALSE(readsource(dir / "missing.xy", missing));
  EXPECT_EQ(errno, ENOENT);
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
    // Small values with many decimals, and the shortest texts of doubles of every exponent (what
    // the converter itself writes).
    std::snprintf(text, sizeof text, "%.*f", 20 + static_cast<int>(random() % 8), v * 1e-6);
    same(text);
    const double w = std::bit_cast<double>(random());
    if (std::isfinite(w)) same(std::string(text, std::to_chars(text, text + sizeof text, w).ptr));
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
