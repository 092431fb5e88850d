// The programs' answer to a solve without a point: the solver's messages, the pause of a singular
// Jacobian, and the solver's exit code.
#include "dialogs/solverstop.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "projection/inverse.hpp"

namespace tx {
namespace {

// The pause is made once, its typed line echoed and ignored, and the whole line is taken: the next
// read waits for a new one.
TEST(SolverStop, SingularPauseTakesOneLine) {
  testconsole::start("go on\r");
  pausesingular();
  EXPECT_EQ(testconsole::row(1), "pause in LUDCMP - singular matrix");
  EXPECT_EQ(testconsole::row(2), "go on");
  EXPECT_EQ(testconsole::row(3), "");
  EXPECT_EQ(testconsole::screen().row, 3);
  EXPECT_THROW(readlinestring(126), testconsole::KeysExhausted);
}

TEST(SolverStop, SolvedReturns) {
  testconsole::start();
  endunsolved(SolveEnd::Solved);
  EXPECT_EQ(testconsole::row(1), "");
}

// Every stop writes its message, the singular Jacobian after its pause, and ends the program with
// the solver's exit code; the screen goes to standard error at the end, for the test to read.
TEST(SolverStopDeathTest, EachStopEndsWithItsMessage) {
  const struct {
    SolveEnd end;
    const char* screen;
  } cases[] = {
      {SolveEnd::IterationLimit, "^MAXITS exceeded in newt\\|\\|\n$"},
      {SolveEnd::ConvergenceProblems, "^Convergence problems in xy2cnewt\\|\\|\n$"},
      {SolveEnd::SingularJacobian,
       "^pause in LUDCMP - singular matrix\\|x\\|Convergence problems in xy2cnewt\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          testconsole::start("x\r");
          setshutdownhook([]() noexcept {
            std::fprintf(stderr, "%s|%s|%s\n", testconsole::row(1).c_str(),
                         testconsole::row(2).c_str(), testconsole::row(3).c_str());
          });
          endunsolved(c.end);
        },
        testing::ExitedWithCode(exitcode::SolverStop), c.screen);
  }
}

}  // namespace
}  // namespace tx
