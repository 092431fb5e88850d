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

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "numeric/real.hpp"
#include "projection/lanes.hpp"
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

// The larger of two reals: b when a < b, else a. S is the stored type (projection/lanes.hpp).
template <typename S = Real>
S rmax(S a, S b) noexcept {
  return a < b ? b : a;
}

// One solve of newt, step by step. start() takes the starting point; then, until next() returns
// true, the caller evaluates F at point() (with the order order(), as resid is called) into
// value() and calls next(). When the solve has ended, stop(), x(), spurious(), iterations() and
// resvec() tell what newt tells. S is the type of the stored values: Real (NewtonSteps), or for
// the inverse transformation's lanes a type with the same rounding whose stores are not tested
// one by one (projection/inverse.cpp). Order is the order n of the system: given to start() at
// run time, or fixed at compile time (projection/lu.hpp), when start() must be given that order.
template <typename S, typename Order = std::int16_t>
class BasicNewtonSteps {
 public:
  using Vec = BasicSolveVec<S>;
  using Mat = BasicSolveMat<S, MatrixSize<Order>>;

  BasicNewtonSteps() noexcept {}  // NOLINT(modernize-use-equals-default): fjac_ stays as it is

  void start(const Vec& x, std::int16_t n) noexcept {
    x_ = x;
    if constexpr (std::is_same_v<Order, std::int16_t>) {
      n_ = n;
    } else {
      assert(n == Order::value);
    }
    iterations_ = 0;
    phase_ = Phase::Start;
    wanthalfsq();
  }

  // Where F is wanted, with which order, and where it goes.
  const Vec& point() const noexcept { return *point_; }
  std::int16_t order() const noexcept { return order_; }
  Vec& value() noexcept { return *value_; }

  // Takes F at point(); true when the solve has ended.
  bool next();

  // next() for L solves at once; ended[l] tells whether solve l has ended. Where all of them have
  // just been given F at the last column of their Jacobians, their Newton steps are made side
  // by side (projection/lanes.hpp), and where all of them are at an earlier column, their columns
  // and the points of their next columns, each lane with the operations of its own next().
  template <std::size_t L>
  static void nextlanes(const std::array<BasicNewtonSteps*, L>& solves, std::array<bool, L>& ended);

  NewtStop stop() const noexcept { return stop_; }
  const Vec& x() const noexcept { return x_; }
  bool spurious() const noexcept { return spurious_; }
  // The number of the iteration in progress, or in which the solve returned (0 at the start).
  int iterations() const noexcept { return iterations_; }
  // F at the point of the latest halfsq: after an accepted step the new x, after a stalled line
  // search the last point tried.
  const Vec& resvec() const noexcept { return resvec_; }

 private:
  enum class Phase : std::uint8_t { Start, Column, Trial };

