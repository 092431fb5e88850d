#include "projection/inverse.hpp"

#include <cstdint>

#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/newton.hpp"

namespace tx {
inline namespace TX_BUILD {

SolveEnd xy2cnewt(Real x, Real y, Real& lat, Real& lon, Real centralmeridian, SolveWork& work) {
  // The initial guess, in degrees, then in radians.
  lon = abs(x) * 0.612_r + centralmeridian;
  lat = abs(y) * 0.288_r;
  SolveVec v;
  v(1) = lat * Pi / 180;
  v(2) = lon * Pi / 180;

  // The solve context: the target, and the residual against it. Both the target and the
  // estimate enter through their absolute values, so the solve stays in the north-eastern
  // quadrant.
  const Real targetx = abs(x);
  const Real targety = abs(y);
  auto xy2cresid = [&](std::int16_t /*n*/, SolveVec u, SolveVec& f) {
    ++work.evaluations;
    Real fx, fy;
    c2xy(abs(u(1)), abs(u(2)), fx, fy);
    f(1) = targetx - fx;
    f(2) = targety - fy;
  };
  NewtonSolve solve(xy2cresid);
  bool spurious = false;
  const NewtStop stop = solve.newt(v, 2, spurious);
  work.iterations = solve.iterations;
  if (stop == NewtStop::IterationLimit) return SolveEnd::IterationLimit;
  if (stop == NewtStop::ZeroRow) return SolveEnd::SingularJacobian;
  if (spurious) return SolveEnd::ConvergenceProblems;

  lat = v(1) * 180 / Pi;
  lon = v(2) * 180 / Pi;
  return SolveEnd::Solved;
}

SolveEnd xy2c(Real x, Real y, Real& lat, Real& lon, SolveWork& work) {
  work = SolveWork{};
  if (abs(x) <= 0.000001_r && abs(y) <= 0.000001_r) {
    lat = 0;
    lon = CentralMeridian;
    return SolveEnd::Solved;
  }
  if (const SolveEnd end = xy2cnewt(x, y, lat, lon, CentralMeridian, work);
      end != SolveEnd::Solved) {
    return end;
  }

  // Into the quadrant of the given point; each rule sees what the rules before it left.
  if (x >= 0 && lon > 180) lon = lon - 360;
  if (x < 0 && !(lon > 260)) lon = (lon - 2 * CentralMeridian) * -1;
  if (x < 0 && lon > 260) lon = 360 - (lon - 2 * CentralMeridian);
  if (y < 0) lat = lat * -1;
  if (x == 0) lon = CentralMeridian;
  if (y == 0) lat = 0;
  return SolveEnd::Solved;
}

SolveEnd xy2c(Real x, Real y, Real& lat, Real& lon) {
  SolveWork work;
  return xy2c(x, y, lat, lon, work);
}

}  // namespace TX_BUILD
}  // namespace tx
