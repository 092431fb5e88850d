// The inverse transformation of the Orvanta projection: map coordinates in sheet millimetres to
// latitude and longitude in degrees.
//
// The forward series (projection/forward.hpp) has no closed inverse, so the point is found by
// solving c2xy(lat, lon) = (|x|, |y|) with the Newton solver of projection/newton.hpp, always in
// the north-eastern quadrant: the residual takes the absolute values of both the target and the
// estimate. The initial guess is lon = |x| * 0.612 + 40, lat = |y| * 0.288 (degrees per
// millimetre of the series near the origin). The solution is then carried into the quadrant of
// the given point, rule by rule in this order, each on the value the rules before it left:
//   1. x >= 0 and lon > 180:      lon := lon - 360
//   2. x <  0 and not lon > 260:  lon := (lon - 2 * 40) * (-1)   (mirror about the meridian)
//   3. x <  0 and lon > 260:      lon := 360 - (lon - 2 * 40)
//   4. y <  0:                    lat := lat * (-1)
//   5. x =  0:                    lon := 40
//   6. y =  0:                    lat := 0
// A point within 1e-6 mm of the origin on both axes is the origin, lat 0 and lon 40, without a
// solve.
//
// Domain and accuracy: every whole degree of the map (longitude -140 to 220, latitude -90 to 90)
// comes back from c2xy and xy2c on the same meridian, to within 1e-4 degrees (worst 9e-5 in
// longitude, 4e-5 in latitude), in both builds: the solver stops at a residual below 1e-4 mm.
// min iterations = 1, max iterations = 4, mean = 2.8; 9.4 evaluations of the series on average.
// The given x and y are accepted without any range test: beyond the map the solve may stall at
// a point that is no solution (a latitude beyond 90), or, in the standard build, overflow
// (error 205) where the coprocessor build's extended intermediates suffice.
// A solve that ends at a local minimum of the residual that is no root, meets a Jacobian with a
// zero row, or reaches the solver's iteration limit gives no point: the SolveEnd says which, and
// the programs answer each with their message and exitcode::SolverStop (dialogs/solverstop.hpp).
// An arithmetic failure on the way (205 in the standard build beyond the map) is thrown
// (numeric/failure.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "numeric/real.hpp"

namespace tx {
inline namespace TX_BUILD {

// How an inverse transformation ended. Only Solved sets the latitude and the longitude.
enum class SolveEnd : std::uint8_t {
  Solved,
  ConvergenceProblems,  // the line search stalled at a local minimum of the residual, no root
  SingularJacobian,     // a row of the Jacobian entirely zero; the programs pause, then as above
  IterationLimit,       // the solver's MAXITS iterations passed
};

// Sheet millimetres (x east of the central meridian, y north of the Equator) to degrees
// (latitude north, absolute longitude east). Note the order: latitude first.
[[nodiscard]] SolveEnd xy2c(Real x, Real y, Real& lat, Real& lon);

// The work of one inverse transformation: Newton iterations and evaluations of the residual,
// each one evaluation of the forward series. Both 0 for the origin.
struct SolveWork {
  int iterations = 0;
  int evaluations = 0;
};

// xy2c, also reporting its work.
[[nodiscard]] SolveEnd xy2c(Real x, Real y, Real& lat, Real& lon, SolveWork& work);

// xy2c for every point of a run: lat[k] and lon[k] (and work[k], when work is not empty) for
// x[k] and y[k], with the results and the work that xy2c gives each point. The points are solved
// several at a time, side by side, so that their chains of operations overlap. Returns the number
// of points from the first on that were solved; when that is less than x.size(), the point at
// that index may have no solution or fail in its arithmetic (an exception is never thrown), and
// the points after it may or may not have been solved: xy2c on that point alone tells what became
// of it, and a further call from the point after it goes on.
[[nodiscard]] std::size_t xy2cpoints(std::span<const Real48> x, std::span<const Real48> y,
                                     std::span<Real> lat, std::span<Real> lon,
                                     std::span<SolveWork> work = {}) noexcept;

// The quadrant solve: the latitude and longitude in degrees of the point where the solver
// stopped for the target (|x|, |y|), without any sign or range rule.
[[nodiscard]] SolveEnd xy2cnewt(Real x, Real y, Real& lat, Real& lon, Real centralmeridian,
                                SolveWork& work);

}  // namespace TX_BUILD
}  // namespace tx
