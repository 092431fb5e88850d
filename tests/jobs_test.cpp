// The file conversion on several threads: TERRAX_JOBS, and the program's every effect the same
// for any number of them (the data file, the screen, the run-time failure report, the exit code),
// also when the run stops in the middle of a segment.
#include "conversion/jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/xyreader.hpp"
#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "tests/support/process.hpp"
#include "tests/support/pty.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;
using support::readfile;
using support::Scratch;
using support::writefile;

TEST(ConversionJobs, FromTheEnvironmentValue) {
  const struct {
    const char* text;
    unsigned cores;
    unsigned jobs;
  } cases[] = {
      {nullptr, 15, 15}, {"", 15, 15},    {"1", 15, 1},         {"2", 15, 2},
      {"40", 15, 40},    {"0", 15, 15},   {"-2", 15, 15},       {"3x", 15, 15},
      {" 3", 15, 15},    {"256", 4, 256}, {"257", 4, 256},      {"99999999999999999999", 4, 256},
      {nullptr, 0, 1},   {"abc", 0, 1},   {nullptr, 1000, 256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conversionjobs(c.text, c.cores), c.jobs)
        << (c.text ? c.text : "(unset)") << " on " << c.cores;
  }
}

const fs::path Source = TERRAX_SOURCE_DIR;

// Everything a run leaves: its exit code, standard output (the failure report), standard error
// (the screen's text without a terminal), and the data file.
struct RunEnd {
  int exitcode;
  std::string out, err, data;
  bool operator==(const RunEnd&) const = default;
};

// The run of the program on `file` with `jobs` threads; with a file size limit of `blocks` 512-byte
// blocks when that is not 0.
RunEnd convert(const fs::path& dir, const std::string& file, const std::string& format,
               unsigned jobs, int blocks = 0) {
  std::vector<std::string> env = support::environment({"TERRAX_JOBS", "87"});
  env.push_back("TERRAX_JOBS=" + std::to_string(jobs));
  const fs::path data = dir / (fs::path(file).stem().string() + ".DAT");
  fs::remove(data);
  const std::string limited = "ulimit -f " + std::to_string(blocks) + "; exec " +
                              support::quote(TERRAX_PROGRAM) + " " + file + " " + format;
  const support::ChildEnd end = blocks == 0
                                    ? support::runprogram(TERRAX_PROGRAM, {file, format}, env, dir)
                                    : support::runprogram("/bin/sh", {"-c", limited}, env, dir);
  return {end.exitcode, end.out, end.err, fs::exists(data) ? readfile(data) : std::string()};
}

// The job counts to compare with one: two, an odd count that cuts segments unevenly, and every
// core.
std::vector<unsigned> jobcounts() {
  return {2, 7, std::max(2u, std::thread::hardware_concurrency())};
}

// A deterministic spread of points over the whole sheet, as X/Y lines of `decimals` decimals.
std::string pointline(std::uint64_t& state) {
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  const int lon = static_cast<int>(next() * 36000) - 18000;  // hundredths of a degree
  const int lat = static_cast<int>(next() * 17980) - 8990;
  Real x, y;
  c2xy(degtorad(Real(lat) / 100), degtorad(Real(lon) / 100), x, y);
  char line[64];
  std::snprintf(line, sizeof line, "%.2Lf %.2Lf\r\n", extendedvalue(x), extendedvalue(y));
  return line;
}

// Segments of 1, 3, 9000 (two segments in the file, the line going on in the second), 500 and
// 40 points.
std::string generated() {
  std::uint64_t state = 20261222;
  std::string text;
  for (const int n : {1, 3, 9000, 500, 40}) {
    for (int k = 0; k < n; ++k) text += pointline(state);
    text += "-9999\r\n";
  }
  return text;
}

// `count` point lines from `state` on.
std::string pointlines(std::uint64_t& state, int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += pointline(state);
  return text;
}

