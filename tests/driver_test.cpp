// The file conversion driven in-process: scripted keys, the screen model, files in a scratch
// directory that is the current directory during each test, so that typed names are short.
#include "conversion/driver.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "conversion/segmentio.hpp"
#include "shell/flags.hpp"
#include "shell/menu.hpp"
#include "tests/support/process.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;

using support::readfile;
using support::writefile;

// A screen row as it should read: texts placed at their columns, blanks between.
std::string placed(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string row;
  for (const auto& [column, text] : texts) {
    row.resize(static_cast<std::size_t>(column - 1), ' ');
    row += text;
  }
  return row;
}

std::string row(int r) { return testconsole::row(r); }

// Every key scripted has been used, and no more were asked for.
void nokeysleft() { EXPECT_THROW(keypressed(), testconsole::KeysExhausted); }

class Conversion : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = scratch_.path();
    fs::current_path(dir_);
    AsciiOutput = true;
  }
  void TearDown() override { fs::current_path(home_); }

  // The menu's way in: the name is typed at the prompt.
  static void frommenu(const std::string& keys) {
    testconsole::start(keys);
    convertxyfile(false, "");
  }
  // The command line's way in: the name is given.
  static void batch(const std::string& name, const std::string& keys = "") {
    testconsole::start(keys);
    convertxyfile(true, name);
  }
  // What a clean conversion of these bytes writes.
  static std::string converted(const std::string& xy) {
    writefile("clean.xy", xy);
    batch("clean.xy");
    std::string out = readfile("clean.DAT");
    fs::remove("clean.xy");
    fs::remove("clean.DAT");
    return out;
  }

  support::Scratch scratch_{"conversion"};
  fs::path home_, dir_;
};

const std::string TwoSegments = "100.0 50.0\r\n-100 -50\r\n-9999\r\n0 0\r\n-9999\r\n";

const std::string BoxTop = "    ***************";
const std::string BoxMiddle = "    * I/O-Error ! *";
const std::string TryAgain = "    Try again ? [y/n]";
const std::string PressAnyKey = "    Press any key to return to the main menu...";

TEST_F(Conversion, FromTheMenuWithATypedName) {
  writefile("COAST.XY", TwoSegments);
  frommenu("COAST.XY\r");
  nokeysleft();  // no wait for a key at the end
  EXPECT_EQ(row(5), "    Saving converted data from COAST.XY to ASCII Data File");
  EXPECT_EQ(row(7),
            placed({{5, "Converting Line-Segment:"}, {33, "2"}, {42, "Point:"}, {53, "1"}}));
  // Two segments in the ASCII layout: the second point mirrors the first about the central
  // meridian and the Equator, and the origin is exactly 40 deg E on the Equator.
  const std::string out = readfile("COAST.DAT");
  ASSERT_EQ(out.size(), 80u) << out;
  const double lon1 = std::stod(out.substr(0, 8)), lat1 = std::stod(out.substr(10, 8));
  const double lon2 = std::stod(out.substr(20, 8)), lat2 = std::stod(out.substr(30, 8));
  EXPECT_NEAR(lon2, 80 - lon1, 0.011);
  EXPECT_EQ(lat2, -lat1);
  EXPECT_EQ(out.substr(38), "\r\n   -9999\r\n   40.00      0.00\r\n   -9999\r\n");
}

TEST_F(Conversion, AtlasFromTheMenu) {
  writefile("coast.xy", TwoSegments);
  AsciiOutput = false;
  frommenu("coast.xy\r");
  EXPECT_EQ(row(5), "    Saving converted data from coast.xy to ATLAS Data File");
  const std::string out = readfile("coast.DAT");
  const std::string head = "FORMAT\r\n(10F8.2)\r\nREAD\r\n   3\r\n";
  const std::string tail = "\r\n   2\r\n 1000.0     0.0     0.00   40.00\r\n   0\r\n\r\n";
  ASSERT_GT(out.size(), head.size() + tail.size());
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The counters show the point being converted: the third segment's twelfth point at the end.
TEST_F(Conversion, ProgressRow) {
  std::string xy = "1 1\r\n-9999\r\n2 2\r\n-9999\r\n";
  for (int k = 1; k <= 12; ++k) xy += std::to_string(k) + " 5\r\n";
  writefile("lines.xy", xy + "-9999\r\n");
  batch("lines.xy");
  EXPECT_EQ(row(7),
            placed({{5, "Converting Line-Segment:"}, {33, "3"}, {42, "Point:"}, {52, "12"}}));

  // A segment without points shows the label alone.
  writefile("empty.xy", "-9999\r\n");
  batch("empty.xy");
  EXPECT_EQ(row(7), "    Converting Line-Segment:             Point:");
  EXPECT_EQ(readfile("empty.DAT"), "   -9999\r\n");
}

// Without a segment the screen keeps the output's name, and the data file is empty.
TEST_F(Conversion, NoSegments) {
  writefile("blank.xy", "\r\n  \r\n");
  batch("blank.xy");
  EXPECT_EQ(row(5), "     Saving transformed data to blank.DAT");
  EXPECT_EQ(readfile("blank.DAT"), "");
}

TEST_F(Conversion, MissingFileFromTheMenu) {
  // Upper-case answers, other keys and a key without a character are ignored; "y" asks again
  // on a cleared screen, "n" returns.
  frommenu(
      "first.xy\rYx\x1b[Ay"
      "second.xy\rN\x1bOPn");
  nokeysleft();
  EXPECT_EQ(row(5), "    Enter complete Filename with X/Y-Data: second.xy");
  EXPECT_EQ(row(8), BoxTop);
  EXPECT_EQ(row(9), BoxMiddle);
  EXPECT_EQ(row(10), BoxTop);
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(12), TryAgain);
  EXPECT_TRUE(fs::is_empty(dir_));  // nothing created
}

