// The inverse transformation: the quadrant rules, points beyond the map, and the inverse dialog,
// driven in-process with scripted keys.
#include "projection/inverse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "dialogs/inverse.hpp"
#include "dialogs/solverstop.hpp"
#include "numeric/failure.hpp"
#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "shell/menu.hpp"

namespace tx {
namespace {

// Exact in both builds: a Real48 or a double fits in a double.
double val(Real v) { return static_cast<double>(extendedvalue(v)); }

struct Inverse {
  double lat, lon;
  Real rlat, rlon;  // as returned
  SolveWork work;
  SolveEnd end;
};

Inverse inverse(Real x, Real y) {
  Real lat = 0;
  Real lon = 0;
  Inverse r{};
  r.end = xy2c(x, y, lat, lon, r.work);
  r.lat = val(lat);
  r.lon = val(lon);
  r.rlat = lat;
  r.rlon = lon;
  return r;
}

// The map positions of known points (the forward series to six decimals) come back in every
// quadrant, through both wraps of the longitude.
TEST(Xy2c, KnownPointsInEveryQuadrant) {
  struct Case {
    Real x, y;
    double lat, lon;
  };
  const Case cases[] = {
      {149.401417_r, 111.660406_r, 45, 130},
      {-163.167133_r, -75.119312_r, -30, -50},
      {-59.062071_r, 140.596820_r, 60, 0},
      {0, 208.357231_r, 90, 40},
      {0, -208.357231_r, -90, 40},
      // The solve finds 220 east; x > 0 wraps it to 140 west, x < 0 mirrors it to 80 - 220.
      {351.581638_r, 0, 0, -140},
      {-351.581638_r, 0, 0, -140},
      {161.618067_r, 254.532481_r, 90, -140},
      {-161.618067_r, -254.532481_r, -90, -140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << val(c.x) << " " << val(c.y));
    const Inverse r = inverse(c.x, c.y);
    EXPECT_NEAR(r.lat, c.lat, 1e-4);
    EXPECT_NEAR(r.lon, c.lon, 1e-4);
  }
}

// Far enough west the quadrant solve passes 260 east and comes back as 440 - L: the point 260
// degrees west of the central meridian is 140 east.
TEST(Xy2c, FarWestBeyond260) {
  Real x, y;
  c2xy(0, degtorad(300), x, y);
  const Inverse r = inverse(Real(-x), 0);
  EXPECT_GT(r.work.iterations, 0);
  EXPECT_NEAR(r.lon, 140, 1e-4);
  EXPECT_EQ(r.lat, 0);
}

TEST(Xy2c, OriginBoxAndExactAxes) {
  // Within 1e-6 mm on both axes: the origin, without a solve.
  for (const auto& [x, y] :
       {std::pair<Real, Real>{0, 0}, {0.0000005_r, -0.0000008_r}, {0.000001_r, -0.000001_r}}) {
    const Inverse r = inverse(x, y);
    EXPECT_EQ(r.lat, 0);
    EXPECT_EQ(r.lon, 40);
    EXPECT_EQ(r.work.evaluations, 0);
  }
  // Only one coordinate within the box: solved, and off the meridian.
  const Inverse offaxis = inverse(0.0000005_r, 100);
  EXPECT_GT(offaxis.work.evaluations, 0);
  EXPECT_NE(offaxis.lon, 40);
  EXPECT_NEAR(offaxis.lon, 40, 1e-5);

  // x = 0 exactly: the meridian itself; y = 0 exactly: the Equator itself.
  const Inverse meridian = inverse(0, 100);
  EXPECT_EQ(meridian.lon, 40);
  EXPECT_NEAR(meridian.lat, offaxis.lat, 1e-6);
  const Inverse east = inverse(100, 0);
  const Inverse west = inverse(-100, 0);
  EXPECT_EQ(west.lat, 0);
  EXPECT_EQ(west.lon, val(Real(80 - east.rlon)));
}

// The solve cannot tell the quadrants apart: the same solution is mirrored about the central
// meridian for x < 0 and about the Equator for y < 0, exactly.
TEST(Xy2c, MirrorImages) {
  for (const auto& [x, y] : {std::pair<Real, Real>{100, 100}, {250, 40}, {30, 200}}) {
    SCOPED_TRACE(testing::Message() << val(x) << " " << val(y));
    const Inverse ne = inverse(x, y);
    const Inverse nw = inverse(Real(-x), y);
    const Inverse se = inverse(x, Real(-y));
    ASSERT_LE(ne.lon, 180);
    EXPECT_EQ(nw.lon, val(Real(80 - ne.rlon)));
    EXPECT_EQ(nw.lat, ne.lat);
    EXPECT_EQ(se.lat, -ne.lat);
    EXPECT_EQ(se.lon, ne.lon);
  }
}

// Shows the screen on standard error when the program ends, so that a death test can read it.
void showscreenatend() {
  setshutdownhook([]() noexcept {
    std::string text;
    for (int r = 1; r <= ScreenRows; ++r) text += testconsole::row(r) + "\n";
    std::fputs(text.c_str(), stderr);
  });
}

// Beyond the pole line the given point has no solution, and no range test keeps it from the
// solve. At 30, 280 mm the line search stalls where the residual is far from zero but the
// gradient is not small: the point returned is no solution, and its latitude is beyond 90.
TEST(Xy2cBeyondTheMap, StallReturnsANonSolution) {
  const Inverse r = inverse(30, 280);
  EXPECT_EQ(r.end, SolveEnd::Solved);
  EXPECT_GT(r.lat, 110);
  EXPECT_LT(r.lat, 120);
  EXPECT_NEAR(r.lon, 0, 1e-4);
  Real x, y;
  c2xy(degtorad(r.rlat), degtorad(r.rlon), x, y);
  EXPECT_GT(std::hypot(val(x) - 30, val(y) - 280), 1.0);
}

// At 40, 280 mm the solve's cubic line-search step squares a number beyond the standard build's
// range: overflow, error 205. The coprocessor build's extended intermediates hold it, and the
// solve converges to a point beyond the pole.
TEST(Xy2cBeyondTheMapDeathTest, OverflowOnlyInTheStandardBuild) {
  if constexpr (CoprocessorBuild) {
    const Inverse r = inverse(40, 280);
    EXPECT_NEAR(r.lat, 105.6986, 1e-4);
    EXPECT_NEAR(r.lon, 168.7589, 1e-4);
    Real x, y;
    c2xy(degtorad(r.rlat), degtorad(r.rlon), x, y);
    EXPECT_NEAR(val(x), 40, 1e-4);
    EXPECT_NEAR(val(y), 280, 1e-4);
  } else {
    EXPECT_EXIT(orreport([] { inverse(40, 280); }), testing::ExitedWithCode(err::Overflow), "");
  }
}

// Far beyond the pole line, at 50, 2000 mm, the coprocessor build runs out of iterations: the
// solver's stop ends the program with its own exit code. The standard build overflows first.
TEST(Xy2cBeyondTheMapDeathTest, IterationLimitInTheCoprocessorBuild) {
  if constexpr (CoprocessorBuild) {
    EXPECT_EQ(inverse(50, 2000).end, SolveEnd::IterationLimit);
    EXPECT_EXIT(
        {
          testconsole::start();
          showscreenatend();
          Real lat = 0;
          Real lon = 0;
          solvepoint(50, 2000, lat, lon);
        },
        testing::ExitedWithCode(exitcode::SolverStop), "^MAXITS exceeded in newt\n");
  } else {
    EXPECT_EXIT(orreport([] { inverse(50, 2000); }), testing::ExitedWithCode(err::Overflow), "");
  }
}

void everypointasalone(const std::vector<std::array<double, 2>>& sheet);

// A run of points solved side by side gives every point the bits and the work that xy2c gives it
// alone, whatever its partners do: points of 1 to 4 iterations and of different line searches
// next to one another, the origin and the axes, and points beyond the map that stall, overflow
// (the standard build) or run out of iterations (the coprocessor build) in the middle of the
// run, or overflow at once (1e30 mm) while the point before them is still being solved, or
// (the table turned) further on in the run, where the lanes have evaluated their starting points
// in advance. Driven as the programs drive it: from the point the run leaves unsolved, that point
// alone, then the run again from the point after it.
TEST(Xy2cPoints, EveryPointAsAlone) {
  const std::vector<std::array<double, 2>> sheet = {
      {12.5, 40.25},  {1e30, 1e30},   {50, 2000},
      {-201.75, -88}, {0, 0},         {0.0000005, -0.0000005},
      {40, 280},      {0, 133.5},     {-333, 5.5},
      {300.25, 0},    {30, 280},      {-0.75, 199.5},
      {350, -150},    {50, 2000},     {88.5, -12.25},
      {-120, 177.75}, {60.5, 60.5},   {-1, -1},
      {40, 280},      {250.5, 100.25}};
  for (const std::ptrdiff_t turn : {0, 7, 13}) {
    SCOPED_TRACE(turn);
    std::vector<std::array<double, 2>> turned = sheet;
    std::rotate(turned.begin(), turned.begin() + turn, turned.end());
    everypointasalone(turned);
  }
}

void everypointasalone(const std::vector<std::array<double, 2>>& sheet) {
  const std::size_t n = sheet.size();
  std::vector<Real48> xs, ys;
  for (const auto& [x, y] : sheet) {
    xs.push_back(Real48::narrow(x));
    ys.push_back(Real48::narrow(y));
  }
  // Each point alone; a failure of the arithmetic leaves it unsolved.
  std::vector<Inverse> alone(n);
  std::vector<bool> solvable(n);
  for (std::size_t k = 0; k < n; ++k) {
    try {
      alone[k] = inverse(fromreal48(xs[k]), fromreal48(ys[k]));
      solvable[k] = alone[k].end == SolveEnd::Solved;
    } catch (const ArithmeticFailure&) {
      solvable[k] = false;
    }
  }
  ASSERT_GE(std::count(solvable.begin(), solvable.end(), false), 2);

  std::vector<Real> lat(n), lon(n);
  std::vector<SolveWork> work(n);
  std::vector<std::size_t> left;  // the points each run left unsolved
  for (std::size_t k = 0; k < n;) {
    const auto from = [k](auto& v) { return std::span(v).subspan(k); };
    const std::size_t end = k + xy2cpoints(from(xs), from(ys), from(lat), from(lon), from(work));
    ASSERT_LE(end, n);
    for (; k < end; ++k) {
      SCOPED_TRACE(k);
      ASSERT_TRUE(solvable[k]);
      EXPECT_EQ(val(lat[k]), alone[k].lat);
      EXPECT_EQ(val(lon[k]), alone[k].lon);
      EXPECT_EQ(work[k].iterations, alone[k].work.iterations);
      EXPECT_EQ(work[k].evaluations, alone[k].work.evaluations);
    }
    if (k < n) left.push_back(k++);
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!solvable[k]) {
      EXPECT_NE(std::find(left.begin(), left.end(), k), left.end()) << k;
    }
  }
}

template <class F>
void untilkeysrunout(F activity) {
  EXPECT_THROW(activity(), testconsole::KeysExhausted);
}

std::vector<std::string> rows() {
  std::vector<std::string> out;
  for (int r = 1; r <= ScreenRows; ++r) out.push_back(testconsole::row(r));
  return out;
}

const std::string PromptX = "    Enter x in [mm] relative to central meridian (E -> +): ";
const std::string PromptY = "    Enter y in [mm] relative to Equator (N -> +)         : ";

TEST(InverseDialog, ResultRows) {
  struct Case {
    const char* x;
    const char* y;
    const char* lon;  // the 7-character fields
    const char* lat;
  };
  const Case cases[] = {
      {"149.40", "111.66", " 130.00", "  45.00"},
      {"0", "0", "  40.00", "   0.00"},
      {"-163.17", "-75.12", " -50.00", " -30.00"},
  };
  for (const Case& c : cases) {
    testconsole::start(std::string(c.x) + "\r" + c.y + "\r");
    untilkeysrunout(inversedialog);
    std::vector<std::string> want(25);
    want[4] = PromptX + c.x;
    want[5] = PromptY + c.y;
    want[8] = std::string("    lon = ") + c.lon + "\xF8";
    want[9] = std::string("    lat = ") + c.lat + "\xF8";
    want[12] = "    ....again [y/n]";
    EXPECT_EQ(rows(), want) << c.x << " " << c.y;
    EXPECT_EQ(testconsole::screen().column, 20);
    EXPECT_EQ(testconsole::screen().row, 13);
  }
}

TEST(InverseDialog, InputLinesAndAnswers) {
  // A line without a number is asked again in place; a second number on the x line is
  // discarded; only "y" and "n" answer the question; "n" is back at the menu.
  testconsole::start("2149.40,0\r149.40 5\r111.66\rYN\x1b[By");
  untilkeysrunout(menuloop);
  std::vector<std::string> fresh(25);
  fresh[4] = PromptX.substr(0, PromptX.size() - 1);
  EXPECT_EQ(rows(), fresh) << "\"y\" starts again on a cleared screen";

  testconsole::start("2149.40,0\r149.40 5\r111.66\rYN");
  untilkeysrunout(menuloop);
  EXPECT_EQ(testconsole::row(5), PromptX + "149.40 5");
  EXPECT_EQ(testconsole::row(9), "    lon =  130.00\xF8");
  EXPECT_EQ(testconsole::row(10), "    lat =   45.00\xF8");
  EXPECT_EQ(testconsole::row(13), "    ....again [y/n]");

  testconsole::start("20\r0\rn");
  untilkeysrunout(menuloop);
  EXPECT_EQ(testconsole::row(3), std::string(14, ' ') + std::string(53, '*'));
  EXPECT_EQ(testconsole::row(17), "       2. x/y -> lon/lat");
}

}  // namespace
}  // namespace tx
