// The Orvanta world-map projection: geographic coordinates to sheet millimetres and back.
//
// The projection. Central meridian 40 deg E, origin where it crosses the Equator, scale
// 1 : 48 000 000; x east and y north in millimetres on the printed sheet. The forward map is a
// closed polynomial series in the latitude f and in D, the longitude less the central meridian,
// both in radians:
//   y = S (KY1 f + KY2 f D^2 - KY3 f^3 D^2 + KY4 f^5 D^2)
//   x = S (KX1 D - KX2 f^2 D + KX3 f^4 D - KX4 f^6 D - KX5 f^2 D^3 + KX6 f^4 D^3)
// with S = 1 / 48 000 000 and the ten coefficients of the atlas. The map is longitude -140 to 220
// (one meridian, 140 deg W, at both ends) and latitude -90 to 90; the pole lines are lines, not
// points. The series has no closed inverse: the inverse solves forward(lon, lat) = (x, y).
//
// Three arithmetics, chosen per call (Arithmetic):
//   precise  IEEE double throughout: the series in the same order of steps, the inverse by
//            Newton's method with the series' analytic Jacobian, to the accuracy of double.
//   x87      the numbers of TERRAX87, bit for bit: doubles in store, 80-bit extended within each
//            expression, the program's forward-difference Newton solver with its line search.
//   real48   the numbers of TERRAXON, bit for bit: the 6-byte software real (40-bit significand,
//            rounding half away from zero without a sticky bit), the same solver.
// The faithful arithmetics (x87, real48) repeat the programs' steps exactly, the failures
// included: where a program would stop with a run-time error or a solver message, the call
// returns the corresponding Status instead. Their results are exact doubles (every Real48 and
// every stored double of TERRAX87 is one). A faithful call given a double that its arithmetic
// cannot hold (real48 keeps 40 significant bits) rounds it the way the program rounds a store;
// to repeat a dialog exactly, read the typed text with terrax::parse (terrax/text.hpp).
//
// Errors. The point calls report everything through the Status of the point and never throw;
// the array calls throw std::invalid_argument only for spans of different sizes. No call ends the
// process, writes to a terminal or waits for input, and every call may run in any number of
// threads at once: the library holds no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terrax/export.hpp"

