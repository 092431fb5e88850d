// A globally convergent Newton solver for two nonlinear equations F(x) = 0.
//
// Method: Newton's method with a forward-difference Jacobian, made globally convergent by a
// backtracking line search on f = 1/2 (F1^2 + F2^2) with a bound on the length of every step.
// Each iteration forms the Jacobian from n further evaluations of F, solves J p = -F with ludcmp
// and lusolv, and tries x0 + lambda p from lambda = 1 down, by a quadratic and then a cubic model
// of f along p, until f has decreased sufficiently.
//
// Returns, in this order of tests after each iteration:
//   max |Fi| < 1.0E-4                    converged;
//   the line search stalled              spurious = (scaled gradient of f < 1.0E-6): a local
//                                        minimum of f that is no root, or not;
//   max |dxi| / max(|xi|, 1) < 1.0E-7    the step has become negligible.
// Before the first iteration, max |Fi| < 1.0E-6 at the starting point returns at once. After
// MAXITS = 200 iterations without a return the solver gives up (NewtStop::IterationLimit): a
// caller cannot go on without a point. A row of the Jacobian that is entirely zero (ludcmp's
// failure) ends the solve with spurious = true (NewtStop::ZeroRow).
//
// Every named quantity is a Real variable, rounded where it is stored; sums are formed from 0 in
// increasing index, rounded after each step. The constants are literals of the working
// precision. Both builds run the same steps and differ only in the arithmetic, so near a
// tolerance they may differ in the number of iterations or in the exit taken.
//
// The residual is the solve context's: a callable `resid(n, v, f)` that fills f with F(v) (both
// components, whatever n says). The inverse transformation passes the difference between its
// target and the forward series; tests pass other systems. One NewtonSolve belongs to one solve.
//
// The solve itself is NewtonSteps: the same method cut at every evaluation of F, so that a caller
// can drive several solves side by side (the inverse transformation of many points does, to let
// their long chains of dependent operations overlap) and evaluate F for all of them at once.
// Every solve performs the same operations in the same order however it is driven: each gives
// the bits and the iterations that it gives alone.
#pragma once

#include <cstdint>

#include "numeric/real.hpp"
#include "projection/lu.hpp"

