// Whole runs of the program in a terminal (tmux): menu choices 3 and 4 on the example X/Y file of
// data/, the outputs compared byte for byte with the files kept beside this test. Both programs
// write the same bytes for the example: their results differ far below the 2 decimals written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "numeric/real.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readbytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    pclose(p);
  }
  return out;
}

// The program in a tmux session of its own server, on an 80 x 25 terminal.
class Terminal {
 public:
  Terminal(const fs::path& dir, const std::string& program)
      : tmux_("tmux -L conversion_e2e_" + std::to_string(getpid()) + " "), rc_(dir / "rc") {
    run(tmux_ + "new-session -d -s e2e -x 80 -y 25 -c " + quoted(dir.string()) + " " +
        quoted(quoted(program) + "; echo $? > " + quoted(rc_.string())) + " 2>&1");
  }
  ~Terminal() { run(tmux_ + "kill-server 2>/dev/null"); }

  std::string screen() { return run(tmux_ + "capture-pane -p -t e2e 2>/dev/null"); }
  bool waitfor(const std::string& text) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
      if (screen().find(text) != std::string::npos) return true;
    }
    return false;
  }
  void type(const std::string& text) { run(tmux_ + "send-keys -t e2e -l " + quoted(text)); }
  void enter() { key("Enter"); }
  void key(const std::string& name) { run(tmux_ + "send-keys -t e2e " + name); }
  // The exit code, once the program has ended.
  int exitcode() {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
      std::ifstream in(rc_);
      int rc;
      if (in >> rc) return rc;
    }
    return -1;
  }

 private:
  std::string tmux_;
  fs::path rc_;
};

const fs::path Source = TERRAX_SOURCE_DIR;
const fs::path Fixtures = Source / "tests" / "fixtures" / "conversion";

class ConversionEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    dir_ = fs::temp_directory_path() / ("conversion_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    for (const char* kind : {"ascii", "atlas"}) {
      fs::create_directories(dir_ / kind);
      fs::copy_file(Source / "data" / "land110m.xy", dir_ / kind / "land110m.xy");
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ConversionEndToEnd, MenuChoicesThreeAndFourOnTheExample) {
  {
    Terminal t(dir_, TERRAX_PROGRAM);
    ASSERT_TRUE(t.waitfor("5. Quit")) << t.screen();
    // Enter alone would read standard input, which is the terminal here: refused.
    t.type("3");
    ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:")) << t.screen();
    t.enter();
    ASSERT_TRUE(t.waitfor("Try again ? [y/n]")) << t.screen();
    t.type("y");
    ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:")) << t.screen();
    t.type("ascii/land110m.xy");
    t.enter();
    ASSERT_TRUE(t.waitfor("5. Quit")) << t.screen();
    t.type("4");
    ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:")) << t.screen();
    t.type((dir_ / "atlas" / "land110m.xy").string());
    t.enter();
    ASSERT_TRUE(t.waitfor("5. Quit")) << t.screen();
    t.type("5");
    EXPECT_EQ(t.exitcode(), 0);
  }
  EXPECT_EQ(readbytes(dir_ / "ascii" / "land110m.DAT"), readbytes(Fixtures / "land110m-ascii.DAT"));
  EXPECT_EQ(readbytes(dir_ / "atlas" / "land110m.DAT"), readbytes(Fixtures / "land110m-atlas.DAT"));
}

// Ctrl-C during a conversion ends the program with exit code 255; the output holds whole segments
// only, every one flushed before the break.
TEST_F(ConversionEndToEnd, BreakKeepsTheSegmentsBefore) {
  constexpr int Segments = 1000, SegmentPoints = 1000;
  constexpr std::size_t SegmentBytes = SegmentPoints * 20 + 10;  // point lines, then "   -9999"
  {
    std::ofstream xy(dir_ / "big.xy", std::ios::binary);
    for (int s = 0; s < Segments; ++s) {
      for (int k = 0; k < SegmentPoints; ++k) xy << (k % 300) - 150 << " " << s % 100 << "\r\n";
      xy << "-9999\r\n";
    }
  }
  Terminal t(dir_, TERRAX_PROGRAM);
  ASSERT_TRUE(t.waitfor("5. Quit")) << t.screen();
  t.type("3");
  ASSERT_TRUE(t.waitfor("Enter complete Filename with X/Y-Data:")) << t.screen();
  t.type("big.xy");
  t.enter();
  ASSERT_TRUE(t.waitfor("Converting Line-Segment:")) << t.screen();
  t.key("C-c");
  EXPECT_EQ(t.exitcode(), 255);
  const std::string out = readbytes(dir_ / "big.DAT");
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
  std::istringstream source(readbytes(Source / "data" / "land110m.lonlat"));
  std::istringstream converted(readbytes(Fixtures / "land110m-ascii.DAT"));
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