TEST(ConversionJobs, SameRunForEveryJobCount) {
  Scratch dir("jobs");
  fs::copy_file(Source / "data" / "land110m.xy", dir / "land110m.xy");
  writefile(dir / "generated.xy", generated());
  // The file ends inside a line of two segments: what was written of it is taken back.
  std::uint64_t state = 3;
  writefile(dir / "unended.xy", pointlines(state, 700) + "-9999\r\n" + pointlines(state, 8500));
  for (const std::string file : {"land110m.xy", "generated.xy", "unended.xy"}) {
    for (const std::string format : {"-Fasc", "-Fatl"}) {
      const RunEnd one = convert(dir.path(), file, format, 1);
      ASSERT_EQ(one.exitcode, 0) << file << format << one.err;
      ASSERT_GT(one.data.size(), 1000u) << file << format;
      for (const unsigned jobs : jobcounts()) {
        EXPECT_TRUE(convert(dir.path(), file, format, jobs) == one)
            << file << " " << format << " with " << jobs << " jobs";
      }
    }
  }
}

// A point far beyond the pole line as the 150th of a segment of 300: the coprocessor build runs
// out of Newton iterations (254), the standard build overflows (205). Only the segment before
// it is in the file, and the screen shows the counters of that point.
TEST(ConversionJobs, StopInsideASegment) {
  Scratch dir("jobs");
  std::uint64_t state = 7;
  std::string text;
  for (int k = 0; k < 200; ++k) text += pointline(state);
  text += "-9999\r\n";
  for (int k = 1; k <= 300; ++k) text += k == 150 ? "50 2000\r\n" : pointline(state);
  text += "-9999\r\n0 0\r\n-9999\r\n";
  writefile(dir / "stop.xy", text);

  const RunEnd one = convert(dir.path(), "stop.xy", "-Fasc", 1);
  EXPECT_EQ(one.exitcode, CoprocessorBuild ? 254 : 205);
  EXPECT_NE(one.err.find("Converting Line-Segment:    2        Point:   150"), std::string::npos)
      << one.err;
  if (CoprocessorBuild) {
    EXPECT_NE(one.err.find("MAXITS exceeded in newt"), std::string::npos) << one.err;
  } else {
    EXPECT_TRUE(one.out.starts_with("Runtime error 205 at ")) << one.out;
  }
  // The first segment: 200 point lines and its terminator.
  EXPECT_EQ(std::count(one.data.begin(), one.data.end(), '\n'), 201) << one.data;
  for (const unsigned jobs : jobcounts()) {
    EXPECT_TRUE(convert(dir.path(), "stop.xy", "-Fasc", jobs) == one) << jobs << " jobs";
  }
}

// A failure in reading a segment that follows long ones, met while those are still being
// converted: it ends the program only after they are written, with the same report, screen and
// file as one thread gives.
TEST(ConversionJobs, ReadFailureAfterLongSegments) {
  Scratch dir("jobs");
  const struct {
    const char* lines;  // from point 20 of the third segment on
    bool ended;         // the file ends after them
    int exitcode;       // in the coprocessor build, then in the standard one
    int exitcodeon;
  } cases[] = {
      {"12x 5", false, 106, 106},     // not a number, as x
      {"5 --3", false, 106, 106},     // nor as y
      {"-12x 5", false, 106, 106},    // nor as an x that might be the terminator
      {"1e4000 0", false, 205, 106},  // beyond the range of the stored number
      // The first failure counts, also when a later one is met first.
      {"1e4000 0\r\n-5z 0", false, 205, 106},
      {"12x 5\r\n3 4", true, 106, 106},  // in a segment that the file ends inside
      {"1\r\n\r\n", true, 0, 0},         // the file ends in the segment: it is dropped
  };
  for (const auto& c : cases) {
    std::uint64_t state = 11;
    std::string text =
        pointlines(state, 3000) + "-9999\r\n" + pointlines(state, 2500) + "-9999\r\n";
    text += pointlines(state, 19) + c.lines;
    if (!c.ended) text += "\r\n" + pointlines(state, 30) + "-9999\r\n";
    writefile(dir / "late.xy", text);
    const RunEnd one = convert(dir.path(), "late.xy", "-Fasc", 1);
    EXPECT_EQ(one.exitcode, CoprocessorBuild ? c.exitcode : c.exitcodeon) << c.lines << one.out;
    // The two long segments, each with its terminator.
    EXPECT_EQ(std::count(one.data.begin(), one.data.end(), '\n'), 5502) << c.lines;
    EXPECT_NE(one.err.find("Converting Line-Segment:    2        Point:  2500"), std::string::npos)
        << c.lines << one.err;
    for (const unsigned jobs : jobcounts()) {
      EXPECT_TRUE(convert(dir.path(), "late.xy", "-Fasc", jobs) == one)
          << c.lines << " with " << jobs << " jobs";
    }
  }
}

