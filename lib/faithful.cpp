// The library's entry into one faithful arithmetic: compiled once per program build, into
// terrax::detail::real48 (TERRAX_COPROCESSOR 0) and terrax::detail::x87 (1), from the programs'
// own formulas, solver and text forms. Every failure that ends a program becomes the status of
// the point.
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/arithmetics.hpp"
#include "numeric/failure.hpp"
#include "numeric/numtext.hpp"
#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/inverse.hpp"
#include "projection/precise.hpp"

#if TERRAX_COPROCESSOR
namespace terrax::detail::x87 {
#else
namespace terrax::detail::real48 {
#endif

namespace {

using tx::Real;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// A returned point whose forward image lies farther than this from the target is no solution.
// The solver itself stops at a residual below 1e-4 mm, and its results are within 1e-4 degrees
// (2e-4 mm) on the map, so the bound flags only the solves that stalled.
constexpr double SolutionTolerance = 1e-3;  // mm

Status statusof(const tx::ArithmeticFailure& failure) noexcept {
  switch (failure.code) {
    case tx::err::Overflow:
      return Status::overflow;
    case tx::err::DivisionByZero:
      return Status::division_by_zero;
    default:
      return Status::invalid_operation;
  }
}

Status statusof(tx::SolveEnd end) noexcept {
  switch (end) {
    case tx::SolveEnd::Solved:
      break;
    case tx::SolveEnd::ConvergenceProblems:
      return Status::convergence_problems;
    case tx::SolveEnd::SingularJacobian:
      return Status::singular_jacobian;
    case tx::SolveEnd::IterationLimit:
      return Status::iteration_limit;
  }
  return Status::ok;
}

// A double as the build's Real: the coprocessor build stores it as it is, the standard build
// rounds it to 40 bits as a store of an extended value does (exact for every Real48).
Real toreal(double v) {
#if TERRAX_COPROCESSOR
  return tx::Real87::fromdouble(v);
#else
  return tx::Real48::narrow(static_cast<long double>(v));
#endif
}

// Exact: every Real of either build is a double.
double todouble(Real v) noexcept { return static_cast<double>(tx::extendedvalue(v)); }

// Whether the forward image of `point` misses `target` by more than SolutionTolerance. The image
// is taken in double on the map, and in the coprocessor build's extended arithmetic beyond it
// (past the pole lines, or a hair past the edge meridians, which the double projection would carry
// to the other edge), either far finer than the tolerance. The programs give
// longitudes beyond 180 less 360, and the meridian 140 W bounds the sheet on both sides: the
// longitude is taken less the central meridian into [-180, 180], on the side of the target when
// it lies at the sheet's eastern or western edge.
bool missed(Geographic point, Sheet target) noexcept {
  double d = std::remainder(point.lon - 40, 360);
  if (target.x < 0 && d > 90) d -= 360;
  if (target.x > 0 && d < -90) d += 360;
  Sheet image;
  if (std::fabs(point.lat) <= 90 && std::fabs(d) <= 180) {
    const tx::precise::SheetXY xy = tx::precise::forward(40 + d, point.lat);
    image = {xy.x, xy.y};
  } else {
    const ForwardResult r = x87::forward({40 + d, point.lat});
    if (r.status != Status::ok) return true;
    image = r.sheet;
  }
  return !(std::hypot(image.x - target.x, image.y - target.y) <= SolutionTolerance);
}

}  // namespace

ForwardResult forward(Geographic point) noexcept {
  try {
    // As the forward dialog: each coordinate stored, turned into radians, then the series.
    Real lon = toreal(point.lon);
    Real lat = toreal(point.lat);
    lat = tx::degtorad(lat);
    lon = tx::degtorad(lon);
    Real x = 0;
    Real y = 0;
    tx::c2xy(lat, lon, x, y);
    return {{todouble(x), todouble(y)}, Status::ok};
  } catch (const tx::ArithmeticFailure& failure) {
    return {{Nan, Nan}, statusof(failure)};
  }
}

InverseResult inverse(Sheet point) noexcept {
  tx::SolveWork work;
  try {
    const Real x = toreal(point.x);
    const Real y = toreal(point.y);
    Real lat = 0;
    Real lon = 0;
    const tx::SolveEnd end = tx::xy2c(x, y, lat, lon, work);
    if (end != tx::SolveEnd::Solved) return {{Nan, Nan}, statusof(end), work.iterations};
    const Geographic result{todouble(lon), todouble(lat)};
    return {result, missed(result, point) ? Status::no_solution : Status::ok, work.iterations};
  } catch (const tx::ArithmeticFailure& failure) {
    return {{Nan, Nan}, statusof(failure), work.iterations};
  }
}

std::string format(double value, int width, int decimals) {
  Real v;
  try {
    v = toreal(value);
  } catch (const tx::ArithmeticFailure&) {
    throw std::out_of_range("terrax::format: " + std::to_string(value) +
                            " is beyond the range of real48");
  }
  return tx::realtext(v, width, decimals);
}

std::optional<double> parse(std::string_view token) noexcept {
  const std::optional<tx::RealExt> read = tx::parsenumber(token.substr(0, tx::TokenLength));
  if (!read) return std::nullopt;
  try {
    const Real stored = *read;  // the coprocessor build's store: 205 beyond the double range
    return todouble(stored);
  } catch (const tx::ArithmeticFailure&) {
    return std::nullopt;
  }
}

std::optional<double> parsestored(std::string_view token) noexcept {
  const std::optional<tx::RealExt> read = tx::parsenumber(token.substr(0, tx::TokenLength));
  if (!read) return std::nullopt;
#if TERRAX_COPROCESSOR
  try {
    // Narrowed once from the extended reading, as the X/Y buffers receive it.
    return static_cast<double>(tx::Real48::narrow(read->value()).widen());
  } catch (const tx::ArithmeticFailure&) {
    return std::nullopt;
  }
#else
  return static_cast<double>(read->widen());
#endif
}

}  // namespace terrax::detail::x87 or terrax::detail::real48
