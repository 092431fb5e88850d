// Whole runs of the program in a terminal (tmux): menu choices 3 and 4 on the example X/Y file of
// data/, the outputs compared byte for byte with the files kept beside this test. Both programs
// write the same bytes for the example: their results differ far below the 2 decimals written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "numeric/real.hpp"
#include "tests/support/process.hpp"
#include "tests/support/tmuxpane.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;

using support::readfile;
using support::shell;

// The program in a tmux pane, on an 80 x 25 terminal; its exit code goes to the file rc.
class Terminal : public support::TmuxPane {
 public:
  // `jobs`, when not 0, is the program's TERRAX_JOBS.
  Terminal(const fs::path& dir, const std::string& program, int jobs = 0)
      : TmuxPane(dir, (jobs != 0 ? "TERRAX_JOBS=" + std::to_string(jobs) + " " : std::string()) +
                          support::quote(program) + "; echo $? > " +
                          support::quote((dir / "rc").string())),
        rc_(dir / "rc") {}

  void enter() const { keys("Enter"); }
  // The exit code, once the program has ended.
  int exitcode() const {
    int rc = -1;
    support::waituntil([&] {
      std::ifstream in(rc_);
      int code = 0;
      if (!(in >> code)) return false;
      rc = code;
      return true;
    });
    return rc;
  }

 private:
  fs::path rc_;
};

const fs::path Source = TERRAX_SOURCE_DIR;
const fs::path Fixtures = Source / "tests" / "fixtures" / "conversion";

class ConversionEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    dir_ = scratch_.path();
    for (const char* kind : {"ascii", "atlas"}) {
      fs::create_directories(dir_ / kind);
      fs::copy_file(Source / "data" / "land110m.xy", dir_ / kind / "land110m.xy");
    }
  }
  support::Scratch scratch_{"conversion-e2e"};
  fs::path dir_;
};

TEST_F(ConversionEndToEnd, MenuChoicesThreeAndFourOnTheExample) {
  {
    Terminal t(dir_, TERRAX_PROGRAM);
    ASSERT_TRUE(t.waitfor("5. Quit"));
    // Enter alone would read standard input, which is the terminal here: refused.
    t.type("3");
    ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:"));
    t.enter();
    ASSERT_TRUE(t.waitfor("Try again ? [y/n]"));
    t.type("y");
    ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:"));
    t.type("ascii/land110m.xy");
    t.enter();
    ASSERT_TRUE(t.waitfor("5. Quit"));
    t.type("4");
    ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:"));
    t.type((dir_ / "atlas" / "land110m.xy").string());
    t.enter();
    ASSERT_TRUE(t.waitfor("5. Quit"));
    t.type("5");
    EXPECT_EQ(t.exitcode(), 0);
  }
  EXPECT_EQ(readfile(dir_ / "ascii" / "land110m.DAT"), readfile(Fixtures / "land110m-ascii.DAT"));
  EXPECT_EQ(readfile(dir_ / "atlas" / "land110m.DAT"), readfile(Fixtures / "land110m-atlas.DAT"));
}

// Ctrl-C during a conversion ends the program with exit code 255; the output holds whole segments
// only, every one flushed before the break.
TEST_F(ConversionEndToEnd, BreakKeepsTheSegmentsBefore) {
  constexpr int Segments = 1000, SegmentPoints = 1000;
  constexpr std::size_t SegmentBytes = SegmentPoints * 20 + 10;  // point lines, then "   -9999"
  {
    std::ofstream xy(dir_ / "half.xy", std::ios::binary);
    for (int s = 0; s < Segments / 2; ++s) {
      for (int k = 0; k < SegmentPoints; ++k) xy << (k % 300) - 150 << " " << s % 100 << "\r\n";
      xy << "-9999\r\n";
    }
  }
  // The points come through a pipe that gives half of the segments and then nothing more for a
  // minute: on every core the conversion of a file is over before a screen can be looked at, so
  // the break comes while it converts them or while it waits for the rest.
  ASSERT_EQ(::mkfifo((dir_ / "big.xy").c_str(), 0600), 0);
  struct Feeder {
    std::string pid;
    ~Feeder() { shell("kill " + pid + " 2>/dev/null"); }
  } feeder{shell("cd " + support::quote(dir_.string()) +
                 "; { exec > big.xy; cat half.xy; exec sleep 60; } >/dev/null 2>&1 </dev/null & "
                 "echo $!")};
  // One thread, whose counters keep the screen drawn point by point while it converts.
  Terminal t(dir_, TERRAX_PROGRAM, 1);
  ASSERT_TRUE(t.waitfor("5. Quit"));
  t.type("3");
  ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:"));
  t.type("big.xy");
  t.enter();
  ASSERT_TRUE(t.waitfor("Converting Line-Segment:"));
  t.keys("C-c");
  EXPECT_EQ(t.exitcode(), 255);
  const std::string out = readfile(dir_ / "big.DAT");
  EXPECT_EQ(out.size() % SegmentBytes, 0u) << out.size();
  EXPECT_LT(out.size(), Segments * SegmentBytes);
  if (!out.empty()) {
    EXPECT_EQ(out.substr(out.size() - 10), "   -9999\r\n");
  }
}

// The expected ASCII data file against the longitudes and latitudes the example was made from:
// the same segments, every point within 0.015 degrees (the X/Y file's 0.01 mm make up to 0.006
// degrees, the 2 decimals written another 0.005); a longitude on the 180th meridian may come back
// on either side of it.
TEST(ExampleData, AsciiOutputReturnsTheSourceCoordinates) {
  std::istringstream source(readfile(Source / "data" / "land110m.lonlat"));
  std::istringstream converted(readfile(Fixtures / "land110m-ascii.DAT"));
  std::string a, b;
  long points = 0;
  while (std::getline(source, a)) {
    ASSERT_TRUE(std::getline(converted, b)) << "converted file ends early";
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    std::istringstream(a) >> lon1 >> lat1;
    std::istringstream(b) >> lon2 >> lat2;
    if (lon1 == -9999) {
      ASSERT_EQ(b, "   -9999\r");
      continue;
    }
    ++points;
    const double dlon = std::remainder(lon1 - lon2, 360.0);
    EXPECT_LE(std::fabs(dlon), 0.015) << a << " | " << b;
    EXPECT_LE(std::fabs(lat1 - lat2), 0.015) << a << " | " << b;
  }
  EXPECT_FALSE(std::getline(converted, b)) << "converted file has more lines";
  EXPECT_GT(points, 5000);
}

}  // namespace
}  // namespace tx