// A line of 9000 points, which goes on from one segment into the next: a bad number at the
// points where it is cut ends the program in the same place, with the same screen and file.
TEST(ConversionJobs, ReadFailureWhereALongLineIsCut) {
  Scratch dir("jobs");
  for (const int bad : {7998, 7999, 8000, 8001}) {
    for (const char* line : {"zz 5", "5 zz"}) {
      std::uint64_t state = 5;
      std::string text = pointlines(state, 100) + "-9999\r\n";
      text += pointlines(state, bad - 1) + line + "\r\n" + pointlines(state, 9000 - bad);
      text += "-9999\r\n";
      writefile(dir / "cut.xy", text);
      const RunEnd one = convert(dir.path(), "cut.xy", "-Fatl", 1);
      EXPECT_EQ(one.exitcode, 106) << bad << line << one.out;
      for (const unsigned jobs : jobcounts()) {
        EXPECT_TRUE(convert(dir.path(), "cut.xy", "-Fatl", jobs) == one)
            << bad << " " << line << " with " << jobs << " jobs";
      }
    }
  }
}

// The layouts the number reader takes (line ends of every kind, blank lines, a y on the next
// line, words after y, tabs, a Ctrl-Z that ends the file) give the same run on every thread,
// also where a line end falls on the edge of the file's 64 KiB read buffer.
TEST(ConversionJobs, EveryLayoutOfTheLines) {
  Scratch dir("jobs");
  std::uint64_t state = 21;
  std::string lines = pointlines(state, 4000);
  std::string mixed;
  for (std::size_t at = 0, k = 0; at < lines.size(); ++k) {
    const std::size_t end = lines.find("\r\n", at);
    std::string line = lines.substr(at, end - at);
    at = end + 2;
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "  and more\r\n", "\t\n"};
    if (k % 7 == 3) line.replace(line.find(' '), 1, "\r\n\r\n");  // y on a later line
    mixed += line + ends[k % 6];
    if (k % 500 == 499) mixed += "-9999 words\n";
  }
  mixed += "-9999\r\n";
  // A line of blanks before the last so that a CR LF falls on byte 65535 and 65536.
  std::string edge = pointlines(state, 5000);
  const std::size_t before = edge.find("\r\n", 60000);
  edge.insert(before, 65535 - before, ' ');
  edge += "-9999\r\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"mixed", mixed},
      {"edge", edge},
      {"ctrlz", pointlines(state, 700) + "-9999\r\n" + pointlines(state, 30) +
                    "-9999\r\n\x1a"
                    "1 2\r\n"},
  };
  for (const auto& c : cases) {
    writefile(dir / "layout.xy", c.text);
    const RunEnd one = convert(dir.path(), "layout.xy", "-Fatl", 1);
    EXPECT_EQ(one.exitcode, 0) << c.name << one.out;
    EXPECT_GT(one.data.size(), 1000u) << c.name;
    for (const unsigned jobs : jobcounts()) {
      EXPECT_TRUE(convert(dir.path(), "layout.xy", "-Fatl", jobs) == one)
          << c.name << " with " << jobs << " jobs";
    }
  }
}

