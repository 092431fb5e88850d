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
  [[nodiscard]] NewtStop newt(SolveVec& x, std::int16_t n, bool& spurious);

 private:
  // The line search from xold along p, at most stpmax long; check is true when it stalled.
  void stpsrch(std::int16_t n, const SolveVec& xold, Real fold, const SolveVec& g, SolveVec p,
               SolveVec& x, Real& f, Real stpmax, bool& check);
  // The forward-difference Jacobian at x, whose residual is fvec.
  void jacdif(std::int16_t n, SolveVec x, const SolveVec& fvec, SolveMat& df);
  // f = 1/2 (F1^2 + F2^2) at x; F goes to resvec.
  Real halfsq(const SolveVec& x);
  // max |Fi| of resvec.
  Real maxresidual(std::int16_t n) const;

  Residual resid_;
  SolveMat fjac_;  // the Jacobian, factorised in place every iteration
};

template <typename Residual>
Real NewtonSolve<Residual>::halfsq(const SolveVec& x) {
  resid_(std::int16_t{2}, x, resvec);
  Real sum = 0;
  for (int i = 1; i <= 2; ++i) sum = sum + resvec(i) * resvec(i);
  return 0.5_r * sum;
}

template <typename Residual>
Real NewtonSolve<Residual>::maxresidual(std::int16_t n) const {
  Real test = 0;
  for (int i = 1; i <= n; ++i) {
    if (abs(resvec(i)) > test) test = abs(resvec(i));
  }
  return test;
}

template <typename Residual>
void NewtonSolve<Residual>::jacdif(std::int16_t n, SolveVec x, const SolveVec& fvec, SolveMat& df) {
  SolveVec f;
  for (int j = 1; j <= n; ++j) {
    const Real temp = x(j);
    Real h = 1.0E-4_r * abs(temp);
    if (h == 0) h = 1.0E-4_r;
    x(j) = temp + h;
    h = x(j) - temp;  // the step actually taken
    resid_(n, x, f);
    x(j) = temp;
    for (int i = 1; i <= n; ++i) df(i, j) = (f(i) - fvec(i)) / h;
  }
}

template <typename Residual>
void NewtonSolve<Residual>::stpsrch(std::int16_t n, const SolveVec& xold, Real fold,
                                    const SolveVec& g, SolveVec p, SolveVec& x, Real& f,
                                    Real stpmax, bool& check) {
  check = false;
  Real sum = 0;
  for (int i = 1; i <= n; ++i) sum = sum + p(i) * p(i);
  sum = sqrt(sum);
  if (sum > stpmax) {
    for (int i = 1; i <= n; ++i) p(i) = p(i) * stpmax / sum;
  }
  Real slope = 0;
  for (int i = 1; i <= n; ++i) slope = slope + g(i) * p(i);
  Real test = 0;
  for (int i = 1; i <= n; ++i) {
    const Real temp = abs(p(i)) / rmax(abs(xold(i)), 1.0_r);
    if (temp > test) test = temp;
  }
  const Real alamin = 1.0E-7_r / test;
  Real alam = 1;
  Real alam2 = 0;  // the previous step length and its f, from the first backtrack on
  Real f2 = 0;
  for (;;) {
    for (int i = 1; i <= n; ++i) x(i) = xold(i) + alam * p(i);
    f = halfsq(x);
    if (alam < alamin) {
      x = xold;
      check = true;
      return;
    }
    if (f <= fold + 1.0E-4_r * alam * slope) return;
    Real tmplam;
    if (alam == 1) {
      tmplam = -slope / (2.0_r * (f - fold - slope));
    } else {
      const Real rhs1 = f - fold - alam * slope;
      const Real rhs2 = f2 - fold - alam2 * slope;
      const Real a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const Real b =
          (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0) {
        tmplam = -slope / (2.0_r * b);
      } else {
        const Real disc = b * b - 3.0_r * a * slope;
        if (disc < 0) {
          // No minimum of the cubic model: halve the step instead.
          tmplam = 0.5_r * alam;
        } else {
          tmplam = (-b + sqrt(disc)) / (3.0_r * a);
        }
      }
      if (tmplam > 0.5_r * alam) tmplam = 0.5_r * alam;
    }
    alam2 = alam;
    f2 = f;
    alam = rmax(tmplam, 0.1_r * alam);
  }
}

template <typename Residual>
NewtStop NewtonSolve<Residual>::newt(SolveVec& x, std::int16_t n, bool& spurious) {
  iterations = 0;
  Real f = halfsq(x);
  if (maxresidual(n) < 1.0E-6_r) {
    spurious = false;
    return NewtStop::Returned;
  }
  Real sum = 0;
  for (int i = 1; i <= n; ++i) sum = sum + x(i) * x(i);
  const Real stpmax = 100.0_r * rmax(sqrt(sum), realfromint(n));

  SolveVec g, p, xold;
  PivotVec indx;
  Real d;
  for (int its = 1; its <= MAXITS; ++its) {
    iterations = its;
    jacdif(n, x, resvec, fjac_);
    for (int i = 1; i <= n; ++i) {
      sum = 0;
      for (int j = 1; j <= n; ++j) sum = sum + fjac_(j, i) * resvec(j);
      g(i) = sum;
    }
    xold = x;
    const Real fold = f;
    for (int i = 1; i <= n; ++i) p(i) = -resvec(i);
    if (!ludcmp(fjac_, n, indx, d)) {
      // An entirely zero row: no Newton step exists, the solve has failed.
      spurious = true;
      return NewtStop::ZeroRow;
    }
    lusolv(fjac_, n, indx, p);
    stpsrch(n, xold, fold, g, p, x, f, stpmax, spurious);

    if (maxresidual(n) < 1.0E-4_r) {
      spurious = false;
      return NewtStop::Returned;
    }
    Real test = 0;
    if (spurious) {
      const Real den = rmax(f, 0.5_r * n);
      for (int i = 1; i <= n; ++i) {
        const Real temp = abs(g(i)) * rmax(abs(x(i)), 1.0_r) / den;
        if (temp > test) test = temp;
      }
      spurious = test < 1.0E-6_r;
      return NewtStop::Returned;
    }
    for (int i = 1; i <= n; ++i) {
      const Real temp = abs(x(i) - xold(i)) / rmax(abs(x(i)), 1.0_r);
      if (temp > test) test = temp;
    }
    if (test < 1.0E-7_r) return NewtStop::Returned;
  }
  return NewtStop::IterationLimit;
}

}  // namespace TX_BUILD
}  // namespace tx