namespace terrax {

class Pool;

enum class Arithmetic : std::uint8_t {
  precise,  // IEEE double, full-precision inverse
  x87,      // TERRAX87, bit for bit
  real48,   // TERRAXON, bit for bit
};

// "precise", "x87", "real48".
TERRAX_API std::string_view name(Arithmetic arithmetic) noexcept;
// The arithmetic of one of those names, or nothing.
TERRAX_API std::optional<Arithmetic> arithmetic_named(std::string_view name) noexcept;

// A point of the globe in degrees: longitude east, latitude north.
struct Geographic {
  double lon = 0;
  double lat = 0;
};

// A point of the sheet in millimetres: x east of the central meridian, y north of the Equator.
struct Sheet {
  double x = 0;
  double y = 0;
};

// What became of one point. With ok and no_solution the coordinates hold numbers; with every
// other status they are NaN.
enum class Status : std::uint8_t {
  ok = 0,
  // precise: an inverse target that is not the image of a point of the map (farther than 1e-9 mm
  // from the map's outline), or a forward latitude beyond +-90 degrees.
  outside_map,
  // x87, real48: the inverse returned a point (its numbers are the ones the program prints) whose
  // forward image misses the target by more than 1e-3 mm: the solve stalled, typically beyond
  // the pole lines, at a point that is no solution.
  no_solution,
  // x87, real48: the program's run-time error 205 (floating-point overflow); in real48 also a
  // number beyond the Real48 range (about 1.7e38).
  overflow,
  // x87, real48: run-time error 200 (division by zero).
  division_by_zero,
  // x87, real48: run-time error 207 (invalid floating-point operation: a square root of a
  // negative number, 0/0, a NaN input).
  invalid_operation,
  // x87, real48: the solver's 200 iterations passed without a result ("MAXITS exceeded in newt").
  iteration_limit,
  // x87, real48: the line search stalled at a local minimum of the residual that is no root
  // ("Convergence problems in xy2cnewt").
  convergence_problems,
  // x87, real48: a row of the solver's Jacobian was entirely zero ("pause in LUDCMP - singular
  // matrix", then "Convergence problems in xy2cnewt").
  singular_jacobian,
  // precise: an input coordinate that is NaN or infinite. (The faithful arithmetics meet such an
  // input as the programs would: overflow or invalid_operation.)
  invalid_input,
};

// A short English description of the status, e.g. "outside the map".
TERRAX_API std::string_view describe(Status status) noexcept;

// For a faithful failure: the run-time error number of the program's report (205, 200, 207), or
// 0 for the other statuses.
TERRAX_API int runtime_error_number(Status status) noexcept;

struct ForwardResult {
  Sheet sheet;
  Status status = Status::ok;
};

struct InverseResult {
  Geographic point;
  Status status = Status::ok;
  // Newton iterations of the solve. x87, real48: 0 for the origin and for a target met at the
  // starting point. precise: 1 to 3 on the map (1 where the first step is already the last, at
  // the origin too), 0 for a target that is not solved at all (beyond the box that holds the
  // map, a NaN, an infinity).
  int iterations = 0;
};

// Geographic degrees to sheet millimetres.
//
// precise: the series in double, in the programs' order of steps, the degrees turned into
//   radians by one multiplication by pi / 180. Any finite longitude is carried exactly into
//   [-140, 220] by whole turns (400 is 40); -140 and 220 are the western and eastern edge of the
//   sheet. A latitude beyond +-90 is outside_map, a NaN or an infinity invalid_input. Accuracy:
//   within 1.9e-13 mm of the same series in 80-bit extended arithmetic over the whole map.
//   Cost: about 6 ns (8 ns on a loaded machine) per point on a 3 GHz x86-64 core.
// x87, real48: as the programs' forward dialog: each coordinate stored in the arithmetic, turned
//   into radians as (pi * degrees) / 180, then the series, with the program's roundings at every
//   step: the same bits as TERRAX87 and TERRAXON. The longitude is taken as it stands (400 is
//   not 40), as the programs take it. Failures: overflow, invalid_operation (a NaN). Cost: x87
//   about 60 ns, real48 about 400 ns, of which the two conversions to radians take a tenth.
[[nodiscard]] TERRAX_API ForwardResult forward(Arithmetic arithmetic, Geographic point) noexcept;

// Sheet millimetres to geographic degrees.
//
// precise: Newton's method on the series with its analytic Jacobian (a polynomial too), from a
//   table of the inverse interpolated bilinearly (within 3.5e-4 rad of the solution), each step
//   halved until the residual falls, to the accuracy of double. A target within 1e-9 mm
//   of the map's outline is inside (it gives the nearest point of the outline); every other
//   target that is no image of a point of the map is outside_map, never a number that is no
//   solution; a NaN or an infinity is invalid_input. Longitudes in [-140, 220], exactly 40 on
//   the central meridian and latitude 0 on the Equator.
//   Accuracy, measured over the whole map (every 0.25 degree, the axes, the pole lines and the
//   edge meridians: 1 038 961 points): forward(inverse(p)) within 1.8e-13 mm of p, and
//   inverse(forward(q)) within 1.5e-13 degrees of q. Iterations: 1 to 3, mean 2.006 (2 for
//   99.0 %). Cost: about 58 ns per point; the array calls solve four points side by side, about
//   37 ns per point.
// x87, real48: the programs' inverse dialog: the same forward-difference Newton solve with its
//   line search, from the same guess, in the north-eastern quadrant, then the programs' quadrant
//   rules, so that a longitude beyond 180 comes back less 360 (200 as -160), as the programs show
//   it; the same bits as TERRAX87 and TERRAXON. A target within 1e-6 mm of the origin on both
//   axes is the origin without a solve. The solver stops at a residual below 1e-4 mm: over the
//   same 1 038 961 points every result is within 9.3e-5 degrees of longitude and 4.5e-5 of
//   latitude of the point, its image within 1.5e-4 mm of the target; 0 to 4 iterations, mean
//   2.80. A returned point whose image misses the target by more than 1e-3 mm (in double, on the
//   longitude carried into the map) is no_solution, with the program's numbers: the stalled
//   solves beyond the pole lines. A solve beyond the pole lines that meets a root of the series
//   there (latitude above 90) is ok: the image meets the target. The programs' stops are the
//   other statuses: overflow and division_by_zero (205, 200: real48 beyond the map),
//   invalid_operation (207), iteration_limit, convergence_problems, singular_jacobian.
//   Cost: x87 about 1.5 us, real48 about 7 us per point on the map (the no-solution check takes
//   about 10 ns of it); far beyond the map up to the solver's 200 iterations.
[[nodiscard]] TERRAX_API InverseResult inverse(Arithmetic arithmetic, Sheet point) noexcept;

// The same for arrays: out[i] is the result for in[i], the same bits as the point call gives.
// The two spans must have the same size (else std::invalid_argument). `threads` is the number of
// threads that share the work: 1 works on the calling thread alone, 0 takes
// available_threads() (terrax/pool.hpp); the threads are started for the call, with every signal
// blocked, and joined before it returns (terrax/pool.hpp keeps threads for many calls). The
// points are shared out in pieces of 4096 (forward) or 256 (inverse), so that slow solves do not
// hold up the rest. The results do not depend on the number of threads.
TERRAX_API void forward(Arithmetic arithmetic, std::span<const Geographic> in,
                        std::span<ForwardResult> out, unsigned threads = 1);
TERRAX_API void inverse(Arithmetic arithmetic, std::span<const Sheet> in,
                        std::span<InverseResult> out, unsigned threads = 1);

// The same on the threads of a pool.
TERRAX_API void forward(Arithmetic arithmetic, std::span<const Geographic> in,
                        std::span<ForwardResult> out, Pool& pool);
TERRAX_API void inverse(Arithmetic arithmetic, std::span<const Sheet> in,
                        std::span<InverseResult> out, Pool& pool);

}  // namespace terrax