// The numbers wherever they fall in the text the program's thread cuts into tokens: runs of blanks
// of every length before, between and after them, numbers padded with zeros to every length up to
// past the 64 characters that are kept, terminators padded too, words after y and lines across
// the read buffer's edges; the ones kept in full or cut at 64 characters where the 65th would make
// a number a bad one; a Ctrl-Z inside a line, before its x, after its x and after its y.
TEST(ConversionJobs, TokensWhereverTheyFall) {
  Scratch dir("jobs");
  std::uint64_t state = 77;
  std::uint64_t layout = 5;
  auto below = [&layout](int n) {
    layout = layout * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((layout >> 33) % static_cast<std::uint64_t>(n));
  };
  auto blanks = [&](bool lineends) {
    const int n = below(4) == 0 ? below(80) : below(3);
    std::string b;
    for (int k = 0; k < n; ++k) b += lineends && below(9) == 0 ? '\n' : below(5) == 0 ? '\t' : ' ';
    return b;
  };
  // A number padded with leading zeros (after its sign) to `width` characters in all.
  auto padded = [](std::string number, int width) {
    const std::size_t at = number[0] == '-' ? 1 : 0;
    if (static_cast<int>(number.size()) < width) {
      number.insert(at, static_cast<std::size_t>(width) - number.size(), '0');
    }
    return number;
  };
  std::string spread;
  for (int k = 0; k < 6000; ++k) {
    const std::string line = pointline(state);
    const std::size_t gap = line.find(' ');
    std::string x = line.substr(0, gap);
    std::string y = line.substr(gap + 1, line.size() - gap - 3);
    // Widths up to 64 keep the number; wider ones lose a digit or two at the end.
    if (below(3) == 0) x = padded(x, below(67));
    if (below(3) == 0) y = padded(y, below(67));
    spread += blanks(true) + x + " " + blanks(true) + y + blanks(false);
    if (below(6) == 0)
      spread += below(2) == 0 ? " words after y" : " " + std::string(below(90), 'w');
    spread += below(2) == 0 ? "\r\n" : below(2) == 0 ? "\n" : "\r";
    if (k % 400 == 399) spread += blanks(false) + padded("-9999.00", 4 + below(60)) + "\r\n";
  }
  spread += "-9999\r\n";
  // 64 characters kept, the 65th (a letter) dropped: good numbers; and one of 65 that fails.
  const std::string long64 = std::string(60, '0') + "12.5";
  const std::string kept = pointlines(state, 300) + "-9999\r\n" + long64 + "q " + long64 + "q\r\n" +
                           padded("-9999", 64) + "7 0\r\n" + pointlines(state, 40) + "-9999\r\n";
  const std::string cut = pointlines(state, 300) + "-9999\r\n" + pointlines(state, 20) +
                          std::string(63, '1') + "q 5\r\n" + pointlines(state, 20) + "-9999\r\n";
  // What follows a Ctrl-Z is never read, but it puts the Ctrl-Z well inside the buffer.
  const std::string after = pointlines(state, 10) + "-9999\r\n";
  const struct {
    const char* name;
    std::string text;
    int exitcode;
  } cases[] = {
      {"spread", spread, 0},
      {"kept", kept, 0},
      {"cut", cut, 106},
      {"ctrlz inside y",
       pointlines(state, 700) + "-9999\r\n" + pointlines(state, 30) +
           "1234.5 67\x1a"
           "89 words\r\n-9999\r\n" +
           after,
       0},
      {"ctrlz after x",
       pointlines(state, 700) + "-9999\r\n" + pointlines(state, 30) +
           "1234.5\x1a 6789\r\n-9999\r\n" + after,
       0},
      {"ctrlz before x",
       pointlines(state, 700) + "-9999\r\n" + pointlines(state, 30) +
           "   \x1a 1234.5 6789\r\n-9999\r\n" + after,
       0},
      {"ctrlz after y",
       pointlines(state, 700) + "-9999\r\n" + pointlines(state, 30) +
           "1234.5 6789 \x1a\r\n-9999\r\n" + after,
       0},
  };
  for (const auto& c : cases) {
    writefile(dir / "tokens.xy", c.text);
    const RunEnd one = convert(dir.path(), "tokens.xy", "-Fasc", 1);
    EXPECT_EQ(one.exitcode, c.exitcode) << c.name << one.out;
    EXPECT_GT(one.data.size(), 1000u) << c.name;
    for (const unsigned jobs : jobcounts()) {
      EXPECT_TRUE(convert(dir.path(), "tokens.xy", "-Fasc", jobs) == one)
          << c.name << " with " << jobs << " jobs";
    }
  }
}

