#include "projection/inverse.hpp"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cstdint>
#include <type_traits>

#include "numeric/failure.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/newton.hpp"
#include "projection/series87.hpp"

namespace tx {
inline namespace TX_BUILD {

namespace {

// How many points the run's solves take side by side. The coprocessor build's series in
// coprocessor code (projection/series87.hpp) keeps its lanes' values in memory, so that the lanes
// cost no registers: four overlap its chains of stores best (two gave 10 % more time, five to
// eight the same); the standard build's integer arithmetic keeps the processor busy alone, and two
// of its solves only crowd it: it solves one point after the other.
constexpr std::size_t SolveLanes = CoprocessorBuild ? 4 : 1;

// The initial guess, in degrees into lat and lon, and in radians as the solver's starting point.
SolveVec initialguess(Real x, Real y, Real& lat, Real& lon, Real centralmeridian) {
  lon = abs(x) * 0.612_r + centralmeridian;
  lat = abs(y) * 0.288_r;
  SolveVec v;
  v(1) = lat * Pi / 180;
  v(2) = lon * Pi / 180;
  return v;
}

// How the solver's end answers the quadrant solve; for Solved the point in degrees.
template <typename S, typename Order>
SolveEnd solution(const BasicNewtonSteps<S, Order>& solve, Real& lat, Real& lon) {
  if (solve.stop() == NewtStop::IterationLimit) return SolveEnd::IterationLimit;
  if (solve.stop() == NewtStop::ZeroRow) return SolveEnd::SingularJacobian;
  if (solve.spurious()) return SolveEnd::ConvergenceProblems;
  lat = solve.x()(1) * 180 / Pi;
  lon = solve.x()(2) * 180 / Pi;
  return SolveEnd::Solved;
}

// Within 1e-6 mm of the origin on both axes: the origin, without a solve.
bool atorigin(Real x, Real y) { return abs(x) <= 0.000001_r && abs(y) <= 0.000001_r; }

void origin(Real& lat, Real& lon) {
  lat = 0;
  lon = CentralMeridian;
}

// Into the quadrant of the given point; each rule sees what the rules before it left.
void intoquadrant(Real x, Real y, Real& lat, Real& lon) {
  if (x >= 0 && lon > 180) lon = lon - 360;
  if (x < 0 && !(lon > 260)) lon = (lon - 2 * CentralMeridian) * -1;
  if (x < 0 && lon > 260) lon = 360 - (lon - 2 * CentralMeridian);
  if (y < 0) lat = lat * -1;
  if (x == 0) lon = CentralMeridian;
  if (y == 0) lat = 0;
}

// The values the solves of the lanes store. In the coprocessor build their stores are not tested
// one by one: an overflow or an invalid operation leaves the coprocessor's exception flags set,
// and a run whose flags are set when a solve ends stops there, as at a failure that throws. The
// same holds for the stores of the lanes' forward series in coprocessor code (c2xylanes87); its
// inputs, a first evaluation made alone (c2xy) and every result are tested.
using Stored = std::conditional_t<CoprocessorBuild, Rounded87, Real>;
// The lanes' solves, whose systems are all of order 2.
using LaneSteps = BasicNewtonSteps<Stored, FixedOrder<2>>;
constexpr int FailureFlags = FE_OVERFLOW | FE_INVALID;

// The points of a run, L solves at a time. Each lane holds one solve; when it ends, the lane takes
// the next point of the run. The residuals of all lanes are evaluated together; a lane without a
// point takes part with another lane's point, so that it can meet no failure of its own.
template <std::size_t L>
std::size_t solvelanes(std::span<const Real48> xs, std::span<const Real48> ys, std::span<Real> lats,
                       std::span<Real> lons, std::span<SolveWork> works) {
  struct Lane {
    LaneSteps solve;
    std::size_t point = 0;
    bool active = false;
    Real x, y;  // the point
    Real targetx, targety;
    SolveWork work;
  };
  std::array<Lane, L> lanes;
  const std::size_t count = xs.size();
  std::size_t next = 0;
  // F at the lane's point from the forward series there.
  const auto residual = [](Lane& lane, Real fx, Real fy) {
    ++lane.work.evaluations;
    BasicSolveVec<Stored>& f = lane.solve.value();
    f(1) = lane.targetx - fx;
    f(2) = lane.targety - fy;
  };
  // The end of the lane's solve: false when it gave no point.
  const auto finish = [&](Lane& lane) {
    lane.active = false;
    if constexpr (CoprocessorBuild) {
      if (coprocessorflags(FailureFlags) != 0) [[unlikely]]
        return false;
    }
    lane.work.iterations = lane.solve.iterations();
    const std::size_t k = lane.point;
    if (solution(lane.solve, lats[k], lons[k]) != SolveEnd::Solved) return false;
    intoquadrant(lane.x, lane.y, lats[k], lons[k]);
    if (!works.empty()) works[k] = lane.work;
    return true;
  };
  // The next points that need a solve, up to L of them, in order, ahead of the lanes that will
  // take them; the origins on the way are finished at once. The first evaluation of a solve, at
  // its starting point, is made in the lanes' series of a round before a lane takes the point, in
  // an extra lane, one point a round (the series overlaps it with the others, where alone it
  // would wait for its own chains); a point taken before that is evaluated alone. (No starting
  // point of a Real48 map position is far enough out for the series to overflow there; its
  // failure would stop the run at the next end of a solve all the same.)
  struct Ahead {
    std::size_t point = 0;
    Real x, y;
    SolveVec v;  // the starting point (the initial guess in degrees is in lats and lons)
    bool evaluated = false;
    Real fx, fy;  // F at v, once evaluated
  };
  std::array<Ahead, L> ahead;  // a ring: ahead[first], ... of the waiting ones
  std::size_t aheadfirst = 0, waiting = 0;
  const auto prepare = [&] {
    while (waiting < L && next < count) {
      const std::size_t k = next++;
      const Real x = fromreal48(xs[k]);
      const Real y = fromreal48(ys[k]);
      if (atorigin(x, y)) {
        origin(lats[k], lons[k]);
        if (!works.empty()) works[k] = SolveWork{};
        continue;
      }
      Ahead& a = ahead[(aheadfirst + waiting) % L];
      a.point = k;
      a.x = x;
      a.y = y;
      a.v = initialguess(x, y, lats[k], lons[k], CentralMeridian);
      a.evaluated = false;
      ++waiting;
    }
  };
  // Gives the lane the next point that needs a solve. Every solve goes on from its first
  // evaluation with the columns of its Jacobians and its trials in turn, three evaluations an
  // iteration when it takes the full step, so that lanes that took new points in different
  // rounds are still at the same step of their iterations, where they make them side by side.
  const auto take = [&](Lane& lane) {
    lane.active = false;
    for (prepare(); waiting > 0; prepare()) {
      const Ahead a = ahead[aheadfirst];
      aheadfirst = (aheadfirst + 1) % L;
      --waiting;
      const std::size_t k = a.point;
      lane.point = k;
      lane.active = true;
      lane.x = a.x;
      lane.y = a.y;
      lane.targetx = abs(a.x);
      lane.targety = abs(a.y);
      lane.work = SolveWork{};
      lane.solve.start({{Stored(RealExt(a.v(1))), Stored(RealExt(a.v(2)))}}, 2);
      if (a.evaluated) {
        residual(lane, a.fx, a.fy);
      } else {
        const BasicSolveVec<Stored>& u = lane.solve.point();
        Real fx, fy;
        c2xy(abs(u(1)), abs(u(2)), fx, fy);
        residual(lane, fx, fy);
      }
      if (!lane.solve.next()) return true;
      if (!finish(lane)) return false;  // a return at the starting point: never so
    }
    return true;
  };
  // The first point not yet solved: that of an active lane, else the next.
  const auto unsolved = [&] {
    std::size_t first = waiting > 0 ? ahead[aheadfirst].point : next;
    for (const Lane& lane : lanes) {
      if (lane.active) first = std::min(first, lane.point);
    }
    return first;
  };

  if constexpr (CoprocessorBuild) clearcoprocessorflags();
  try {
    for (Lane& lane : lanes) {
      if (!take(lane)) return unsolved();
    }
    for (;;) {
      std::size_t model = L;  // an active lane, whose point the idle lanes use
      for (std::size_t l = 0; l < L; ++l) {
        if (lanes[l].active) model = l;
      }
      if (model == L) return count;
      prepare();
      Ahead* evaluate = nullptr;  // the first waiting point not yet evaluated
      for (std::size_t w = 0; w < waiting && evaluate == nullptr; ++w) {
        Ahead& a = ahead[(aheadfirst + w) % L];
        if (!a.evaluated) evaluate = &a;
      }
      Lanes<L + 1> lat, lon, fx, fy;
      bool all = true;
      for (std::size_t l = 0; l < L; ++l) {
        const BasicSolveVec<Stored>& u = lanes[lanes[l].active ? l : model].solve.point();
        lat[l] = abs(u(1));
        lon[l] = abs(u(2));
        all = all && lanes[l].active;
      }
      if (evaluate != nullptr) {
        lat[L] = abs(evaluate->v(1));
        lon[L] = abs(evaluate->v(2));
      } else {
        lat[L] = lat[0];
        lon[L] = lon[0];
      }
      if constexpr (SeriesInCoprocessorCode) {
        if (evaluate != nullptr) {
          c2xylanes87<L + 1>(lat, lon, fx, fy);
        } else {
          c2xylanes87<L>(lat, lon, fx, fy);
        }
      } else {
        c2xylanes<L + 1>(lat, lon, fx, fy);
      }
      if (evaluate != nullptr) {
        evaluate->evaluated = true;
        evaluate->fx = fx[L];
        evaluate->fy = fy[L];
      }
      for (std::size_t l = 0; l < L; ++l) {
        if (lanes[l].active) residual(lanes[l], fx[l], fy[l]);
      }
      std::array<bool, L> ended{};
      if (all) {
        std::array<LaneSteps*, L> solves;
        for (std::size_t l = 0; l < L; ++l) solves[l] = &lanes[l].solve;
        LaneSteps::template nextlanes<L>(solves, ended);
      } else {
        for (std::size_t l = 0; l < L; ++l) {
          if (lanes[l].active) ended[l] = lanes[l].solve.next();
        }
      }
      for (std::size_t l = 0; l < L; ++l) {
        Lane& lane = lanes[l];
        if (!lane.active || !ended[l]) continue;
        if (!finish(lane) || !take(lane)) {
          lane.active = true;  // its point is the first unsolved one, or one after it
          return unsolved();
        }
      }
    }
  } catch (const ArithmeticFailure&) {
    return unsolved();
  }
}

// The points of a run one after the other, each as xy2c solves it alone: the single lane, without
// the bookkeeping of the lanes.
std::size_t solveeach(std::span<const Real48> xs, std::span<const Real48> ys, std::span<Real> lats,
                      std::span<Real> lons, std::span<SolveWork> works) {
  std::size_t k = 0;
  try {
    for (; k < xs.size(); ++k) {
      SolveWork work;
      if (xy2c(fromreal48(xs[k]), fromreal48(ys[k]), lats[k], lons[k], work) != SolveEnd::Solved) {
        return k;
      }
      if (!works.empty()) works[k] = work;
    }
  } catch (const ArithmeticFailure&) {
    return k;
  }
  return k;
}

}  // namespace

// The whole solve in one function (the Newton method's steps and the series written out in the
// loop): the standard build solves every point here.
[[gnu::flatten]] SolveEnd xy2cnewt(Real x, Real y, Real& lat, Real& lon, Real centralmeridian,
                                   SolveWork& work) {
  SolveVec v = initialguess(x, y, lat, lon, centralmeridian);

  // The solve context: the target, and the residual against it. Both the target and the
  // estimate enter through their absolute values, so the solve stays in the north-eastern
  // quadrant.
  const Real targetx = abs(x);
  const Real targety = abs(y);
  BasicNewtonSteps<Real, FixedOrder<2>> solve;  // a system of order 2, like the lanes
  solve.start(v, 2);
  do {
    ++work.evaluations;
    const SolveVec& u = solve.point();
    // The series written out here (c2xy is its single lane), with the solver's optimisation.
    std::array<RealHeld, 1> fx, fy;
    c2xylanes<1>({abs(u(1))}, {abs(u(2))}, fx, fy);
    SolveVec& f = solve.value();
    f(1) = targetx - fx[0];
    f(2) = targety - fy[0];
  } while (!solve.next());
  work.iterations = solve.iterations();
  return solution(solve, lat, lon);
}

SolveEnd xy2c(Real x, Real y, Real& lat, Real& lon, SolveWork& work) {
  work = SolveWork{};
  if (atorigin(x, y)) {
    origin(lat, lon);
    return SolveEnd::Solved;
  }
  if (const SolveEnd end = xy2cnewt(x, y, lat, lon, CentralMeridian, work);
      end != SolveEnd::Solved) {
    return end;
  }
  intoquadrant(x, y, lat, lon);
  return SolveEnd::Solved;
}

SolveEnd xy2c(Real x, Real y, Real& lat, Real& lon) {
  SolveWork work;
  return xy2c(x, y, lat, lon, work);
}

std::size_t xy2cpoints(std::span<const Real48> x, std::span<const Real48> y, std::span<Real> lat,
                       std::span<Real> lon, std::span<SolveWork> work) noexcept {
  if constexpr (SolveLanes == 1) {
    return solveeach(x, y, lat, lon, work);
  } else {
    return solvelanes<SolveLanes>(x, y, lat, lon, work);
  }
}

}  // namespace TX_BUILD
}  // namespace tx
