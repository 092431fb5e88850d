#include "projection/newton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "numeric/real.hpp"

namespace tx {
namespace {

// Exact in both builds: a Real48 or a double fits in a double.
double val(Real v) { return static_cast<double>(extendedvalue(v)); }

SolveVec vec(Real a, Real b) {
  SolveVec v{};
  v(1) = a;
  v(2) = b;
  return v;
}

// Runs newt on F from x, recording every point at which F is evaluated.
struct SolveRun {
  SolveVec x;
  bool spurious = true;
  NewtStop stop = NewtStop::Returned;
  int iterations = 0;
  std::vector<SolveVec> points;
};

SolveRun solve(const std::function<void(const SolveVec&, SolveVec&)>& F, SolveVec start) {
  SolveRun run;
  run.x = start;
  auto resid = [&](std::int16_t n, SolveVec v, SolveVec& f) {
    EXPECT_EQ(n, 2);
    run.points.push_back(v);
    F(v, f);
  };
  NewtonSolve newton(resid);
  run.stop = newton.newt(run.x, 2, run.spurious);
  run.iterations = newton.iterations;
  return run;
}

// A circle cut by a line: the full Newton step is taken every time, so each iteration costs
// two evaluations for the Jacobian and one trial, after the one at the start.
TEST(Newt, CircleAndLineConvergeInFourFullSteps) {
  const auto F = [](const SolveVec& x, SolveVec& f) {
    f(1) = x(1) * x(1) + x(2) * x(2) - 4;
    f(2) = x(1) - x(2);
  };
  const SolveRun run = solve(F, vec(1, 0.5_r));
  EXPECT_EQ(run.iterations, 4);
  EXPECT_EQ(run.points.size(), 1u + 4u * 3u);
  EXPECT_FALSE(run.spurious);
  EXPECT_NEAR(val(run.x(1)), std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(val(run.x(2)), std::sqrt(2.0), 1e-6);
  // The Jacobian's displacements are relative: 1.0E-4 of each component, as rounded.
  EXPECT_EQ(val(run.points[1](1)), val(Real(1 + 1.0E-4_r)));
  EXPECT_EQ(val(run.points[1](2)), 0.5);
  EXPECT_EQ(val(run.points[2](1)), 1);
  EXPECT_EQ(val(run.points[2](2)), val(Real(0.5_r + Real(1.0E-4_r * 0.5_r))));
}

// The test at the starting point is strictly less than 1.0E-6: below it newt returns after the
// one evaluation with x unchanged; at 1.0E-6 the iterations begin. The coprocessor build holds
// the constant in extended: the double nearest to 1.0E-6 lies below it and passes, the next
// double up does not.
TEST(Newt, ResidualTestAtTheStartingPoint) {
  const auto F = [](const SolveVec& x, SolveVec& f) { f = x; };
  struct Case {
    Real start;
    int iterations;
    std::size_t evaluations;
  };
  const Real limit = 1.0E-6_r;
#if TERRAX_COPROCESSOR
  const Real above = Real87::fromdouble(std::nextafter(limit.value(), 1.0));
  const Case cases[] = {{9.99E-7_r, 0, 1}, {-limit, 0, 1}, {limit, 0, 1}, {above, 1, 4}};
#else
  const Case cases[] = {{9.99E-7_r, 0, 1}, {Real(-9.99E-7_r), 0, 1}, {limit, 1, 4}};
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(val(c.start));
    const SolveRun run = solve(F, vec(c.start, 0));
    EXPECT_EQ(run.iterations, c.iterations);
    EXPECT_EQ(run.points.size(), c.evaluations);
    EXPECT_FALSE(run.spurious);
    if (c.iterations == 0) {
      EXPECT_EQ(val(run.x(1)), val(c.start));
    }
  }
}

// From (0, 0) the longest step is 100 * max(0, n) = 200: the Newton step towards (1000, 1000)
// is shortened to length 200 along the same direction before its first trial.
TEST(Newt, LongStepIsShortenedToTheBound) {
  const auto F = [](const SolveVec& x, SolveVec& f) {
    f(1) = x(1) - 1000;
    f(2) = x(2) - 1000;
  };
  const SolveRun run = solve(F, vec(0, 0));
  ASSERT_GE(run.points.size(), 4u);
  // Evaluations 2 and 3 are the Jacobian's, displaced by the absolute step 1.0E-4.
  EXPECT_EQ(val(run.points[1](1)), val(1.0E-4_r));
  EXPECT_EQ(val(run.points[2](2)), val(1.0E-4_r));
  const SolveVec& trial = run.points[3];
  EXPECT_EQ(val(trial(1)), val(trial(2)));
  EXPECT_NEAR(val(trial(1)), 200 / std::sqrt(2.0), 1e-7);
  EXPECT_FALSE(run.spurious);
  EXPECT_NEAR(val(run.x(1)), 1000, 1e-6);
  EXPECT_NEAR(val(run.x(2)), 1000, 1e-6);
}

// A residual with a kink at x1 = 0: flat to the right, where the forward difference looks, and
// steep to the left, where the Newton step points. No step length decreases f, so the line
// search stalls and x is the starting point again. Whether that is reported as a local minimum
// of f depends on the scaled gradient alone: below 1.0E-6 (slope 1.0E-7) it is, at 1.0E-5 not.
TEST(Newt, StalledLineSearchAndTheGradientTest) {
  struct Case {
    Real rightslope;
    bool spurious;
  };
  const Case cases[] = {{1.0E-7_r, true}, {1.0E-5_r, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(val(c.rightslope));
    const auto F = [&](const SolveVec& x, SolveVec& f) {
      f(1) = x(1) < 0 ? Real(1 - x(1)) : Real(1 + c.rightslope * x(1));
      f(2) = x(2);
    };
    const SolveRun run = solve(F, vec(0, 0));
    EXPECT_EQ(run.iterations, 1);
    EXPECT_EQ(run.spurious, c.spurious);
    EXPECT_EQ(val(run.x(1)), 0);
    EXPECT_EQ(val(run.x(2)), 0);
    // The trials after the Jacobian's two evaluations: the full step, shortened to length 200,
    // then step lengths that shrink by a factor from 0.1 to 0.5 (a little over 0.5 for the
    // first backtrack), down to just below the shortest, 1.0E-7 / 200 of the step.
    ASSERT_GT(run.points.size(), 5u);
    EXPECT_NEAR(val(run.points[3](1)), -200, 1e-9);
    for (std::size_t k = 4; k < run.points.size(); ++k) {
      const double ratio = val(run.points[k](1)) / val(run.points[k - 1](1));
      EXPECT_GE(ratio, 0.1 * (1 - 1e-9)) << k;
      EXPECT_LE(ratio, (k == 4 ? 0.5001 : 0.5) * (1 + 1e-9)) << k;
    }
    EXPECT_LT(val(run.points.back()(1)), 0);
    EXPECT_GT(val(run.points.back()(1)), -1.0E-7);
  }
}

// A Jacobian with an entirely zero row: the solve ends as failed, as a stall at a local minimum
// would, and says why (the programs' pause for it: solverstop_test.cpp).
TEST(Newt, ZeroRowInTheJacobianFailsTheSolve) {
  const auto F = [](const SolveVec& x, SolveVec& f) {
    f(1) = 1;
    f(2) = x(2);
  };
  const SolveRun run = solve(F, vec(1, 1));
  EXPECT_TRUE(run.spurious);
  EXPECT_EQ(run.iterations, 1);
  EXPECT_EQ(run.points.size(), 3u);  // the start and the Jacobian, no trial
  EXPECT_EQ(run.stop, NewtStop::ZeroRow);
}

// F1 = 1 + 1 / x1 has no root to the right of 0, yet every bounded step towards larger x1
// decreases f enough to be taken at once: after the 200th iteration (1 + 200 * 3 evaluations)
// the solver gives up, without a point (the programs' message and exit: solverstop_test.cpp).
TEST(Newt, IterationLimitGivesUp) {
  const auto F = [](const SolveVec& x, SolveVec& f) {
    f(1) = 1 + 1 / x(1);
    f(2) = x(2);
  };
  const SolveRun run = solve(F, vec(1, 0));
  EXPECT_EQ(run.stop, NewtStop::IterationLimit);
  EXPECT_EQ(run.iterations, MAXITS);
  EXPECT_EQ(run.points.size(), 601u);
}

}  // namespace
}  // namespace tx