namespace tx {
inline namespace TX_BUILD {

// The largest number of Newton iterations. The inverse transformation needs 1 to 4 on the map
// (see projection/inverse.hpp); the bound only stops a solve that cannot succeed.
inline constexpr int MAXITS = 200;

// How newt ended: with a point (Returned, which spurious qualifies), or without one.
enum class NewtStop : std::uint8_t {
  Returned,
  ZeroRow,         // the Jacobian had an entirely zero row; spurious is true
  IterationLimit,  // MAXITS iterations without a return
};

// The larger of two reals: b when a < b, else a.
inline Real rmax(Real a, Real b) noexcept { return a < b ? b : a; }

// One solve of newt, step by step. start() takes the starting point; then, until next() returns
// true, the caller evaluates F at point() (with the order order(), as resid is called) into
// value() and calls next(). When the solve has ended, stop(), x(), spurious(), iterations() and
// resvec() tell what newt tells.
class NewtonSteps {
 public:
  NewtonSteps() noexcept {}  // NOLINT(modernize-use-equals-default): fjac_ stays as it is

  void start(const SolveVec& x, std::int16_t n) noexcept {
    x_ = x;
    n_ = n;
    iterations_ = 0;
    phase_ = Phase::Start;
    wanthalfsq();
  }

  // Where F is wanted, with which order, and where it goes.
  const SolveVec& point() const noexcept { return *point_; }
  std::int16_t order() const noexcept { return order_; }
  SolveVec& value() noexcept { return *value_; }

  // Takes F at point(); true when the solve has ended.
  bool next();

  NewtStop stop() const noexcept { return stop_; }
  const SolveVec& x() const noexcept { return x_; }
  bool spurious() const noexcept { return spurious_; }
  // The number of the iteration in progress, or in which the solve returned (0 at the start).
  int iterations() const noexcept { return iterations_; }
  // F at the point of the latest halfsq: after an accepted step the new x, after a stalled line
  // search the last point tried.
  const SolveVec& resvec() const noexcept { return resvec_; }

 private:
  enum class Phase : std::uint8_t { Start, Column, Trial };

  // f = 1/2 (F1^2 + F2^2) is wanted at x; F goes to resvec.
  void wanthalfsq() noexcept {
    point_ = &x_;
    value_ = &resvec_;
    order_ = 2;
  }
  Real halfsq() const {
    Real sum = 0;
    for (int i = 1; i <= 2; ++i) sum = sum + resvec_(i) * resvec_(i);
    return 0.5_r * sum;
  }
  // max |Fi| of resvec.
  Real maxresidual() const {
    Real test = 0;
    for (int i = 1; i <= n_; ++i) {
      if (abs(resvec_(i)) > test) test = abs(resvec_(i));
    }
    return test;
  }
  bool finish(NewtStop stop) noexcept {
    stop_ = stop;
    return true;
  }
  // An iteration: the forward-difference Jacobian at x, whose residual is resvec, column by
  // column.
  bool iterate();
  void column();
  // The Newton step from the Jacobian, and the line search along it from xold, at most stpmax
  // long, beginning with the full step.
  bool step();
  bool trystep();
  // The point of the line search tried: accepted, stalled (check) or a shorter step.
  bool trial();
  // The tests after the line search.
  bool tests();

  Phase phase_ = Phase::Start;
  std::int16_t n_ = 2;
  std::int16_t order_ = 2;
  NewtStop stop_ = NewtStop::Returned;
  bool spurious_ = false;
  const SolveVec* point_ = nullptr;
  SolveVec* value_ = nullptr;
  int iterations_ = 0;

  SolveVec x_;
  SolveVec resvec_;
  Real f_;
  Real stpmax_;
  // The Jacobian's column in progress: its number, the point with that coordinate moved, the
  // coordinate's value and the step taken, and F there.
  int j_ = 1;
  SolveVec jx_;
  Real temp_;
  Real h_;
  SolveVec fcol_;
  // The line search: the gradient of f, the step and where it starts.
  SolveVec g_;
  SolveVec p_;
  SolveVec xold_;
  Real fold_;
  Real slope_;
  Real alamin_;
  Real alam_;
  Real alam2_;  // the previous step length and its f, from the first backtrack on
  Real f2_;
  bool check_ = false;
  PivotVec indx_;
  Real d_;
  SolveMat fjac_;  // the Jacobian, factorised in place every iteration
};

inline bool NewtonSteps::next() {
  switch (phase_) {
    case Phase::Start: {
      f_ = halfsq();
      if (maxresidual() < 1.0E-6_r) {
        spurious_ = false;
        return finish(NewtStop::Returned);
      }
      Real sum = 0;
      for (int i = 1; i <= n_; ++i) sum = sum + x_(i) * x_(i);
      stpmax_ = 100.0_r * rmax(sqrt(sum), realfromint(n_));
      return iterate();
    }
    case Phase::Column:
      for (int i = 1; i <= n_; ++i) fjac_(i, j_) = (fcol_(i) - resvec_(i)) / h_;
      jx_(j_) = temp_;
      if (++j_ <= n_) {
        column();
        return false;
      }
      return step();
    case Phase::Trial:
      return trial();
  }
  return true;
}

inline bool NewtonSteps::iterate() {
  if (iterations_ == MAXITS) return finish(NewtStop::IterationLimit);
  ++iterations_;
  phase_ = Phase::Column;
  jx_ = x_;
  j_ = 1;
  column();
  return false;
}

inline void NewtonSteps::column() {
  temp_ = jx_(j_);
  h_ = 1.0E-4_r * abs(temp_);
  if (h_ == 0) h_ = 1.0E-4_r;
  jx_(j_) = temp_ + h_;
  h_ = jx_(j_) - temp_;  // the step actually taken
  point_ = &jx_;
  value_ = &fcol_;
  order_ = n_;
}

inline bool NewtonSteps::step() {
  for (int i = 1; i <= n_; ++i) {
    Real sum = 0;
    for (int j = 1; j <= n_; ++j) sum = sum + fjac_(j, i) * resvec_(j);
    g_(i) = sum;
  }
  xold_ = x_;
  fold_ = f_;
  for (int i = 1; i <= n_; ++i) p_(i) = -resvec_(i);
  if (!ludcmp(fjac_, n_, indx_, d_)) {
    // An entirely zero row: no Newton step exists, the solve has failed.
    spurious_ = true;
    return finish(NewtStop::ZeroRow);
  }
  lusolv(fjac_, n_, indx_, p_);

  check_ = false;
  Real sum = 0;
  for (int i = 1; i <= n_; ++i) sum = sum + p_(i) * p_(i);
  sum = sqrt(sum);
  if (sum > stpmax_) {
    for (int i = 1; i <= n_; ++i) p_(i) = p_(i) * stpmax_ / sum;
  }
  slope_ = 0;
  for (int i = 1; i <= n_; ++i) slope_ = slope_ + g_(i) * p_(i);
  Real test = 0;
  for (int i = 1; i <= n_; ++i) {
    const Real temp = abs(p_(i)) / rmax(abs(xold_(i)), 1.0_r);
    if (temp > test) test = temp;
  }
  alamin_ = 1.0E-7_r / test;
  alam_ = 1;
  alam2_ = 0;
  f2_ = 0;
  phase_ = Phase::Trial;
  return trystep();
}

inline bool NewtonSteps::trystep() {
  for (int i = 1; i <= n_; ++i) x_(i) = xold_(i) + alam_ * p_(i);
  wanthalfsq();
  return false;
}

inline bool NewtonSteps::trial() {
  f_ = halfsq();
  if (alam_ < alamin_) {
    x_ = xold_;
    check_ = true;
    return tests();
  }
  if (f_ <= fold_ + 1.0E-4_r * alam_ * slope_) return tests();
  Real tmplam;
  if (alam_ == 1) {
    tmplam = -slope_ / (2.0_r * (f_ - fold_ - slope_));
  } else {
    const Real rhs1 = f_ - fold_ - alam_ * slope_;
    const Real rhs2 = f2_ - fold_ - alam2_ * slope_;
    const Real a = (rhs1 / (alam_ * alam_) - rhs2 / (alam2_ * alam2_)) / (alam_ - alam2_);
    const Real b =
        (-alam2_ * rhs1 / (alam_ * alam_) + alam_ * rhs2 / (alam2_ * alam2_)) / (alam_ - alam2_);
    if (a == 0) {
      tmplam = -slope_ / (2.0_r * b);
    } else {
      const Real disc = b * b - 3.0_r * a * slope_;
      if (disc < 0) {
        // No minimum of the cubic model: halve the step instead.
        tmplam = 0.5_r * alam_;
      } else {
        tmplam = (-b + sqrt(disc)) / (3.0_r * a);
      }
    }
    if (tmplam > 0.5_r * alam_) tmplam = 0.5_r * alam_;
  }
  alam2_ = alam_;
  f2_ = f_;
  alam_ = rmax(tmplam, 0.1_r * alam_);
  return trystep();
}

inline bool NewtonSteps::tests() {
  spurious_ = check_;
  if (maxresidual() < 1.0E-4_r) {
    spurious_ = false;
    return finish(NewtStop::Returned);
  }
  Real test = 0;
  if (spurious_) {
    const Real den = rmax(f_, 0.5_r * n_);
    for (int i = 1; i <= n_; ++i) {
      const Real temp = abs(g_(i)) * rmax(abs(x_(i)), 1.0_r) / den;
      if (temp > test) test = temp;
    }
    spurious_ = test < 1.0E-6_r;
    return finish(NewtStop::Returned);
  }
  for (int i = 1; i <= n_; ++i) {
    const Real temp = abs(x_(i) - xold_(i)) / rmax(abs(x_(i)), 1.0_r);
    if (temp > test) test = temp;
  }
  if (test < 1.0E-7_r) return finish(NewtStop::Returned);
  return iterate();
}

template <typename Residual>
class NewtonSolve {
 public:
  explicit NewtonSolve(Residual resid) : resid_(resid) {}
  NewtonSolve(const NewtonSolve&) = delete;
  NewtonSolve& operator=(const NewtonSolve&) = delete;

  // F at the point of the latest halfsq: after an accepted step the new x, after a stalled line
  // search the last point tried.
  SolveVec resvec;

  // The number of the iteration in which the latest newt returned, 0 for a return at the
  // starting point.
  int iterations = 0;

  // Solves F(x) = 0 from the starting point x; x receives the last accepted point. spurious is
  // true only when the line search stalled at a point whose scaled gradient of f is below
  // 1.0E-6, or when the Jacobian had an entirely zero row.
  [[nodiscard]] NewtStop newt(SolveVec& x, std::int16_t n, bool& spurious) {
    steps_.start(x, n);
    do {
      resid_(steps_.order(), steps_.point(), steps_.value());
    } while (!steps_.next());
    x = steps_.x();
    spurious = steps_.spurious();
    iterations = steps_.iterations();
    resvec = steps_.resvec();
    return steps_.stop();
  }

 private:
  Residual resid_;
  NewtonSteps steps_;
};

}  // namespace TX_BUILD
}  // namespace tx