  // f = 1/2 (F1^2 + F2^2) is wanted at x; F goes to resvec.
  void wanthalfsq() noexcept {
    point_ = &x_;
    value_ = &resvec_;
    order_ = 2;
  }
  S halfsq() const {
    S sum = 0;
    for (int i = 1; i <= 2; ++i) sum = sum + resvec_(i) * resvec_(i);
    return 0.5_r * sum;
  }
  // max |Fi| of resvec.
  S maxresidual() const {
    S test = 0;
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
  // The Jacobian's column j from F at its point.
  void columndone() {
    for (int i = 1; i <= n_; ++i) fjac_(i, j_) = (fcol_(i) - resvec_(i)) / h_;
    jx_(j_) = temp_;
  }
  // The Newton step from the Jacobian, and the line search along it from xold, at most stpmax
  // long, beginning with the full step; for L solves side by side.
  template <std::size_t L>
  static void steplanes(const std::array<BasicNewtonSteps*, L>& s, std::array<bool, L>& ended);
  template <std::size_t L>
  static void searchlanes(const std::array<BasicNewtonSteps*, L>& s, std::array<Vec, L>& vv);
  bool step() {
    std::array<bool, 1> ended;
    steplanes<1>({this}, ended);
    return ended[0];
  }
  bool trystep();
  // The point of the line search tried: accepted, stalled (check) or a shorter step.
  bool trial();
  // The tests after the line search.
  bool tests();

  Phase phase_ = Phase::Start;
  [[no_unique_address]] Order n_{};  // set by start()
  std::int16_t order_ = 2;
  NewtStop stop_ = NewtStop::Returned;
  bool spurious_ = false;
  const Vec* point_ = nullptr;
  Vec* value_ = nullptr;
  int iterations_ = 0;

  Vec x_;
  Vec resvec_;
  S f_;
  S stpmax_;
  // The Jacobian's column in progress: its number, the point with that coordinate moved, the
  // coordinate's value and the step taken, and F there.
  int j_ = 1;
  Vec jx_;
  S temp_;
  S h_;
  Vec fcol_;
  // The line search: the gradient of f, the step and where it starts.
  Vec g_;
  Vec p_;
  Vec xold_;
  S fold_;
  S slope_;
  S alamin_;
  S alam_;
  S alam2_;  // the previous step length and its f, from the first backtrack on
  S f2_;
  bool check_ = false;
  PivotVec indx_;
  S d_;
  Mat fjac_;  // the Jacobian, factorised in place every iteration
};

template <typename S, typename Order>
bool BasicNewtonSteps<S, Order>::next() {
  switch (phase_) {
    case Phase::Start: {
      f_ = halfsq();
      if (maxresidual() < 1.0E-6_r) {
        spurious_ = false;
        return finish(NewtStop::Returned);
      }
      S sum = 0;
      for (int i = 1; i <= n_; ++i) sum = sum + x_(i) * x_(i);
      stpmax_ = 100.0_r * rmax<S>(sqrt(sum), RealExt(realfromint(std::int16_t{n_})));
      return iterate();
    }
    case Phase::Column:
      columndone();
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

template <typename S, typename Order>
bool BasicNewtonSteps<S, Order>::iterate() {
  if (iterations_ == MAXITS) return finish(NewtStop::IterationLimit);
  ++iterations_;
  phase_ = Phase::Column;
  jx_ = x_;
  j_ = 1;
  column();
  return false;
}

template <typename S, typename Order>
void BasicNewtonSteps<S, Order>::column() {
  temp_ = jx_(j_);
  h_ = 1.0E-4_r * abs(temp_);
  if (h_ == 0) h_ = 1.0E-4_r;
  jx_(j_) = temp_ + h_;
  h_ = jx_(j_) - temp_;  // the step actually taken
  point_ = &jx_;
  value_ = &fcol_;
  order_ = n_;
}

template <typename S, typename Order>
template <std::size_t L>
void BasicNewtonSteps<S, Order>::nextlanes(const std::array<BasicNewtonSteps*, L>& solves,
                                           std::array<bool, L>& ended) {
  bool together = true;
  bool columns = true;  // every lane within its Jacobian, before the last column
  for (const BasicNewtonSteps* s : solves) {
    together = together && s->phase_ == Phase::Column && s->j_ == s->n_ && s->n_ == solves[0]->n_;
    columns = columns && s->phase_ == Phase::Column && s->j_ < s->n_;
  }
  if (columns) {
    forlanes<L>([&](std::size_t l) { solves[l]->columndone(); });
    forlanes<L>([&](std::size_t l) {
      ++solves[l]->j_;
      solves[l]->column();
    });
    ended.fill(false);
    return;
  }
  if (!together) {
    forlanes<L>([&](std::size_t l) { ended[l] = solves[l]->next(); });
    return;
  }
  forlanes<L>([&](std::size_t l) { solves[l]->columndone(); });
  steplanes<L>(solves, ended);
}

template <typename S, typename Order>
template <std::size_t L>
void BasicNewtonSteps<S, Order>::steplanes(const std::array<BasicNewtonSteps*, L>& s,
                                           std::array<bool, L>& ended) {
  const Order n = s[0]->n_;
  for (int i = 1; i <= n; ++i) {
    Lanes<L, S> sum;
    forlanes<L>([&](std::size_t l) { sum[l] = 0; });
    for (int j = 1; j <= n; ++j) {
      forlanes<L>([&](std::size_t l) { sum[l] = sum[l] + s[l]->fjac_(j, i) * s[l]->resvec_(j); });
    }
    forlanes<L>([&](std::size_t l) { s[l]->g_(i) = sum[l]; });
  }
  std::array<Vec, L> vv;
  std::array<bool, L> scaled;
  forlanes<L>([&](std::size_t l) {
    BasicNewtonSteps& t = *s[l];
    t.xold_ = t.x_;
    t.fold_ = t.f_;
    for (int i = 1; i <= n; ++i) t.p_(i) = -t.resvec_(i);
    // ludcmp, which fails for an entirely zero row, before anything of it is done
    t.d_ = 1;
    scaled[l] = rowscales(t.fjac_, n, vv[l]);
  });
  bool all = true;
  for (const bool b : scaled) all = all && b;
  if (!all) [[unlikely]] {
    forlanes<L>([&](std::size_t l) {
      if (scaled[l]) {
        std::array<Vec, 1> v{vv[l]};
        searchlanes<1>({s[l]}, v);
        ended[l] = false;
      } else {
        // No Newton step exists: the solve has failed.
        s[l]->spurious_ = true;
        ended[l] = s[l]->finish(NewtStop::ZeroRow);
      }
    });
    return;
  }
  searchlanes<L>(s, vv);
  ended.fill(false);
}

template <typename S, typename Order>
template <std::size_t L>
void BasicNewtonSteps<S, Order>::searchlanes(const std::array<BasicNewtonSteps*, L>& s,
                                             std::array<Vec, L>& vv) {
  const Order n = s[0]->n_;
  std::array<Mat*, L> a;
  std::array<const Mat*, L> ca;
  std::array<PivotVec*, L> indx;
  std::array<const PivotVec*, L> cindx;
  std::array<S*, L> d;
  std::array<Vec*, L> p;
  forlanes<L>([&](std::size_t l) {
    a[l] = &s[l]->fjac_;
    ca[l] = a[l];
    indx[l] = &s[l]->indx_;
    cindx[l] = indx[l];
    d[l] = &s[l]->d_;
    p[l] = &s[l]->p_;
  });
  factoriselanes<L>(a, n, vv, indx, d);
  lusolvlanes<L>(ca, n, cindx, p);

  // The line search.
  Lanes<L, S> sum;
  forlanes<L>([&](std::size_t l) {
    s[l]->check_ = false;
    sum[l] = 0;
  });
  for (int i = 1; i <= n; ++i) {
    forlanes<L>([&](std::size_t l) { sum[l] = sum[l] + s[l]->p_(i) * s[l]->p_(i); });
  }
  forlanes<L>([&](std::size_t l) { sum[l] = sqrt(sum[l]); });
  forlanes<L>([&](std::size_t l) {
    BasicNewtonSteps& t = *s[l];
    if (sum[l] > t.stpmax_) {
      for (int i = 1; i <= n; ++i) t.p_(i) = t.p_(i) * t.stpmax_ / sum[l];
    }
    t.slope_ = 0;
  });
  for (int i = 1; i <= n; ++i) {
    forlanes<L>([&](std::size_t l) { s[l]->slope_ = s[l]->slope_ + s[l]->g_(i) * s[l]->p_(i); });
  }
  Lanes<L, S> test;
  forlanes<L>([&](std::size_t l) { test[l] = 0; });
  for (int i = 1; i <= n; ++i) {
    forlanes<L>([&](std::size_t l) {
      const S temp = abs(s[l]->p_(i)) / rmax<S>(abs(s[l]->xold_(i)), 1.0_r);
      if (temp > test[l]) test[l] = temp;
    });
  }
  forlanes<L>([&](std::size_t l) {
    BasicNewtonSteps& t = *s[l];
    t.alamin_ = 1.0E-7_r / test[l];
    t.alam_ = 1;
    t.alam2_ = 0;
    t.f2_ = 0;
    t.phase_ = Phase::Trial;
    t.trystep();
  });
}

template <typename S, typename Order>
bool BasicNewtonSteps<S, Order>::trystep() {
  for (int i = 1; i <= n_; ++i) x_(i) = xold_(i) + alam_ * p_(i);
  wanthalfsq();
  return false;
}

template <typename S, typename Order>
bool BasicNewtonSteps<S, Order>::trial() {
  f_ = halfsq();
  if (alam_ < alamin_) {
    x_ = xold_;
    check_ = true;
    return tests();
  }
  if (f_ <= fold_ + 1.0E-4_r * alam_ * slope_) return tests();
  S tmplam;
  if (alam_ == 1) {
    tmplam = -slope_ / (2.0_r * (f_ - fold_ - slope_));
  } else {
    const S rhs1 = f_ - fold_ - alam_ * slope_;
    const S rhs2 = f2_ - fold_ - alam2_ * slope_;
    const S a = (rhs1 / (alam_ * alam_) - rhs2 / (alam2_ * alam2_)) / (alam_ - alam2_);
    const S b =
        (-alam2_ * rhs1 / (alam_ * alam_) + alam_ * rhs2 / (alam2_ * alam2_)) / (alam_ - alam2_);
    if (a == 0) {
      tmplam = -slope_ / (2.0_r * b);
    } else {
      const S disc = b * b - 3.0_r * a * slope_;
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
  alam_ = rmax<S>(tmplam, 0.1_r * alam_);
  return trystep();
}

template <typename S, typename Order>
bool BasicNewtonSteps<S, Order>::tests() {
  spurious_ = check_;
  if (maxresidual() < 1.0E-4_r) {
    spurious_ = false;
    return finish(NewtStop::Returned);
  }
  S test = 0;
  if (spurious_) {
    const S den = rmax<S>(f_, 0.5_r * std::int16_t{n_});
    for (int i = 1; i <= n_; ++i) {
      const S temp = abs(g_(i)) * rmax<S>(abs(x_(i)), 1.0_r) / den;
      if (temp > test) test = temp;
    }
    spurious_ = test < 1.0E-6_r;
    return finish(NewtStop::Returned);
  }
  for (int i = 1; i <= n_; ++i) {
    const S temp = abs(x_(i) - xold_(i)) / rmax<S>(abs(x_(i)), 1.0_r);
    if (temp > test) test = temp;
  }
  if (test < 1.0E-7_r) return finish(NewtStop::Returned);
  return iterate();
}

// The solve of newt, with every value a Real.
using NewtonSteps = BasicNewtonSteps<Real>;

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