TEST_F(Conversion, MissingFileInBatch) {
  // The same name again without a question, the boxes one below the other, never a clear.
  batch("missing.xy", "yn");
  nokeysleft();
  for (int top : {3, 9}) {
    EXPECT_EQ(row(top), BoxTop);
    EXPECT_EQ(row(top + 1), BoxMiddle);
    EXPECT_EQ(row(top + 2), BoxTop);
    EXPECT_EQ(row(top + 4), TryAgain);
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The key that ends the wait is left for the menu, which takes 5 as Quit.
TEST_F(Conversion, OutputCannotBeCreated) {
  writefile("coast.xy", TwoSegments);
  fs::create_directory("coast.DAT");  // a name that cannot be created as a file, even by root
  testconsole::start("3coast.xy\r5");
  menuloop();
  nokeysleft();

  frommenu("coast.xy\r5");
  EXPECT_EQ(row(5), "     Saving transformed data to coast.DAT");
  EXPECT_EQ(row(7), BoxTop);
  EXPECT_EQ(row(8), BoxMiddle);
  EXPECT_EQ(row(9), BoxTop);
  EXPECT_EQ(row(11), PressAnyKey);
  EXPECT_EQ(readkey(), '5');
  EXPECT_TRUE(fs::is_directory("coast.DAT"));

  // A read-only file stops everyone but root.
  if (geteuid() != 0) {
    writefile("river.xy", TwoSegments);
    writefile("river.DAT", "old");
    fs::permissions("river.DAT", fs::perms::owner_read);
    frommenu("river.xy\rx");
    EXPECT_EQ(row(11), PressAnyKey);
    EXPECT_EQ(readkey(), 'x');
    EXPECT_EQ(readfile("river.DAT"), "old");
  }
}

// An output name that leads to the input itself, by a link: nothing is written, the input stays.
TEST_F(Conversion, OutputNeverReplacesTheInput) {
  writefile("coast.dat", TwoSegments);
  fs::create_hard_link("coast.dat", "coast.NEW");
  writefile("river.xy", TwoSegments);
  fs::create_symlink("river.xy", "river.DAT");
  for (const char* name : {"coast.dat", "river.xy"}) {
    batch(name, "k");
    EXPECT_EQ(row(5).substr(0, 31), "     Saving transformed data to") << name;
    EXPECT_EQ(row(11), PressAnyKey) << name;
    EXPECT_EQ(readkey(), 'k');
  }
  EXPECT_EQ(readfile("coast.dat"), TwoSegments);
  EXPECT_EQ(readfile("river.xy"), TwoSegments);
}

// .DAT gives .NEW and .NEW gives .DAT, replacing a file of that name without a question.
TEST_F(Conversion, DatAndNew) {
  writefile("COAST.DAT", TwoSegments);
  batch("COAST.DAT");
  const std::string out = readfile("COAST.NEW");
  EXPECT_EQ(out.size(), 80u);
  writefile("COAST.NEW", TwoSegments);
  writefile("COAST.DAT", std::string(1000, 'x'));
  batch("COAST.NEW");
  EXPECT_EQ(readfile("COAST.DAT"), out);
}

// An empty name reads standard input and writes ".DAT".
TEST_F(Conversion, EmptyNameReadsStandardInput) {
  writefile("coast.xy", TwoSegments);
  const int saved = dup(STDIN_FILENO);
  const int file = open("coast.xy", O_RDONLY);
  ASSERT_GE(file, 0);
  dup2(file, STDIN_FILENO);
  close(file);
  frommenu("\r");
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(row(5), "    Saving converted data from  to ASCII Data File");
  EXPECT_EQ(readfile(".DAT"), converted(TwoSegments));
}

// A line of more points than a segment holds goes on in a second segment that starts again at
// the last point written: 8005 points give segments of 7999 and 7 points.
TEST_F(Conversion, LongLine) {
  std::string xy;
  for (int k = 1; k <= MaxSegmentPoints + 6; ++k) xy += std::to_string(k % 400) + " 10\r\n";
  writefile("long.xy", xy + "-9999\r\n");
  batch("long.xy");
  EXPECT_EQ(row(7),
            placed({{5, "Converting Line-Segment:"}, {33, "2"}, {42, "Point:"}, {53, "7"}}));
  const std::string out = readfile("long.DAT");
  constexpr std::size_t PointLine = 20, EndLine = 10;
  ASSERT_EQ(out.size(), (MaxSegmentPoints + 7) * PointLine + 2 * EndLine);
  const std::size_t secondstart = MaxSegmentPoints * PointLine + EndLine;
  EXPECT_EQ(out.substr(secondstart - EndLine, EndLine), "   -9999\r\n");
  EXPECT_EQ(out.substr(secondstart, PointLine),
            out.substr(secondstart - EndLine - PointLine, PointLine));  // the shared point
}

// A line that the file ends inside, without its -9999, is dropped whole however long it is: also
// the pieces of 7999 points a longer line is written in while it is read.
TEST_F(Conversion, UnterminatedLastLineIsDroppedWhole) {
  const std::string before = "1 1\r\n2 2\r\n-9999\r\n";
  for (const bool ascii : {true, false}) {
    AsciiOutput = ascii;
    const std::string expected = converted(before);
    for (const int points : {1, MaxSegmentPoints, MaxPoints, MaxSegmentPoints + 6, 20000}) {
      std::string xy = before;
      for (int k = 1; k <= points; ++k) xy += std::to_string(k % 400) + " 10\r\n";
      writefile("open.xy", xy);
      batch("open.xy");
      EXPECT_EQ(readfile("open.DAT"), expected) << points << (ascii ? " ASCII" : " ATLAS");
      // With its -9999, the same line is written.
      writefile("closed.xy", xy + "-9999");
      batch("closed.xy");
      EXPECT_GT(readfile("closed.DAT").size(), expected.size() + 10 * points) << points;
    }
  }
}

// The failures end the program; the output keeps every segment written before.
TEST_F(Conversion, FailuresKeepTheSegmentsBefore) {
  const std::string before = "1 1\r\n-9999\r\n2 2\r\n3 3\r\n-9999\r\n";
  writefile("bad.xy", before + "4 4\r\nX Y\r\n-9999\r\n");
  EXPECT_EXIT(orreport([] { batch("bad.xy"); }), testing::ExitedWithCode(err::InvalidNumber), "");
  EXPECT_EQ(readfile("bad.DAT"), converted(before));

  // Beyond the map the solve stops the program: the coprocessor build runs out of iterations,
  // the standard build overflows first.
  writefile("far.xy", before + "50 2000\r\n-9999\r\n");
  EXPECT_EXIT(orreport([] { batch("far.xy"); }),
              testing::ExitedWithCode(CoprocessorBuild ? exitcode::SolverStop : err::Overflow), "");
  EXPECT_EQ(readfile("far.DAT"), converted(before));

  // A full disk: no room at all for the output (a file size limit of 0, its signal ignored, so
  // that the write fails as on a full device).
  writefile("full.xy", before);
  const auto nospace = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &limit);
    batch("full.xy");
  };
  EXPECT_EXIT(nospace(), testing::ExitedWithCode(err::DiskFull), "");
}

// No memory for the point buffers: error 203, before the file is even looked at (a missing file
// would otherwise show its box and wait for an answer).
TEST(ConversionDeathTest, NoMemoryForTheBuffers) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator does not give up quietly";
#else
  const auto starved = [] {
    testconsole::start();
    // The address space as it is now, and a little more, all of it taken.
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const std::string status = support::readfile("/proc/self/status");
    const std::size_t at = status.find("VmSize:");
    limit.rlim_cur = std::strtoul(status.c_str() + at + 7, nullptr, 10) * 1024 + (1 << 20);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
      limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
    for (;;) {
      void* volatile taken = std::malloc(4096);  // kept, so that the call is made
      if (taken == nullptr) break;
    }
    convertxyfile(true, "missing.xy");
  };
  EXPECT_EXIT(starved(), testing::ExitedWithCode(err::OutOfMemory), "");
#endif
}

}  // namespace
}  // namespace tx