// Every way of writing the terminator ends the segment, and the numbers next to it do not.
TEST(ConversionJobs, TerminatorsAsTheStoredNumberHasThem) {
  Scratch dir("jobs");
  std::uint64_t state = 9;
  std::string text;
  for (const char* x : {"-9999", "-9999.00", "-09999", "-9.999e3", "-9999e0", "-999900E-2",
                        "-9999.000000000001", "-9998.9999999999999", "-9999.5", "-9998", "-99990",
                        "-999.9", "9999", "+9999", "-9998.5", "-0.0", "-9999.0001"}) {
    text += pointlines(state, 30) + x + " 0\r\n" + pointlines(state, 5);
  }
  text += "-9999\r\n";
  writefile(dir / "ends.xy", text);
  const RunEnd one = convert(dir.path(), "ends.xy", "-Fasc", 1);
  ASSERT_EQ(one.exitcode, 0) << one.out;
  // The first eight end a segment, as the last line does; the two beside -9999 by less than the
  // stored number's last place among them.
  std::size_t ends = 0;
  for (std::size_t at = one.data.find("   -9999\r\n"); at != std::string::npos;
       at = one.data.find("   -9999\r\n", at + 1)) {
    ++ends;
  }
  EXPECT_EQ(ends, 9u) << one.data;
  for (const unsigned jobs : jobcounts()) {
    EXPECT_TRUE(convert(dir.path(), "ends.xy", "-Fasc", jobs) == one) << jobs << " jobs";
  }
}

// A write that fails in the middle of a segment (the file may not grow beyond 20 KiB): the same
// report, screen and bytes in the file whichever thread formatted the lines.
TEST(ConversionJobs, WriteFailureInsideASegment) {
  Scratch dir("jobs");
  writefile(dir / "generated.xy", generated());
  for (const std::string format : {"-Fasc", "-Fatl"}) {
    const RunEnd one = convert(dir.path(), "generated.xy", format, 1, 40);
    EXPECT_EQ(one.exitcode, 101) << format << one.err;
    EXPECT_TRUE(one.out.starts_with("Runtime error 101 at ")) << format << one.out;
    EXPECT_EQ(one.data.size(), 40u * 512) << format;  // up to the limit
    for (const unsigned jobs : jobcounts()) {
      EXPECT_TRUE(convert(dir.path(), "generated.xy", format, jobs, 40) == one)
          << format << " with " << jobs << " jobs";
    }
  }
}

// On a terminal, the label of a segment is drawn while the threads solve its points: the frame
// that first shows it has none of the segment's counters, which follow once it is solved. (One
// worker beside the program's thread, which takes the longest segment there is many times longer
// to solve than the program takes from starting it to waiting for it.)
TEST(ConversionJobs, LabelDrawnWhileTheSegmentIsSolved) {
  Scratch dir("jobs-label");
  std::uint64_t state = 11;
  const fs::path file = dir / "long.xy";
  writefile(file, pointlines(state, MaxSegmentPoints) + "-9999\r\n");
  support::PtyRun run("/usr/bin/env", {"TERRAX_JOBS=2", TERRAX_PROGRAM, file.string(), "-Fasc"});
  EXPECT_EQ(run.wait(), 0);
  const std::string& out = run.output();
  const std::string count = std::to_string(MaxSegmentPoints);
  const std::size_t label = out.find("Converting Line-Segment:");
  ASSERT_NE(label, std::string::npos) << out;
  const std::size_t frameend = out.find("\x1b[?7h\x1b[?25h", label);  // where the frame ends
  ASSERT_NE(frameend, std::string::npos) << out;
  EXPECT_EQ(out.substr(label, frameend - label).find(count), std::string::npos) << out;
  EXPECT_NE(out.find(count, frameend), std::string::npos) << out;
  EXPECT_EQ(fs::file_size(dir / "long.DAT"), std::uintmax_t{MaxSegmentPoints} * 20 + 10);
}

}  // namespace
}  // namespace tx
