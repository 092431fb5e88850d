#include "projection/precise.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

#include "projection/precise_series.hpp"

namespace tx::precise {
namespace {

using series_detail::CentralMeridian;
using series_detail::KX1;
using series_detail::KX2;
using series_detail::KX3;
using series_detail::KX4;
using series_detail::KX5;
using series_detail::KX6;
using series_detail::KY1;
using series_detail::KY2;
using series_detail::KY3;
using series_detail::KY4;
using series_detail::MapScale;
using series_detail::Pi;
using series_detail::Radian;
constexpr double Degree = 180 / Pi;

// The map in the series' own variables: the longitude difference d in [-DMax, DMax] and the
// latitude f in [-FMax, FMax], radians.
constexpr double DMax = Pi;
constexpr double FMax = Pi / 2;

// The iterates of the solve are held in a slightly larger box, on which the Jacobian's
// determinant is still above 2987 mm^2 per square radian (7034 on the map itself); no iterate of
// a solve for a point of the map comes near its edges (they stay within |d| <= 3.144,
// |f| <= 1.712).
constexpr double DBox = DMax + 0.25;
constexpr double FBox = FMax + 0.25;

// Every point of the map lies within |x| <= 351.5816383 and |y| <= 254.5324811: the corners of
// the Equator and of the pole lines at the edge meridian. Farther points are rejected unsolved.
constexpr double XReach = 351.582;
constexpr double YReach = 254.533;

// The solve ends with the first step shorter than StepTol radians in both variables: Newton's
// method converges quadratically here, an error e before a step leaving at most 3 e^2 (per
// radian) after it, so that step leaves at most 3e-16 rad, the rounding of the series.
constexpr double StepTol = 1e-8;
constexpr int MaxIterations = 16;
constexpr int MaxHalvings = 10;

// A point within OutlineTol mm of the map's image is on the map.
constexpr double OutlineTol = 1e-9;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

using series_detail::Pair;
using Mask = decltype(Pair{} < Pair{});

// Four points as two pairs: two independent chains of vector operations, which the core runs
// overlapped (a vector of four doubles would need AVX, or be split by the compiler less well).
// Only the operations that the solve uses; lane k is [k].
struct Quad {
  Pair lo, hi;
  double operator[](std::size_t k) const noexcept { return k < 2 ? lo[k] : hi[k - 2]; }
};
struct QuadMask {
  Mask lo, hi;
  long operator[](std::size_t k) const noexcept { return k < 2 ? lo[k] : hi[k - 2]; }
  bool all() const noexcept { return (lo[0] & lo[1] & hi[0] & hi[1]) != 0; }
  bool any() const noexcept { return (lo[0] | lo[1] | hi[0] | hi[1]) != 0; }
};
constexpr Quad operator+(Quad a, Quad b) noexcept { return {a.lo + b.lo, a.hi + b.hi}; }
constexpr Quad operator-(Quad a, Quad b) noexcept { return {a.lo - b.lo, a.hi - b.hi}; }
constexpr Quad operator*(Quad a, Quad b) noexcept { return {a.lo * b.lo, a.hi * b.hi}; }
constexpr Quad operator+(Quad a, double b) noexcept { return {a.lo + b, a.hi + b}; }
constexpr Quad operator-(Quad a, double b) noexcept { return {a.lo - b, a.hi - b}; }
constexpr Quad operator*(Quad a, double b) noexcept { return {a.lo * b, a.hi * b}; }
constexpr Quad operator+(double a, Quad b) noexcept { return {a + b.lo, a + b.hi}; }
constexpr Quad operator-(double a, Quad b) noexcept { return {a - b.lo, a - b.hi}; }
constexpr Quad operator*(double a, Quad b) noexcept { return {a * b.lo, a * b.hi}; }
constexpr Quad operator/(double a, Quad b) noexcept { return {a / b.lo, a / b.hi}; }
constexpr QuadMask operator<=(Quad a, Quad b) noexcept { return {a.lo <= b.lo, a.hi <= b.hi}; }
constexpr QuadMask operator<(Quad a, double b) noexcept { return {a.lo < b, a.hi < b}; }
constexpr QuadMask operator>(Quad a, double b) noexcept { return {a.lo > b, a.hi > b}; }
constexpr QuadMask operator<=(Quad a, double b) noexcept { return {a.lo <= b, a.hi <= b}; }
constexpr QuadMask operator>=(Quad a, double b) noexcept { return {a.lo >= b, a.hi >= b}; }
constexpr QuadMask operator<(double a, Quad b) noexcept { return {a < b.lo, a < b.hi}; }
constexpr QuadMask operator&(QuadMask a, QuadMask b) noexcept { return {a.lo & b.lo, a.hi & b.hi}; }
constexpr QuadMask operator|(QuadMask a, QuadMask b) noexcept { return {a.lo | b.lo, a.hi | b.hi}; }
constexpr QuadMask operator~(QuadMask a) noexcept { return {~a.lo, ~a.hi}; }
constexpr Quad select(QuadMask m, Quad a, Quad b) noexcept {
  return {m.lo ? a.lo : b.lo, m.hi ? a.hi : b.hi};
}

// The steps of the solve are templates on the type of a coordinate: double for one point, Pair
// for two points at once in the array call. Every lane of a Pair performs exactly the operations
// of the one-point solve, in its order, so that the two calls give the same bits.

// a where m holds, else b: lane by lane for the vectors.
template <class M, class T>
[[gnu::always_inline]] constexpr T select(M m, T a, T b) noexcept {
  return m ? a : b;
}

// v held in [lo, hi], as std::clamp holds it.
template <class T>
[[gnu::always_inline]] constexpr T clampto(T v, double lo, double hi) noexcept {
  return select(v < lo, T{} + lo, select(hi < v, T{} + hi, v));
}

template <class T>
[[gnu::always_inline]] constexpr T sq(T v) noexcept {
  return v * v;
}

// The series and its Jacobian at (d, f) for the solve, in the nested form that the Jacobian
// shares: with
//   x = d (A + B d^2),  A = KX1 - KX2 f^2 + KX3 f^4 - KX4 f^6,  B = KX6 f^4 - KX5 f^2,
//   y = f (KY1 + C d^2),  C = KY2 - KY3 f^2 + KY4 f^4,
// (every coefficient times the scale) the entries of the Jacobian are polynomials too. This form
// is half as deep as the faithful order, and agrees with it to a few units in the last place.
template <class T>
struct Local {
  T x, y;            // mm
  T xd, xf, yd, yf;  // mm per radian: d/dd and d/df of x and of y
};

constexpr double A0 = MapScale * KX1, A1 = MapScale * KX2, A2 = MapScale * KX3, A3 = MapScale * KX4;
constexpr double B1 = MapScale * KX5, B2 = MapScale * KX6;
constexpr double C0 = MapScale * KY1, C1 = MapScale * KY2, C2 = MapScale * KY3, C3 = MapScale * KY4;
constexpr double AF1 = 2 * A1, AF2 = 4 * A2, AF3 = 6 * A3;  // of dA/df
constexpr double BF1 = 2 * B1, BF2 = 4 * B2;                // of dB/df
constexpr double CF2 = 3 * C2, CF3 = 5 * C3;                // of d(f C)/df

template <class T>
[[gnu::always_inline]] constexpr Local<T> local(T d, T f) noexcept {
  const T d2 = d * d;
  const T p2 = f * f;
  const T a = A0 - p2 * (A1 - p2 * (A2 - A3 * p2));
  const T b = p2 * (B2 * p2 - B1);
  const T af = f * (p2 * (AF2 - AF3 * p2) - AF1);  // dA/df
  const T bf = f * (BF2 * p2 - BF1);               // dB/df
  const T c = C1 - p2 * (C2 - C3 * p2);
  const T fcf = C1 - p2 * (CF2 - CF3 * p2);  // d(f C)/df
  return {d * (a + b * d2),   f * (C0 + c * d2), a + 3.0 * b * d2,
          d * (af + bf * d2), 2.0 * c * (d * f), C0 + fcf * d2};
}

// An iterate of the solve: the point, the series and Jacobian there, the residual in mm.
template <class T>
struct Iterate {
  T d, f;
  Local<T> j;
  T rx, ry, norm2;
};

template <class T>
[[gnu::always_inline]] constexpr Iterate<T> iterate(T x_mm, T y_mm, T d, T f) noexcept {
  const Local<T> j = local(d, f);
  const T rx = x_mm - j.x;
  const T ry = y_mm - j.y;
  return {d, f, j, rx, ry, sq(rx) + sq(ry)};
}

// The iterate at (d, f), held in the box first.
template <class T>
[[gnu::always_inline]] constexpr Iterate<T> trial(T x_mm, T y_mm, T d, T f) noexcept {
  return iterate(x_mm, y_mm, clampto(d, -DBox, DBox), clampto(f, -FBox, FBox));
}

// The Newton step from an iterate, by Cramer's rule.
template <class T>
struct Step {
  T sd, sf;
};

template <class T>
[[gnu::always_inline]] constexpr Step<T> newtonstep(const Iterate<T>& it) noexcept {
  const Local<T>& j = it.j;
  const T inv = 1.0 / (j.xd * j.yf - j.xf * j.yd);
  return {(it.rx * j.yf - it.ry * j.xf) * inv, (it.ry * j.xd - it.rx * j.yd) * inv};
}

// Whether a step is the last one: shorter than StepTol in both variables.
template <class T>
[[gnu::always_inline]] constexpr auto last(const Step<T>& s) noexcept {
  return (s.sd <= StepTol) & (s.sd >= -StepTol) & (s.sf <= StepTol) & (s.sf >= -StepTol);
}

// Whether a trial point at the fraction lambda of the step is accepted: Armijo's condition on
// |r|^2, whose slope along the Newton step is -2 |r|^2.
template <class T>
[[gnu::always_inline]] constexpr auto descends(const Iterate<T>& from, const Iterate<T>& to,
                                               double lambda) noexcept {
  return to.norm2 <= (1 - 2e-4 * lambda) * from.norm2;
}

// The starting point of the solve: the inverse of the series at the nodes of a grid over the
// quadrant x >= 0, y >= 0 of the sheet, interpolated bilinearly, and given the signs of (x, y)
// (the series is odd in d and in f). The nodes are CellX by CellY mm apart; beyond the map's
// outline they hold the continuation of the inverse (the series is still one-to-one a little
// beyond the map), and where even that fails, the value of the node below or beside them. Over
// the map the start is within 3.5e-4 rad of the solution, close enough that Newton's method
// reaches the accuracy of double in two steps for 99 % of the points. On the axes the start is
// exact in the variable that is zero there (the nodes on them hold 0), and the solve keeps it 0.
constexpr double CellX = 6;
constexpr double CellY = 3;
constexpr int NodesX = 60;  // x = 0, 6, ..., 354
constexpr int NodesY = 86;  // y = 0, 3, ..., 255
constexpr std::size_t Nodes = NodesX * NodesY;
static_assert((NodesX - 1) * CellX > XReach && (NodesY - 1) * CellY > YReach);

struct Node {
  double d, f;  // radians
};

constexpr double magnitude(double v) noexcept { return v < 0 ? -v : v; }

// Plain Newton from (d, f) to the root of the series at (x, y); false if it leaves the
// neighbourhood of the box or does not settle.
constexpr bool noderoot(double x, double y, double& d, double& f) noexcept {
  for (int k = 0; k < 40; ++k) {
    const Step<double> s = newtonstep(iterate(x, y, d, f));
    d += s.sd;
    f += s.sf;
    if (!(magnitude(d) <= DBox + 0.5 && magnitude(f) <= FBox + 0.5)) return false;
    if (magnitude(s.sd) <= 1e-13 && magnitude(s.sf) <= 1e-13) return true;
  }
  return false;
}

// The nodes column by column from the central meridian, each solved from the one below it (the
// first of a column from the first of the column before).
constexpr std::array<Node, Nodes> starttable() noexcept {
  std::array<Node, Nodes> nodes{};
  double rowd = 0;  // the solution at the node (i - 1, 0)
  for (int i = 0; i < NodesX; ++i) {
    double d = rowd;
    double f = 0;
    for (int j = 0; j < NodesY; ++j) {
      double nd = d;
      double nf = f;
      if (noderoot(i * CellX, j * CellY, nd, nf)) {
        d = nd;
        f = nf;
      }
      if (i == 0) d = 0;  // exactly, on the central meridian
      if (j == 0) {
        f = 0;  // exactly, on the Equator
        rowd = d;
      }
      nodes[static_cast<std::size_t>(i * NodesY + j)] = {clampto(d, -DMax - 0.2, DMax + 0.2),
                                                         clampto(f, -FMax - 0.2, FMax + 0.2)};
    }
  }
  return nodes;
}

constexpr std::array<Node, Nodes> StartTable = starttable();

// The start for a target within the reach (|x| <= XReach, |y| <= YReach).
[[gnu::always_inline]] inline void start(double x_mm, double y_mm, double& d, double& f) noexcept {
  const double u = std::fabs(x_mm) * (1 / CellX);
  const double v = std::fabs(y_mm) * (1 / CellY);
  const int i = std::min(static_cast<int>(u), NodesX - 2);
  const int j = std::min(static_cast<int>(v), NodesY - 2);
  const double s = u - i;
  const double t = v - j;
  const Node* n = &StartTable[static_cast<std::size_t>(i * NodesY + j)];
  // (d, f) of each node as a pair, the four interpolated on both at once.
  const auto node = [&](std::size_t k) { return std::bit_cast<Pair>(n[k]); };
  const Pair low = (1 - t) * node(0) + t * node(1);
  const Pair high = (1 - t) * node(NodesY) + t * node(NodesY + 1);
  const Pair df = (1 - s) * low + s * high;
  d = std::copysign(df[0], x_mm);
  f = std::copysign(df[1], y_mm);
}

// The point of the map nearest to the target, for a solution (d, f) of the series just beyond
// the map: the solution is clamped to the map's edges, then moved along the edge it stands on to
// the foot of the perpendicular from the target (two Gauss-Newton steps, each exact to first
// order in the distance, are ample for the distances that are accepted).
void toedge(double tx, double ty, double& d, double& f) noexcept {
  const bool dfree = std::fabs(d) <= DMax;
  const bool ffree = std::fabs(f) <= FMax;
  d = std::clamp(d, -DMax, DMax);
  f = std::clamp(f, -FMax, FMax);
  if (dfree == ffree) return;  // a corner
  for (int k = 0; k < 2; ++k) {
    const Local<double> j = local(d, f);
    const double rx = tx - j.x;
    const double ry = ty - j.y;
    if (dfree) {
      d = std::clamp(d + (j.xd * rx + j.yd * ry) / (sq(j.xd) + sq(j.yd)), -DMax, DMax);
    } else {
      f = std::clamp(f + (j.xf * rx + j.yf * ry) / (sq(j.xf) + sq(j.yf)), -FMax, FMax);
    }
  }
}

// The end of a solve that converged to (d, f) on the map: the check with the series of forward
// itself, and the conversion to degrees.
template <class T>
struct Result {
  T lon, lat;
  decltype(T{} <= 0.0) onmap;
};

template <class T>
[[gnu::always_inline]] inline Result<T> result(T x_mm, T y_mm, T d, T f) noexcept {
  const series_detail::XY<T> p = series_detail::series(d, f);
  // + 0.0 keeps no negative zero on the axes.
  return {clampto(d * Degree + CentralMeridian, -140.0, 220.0),
          clampto(f * Degree + 0.0, -90.0, 90.0),
          sq(x_mm - p.x) + sq(y_mm - p.y) <= OutlineTol * OutlineTol};
}

Solve offmap(int iterations) noexcept { return {Nan, Nan, false, iterations}; }

// The end of a converged solve of one point, beyond the edges too.
Solve finish(double x_mm, double y_mm, double d, double f, int iterations) noexcept {
  if (std::fabs(d) > DMax || std::fabs(f) > FMax) toedge(x_mm, y_mm, d, f);
  const Result<double> r = result(x_mm, y_mm, d, f);
  if (!r.onmap) return offmap(iterations);
  return {r.lon, r.lat, true, iterations};
}

bool inreach(double x_mm, double y_mm) noexcept {
  return std::fabs(x_mm) <= XReach && std::fabs(y_mm) <= YReach;
}

}  // namespace

SheetXY forward(double lon_deg, double lat_deg) noexcept {
  if (!std::isfinite(lon_deg) || !(std::fabs(lat_deg) <= 90)) return {Nan, Nan};
  if (lon_deg < series_detail::West || lon_deg > series_detail::East) {
    // Exact: fmod is, and so is each shift by a full circle within (-360, 360).
    lon_deg = std::fmod(lon_deg, 360);
    if (lon_deg > series_detail::East) lon_deg -= 360;
    if (lon_deg < series_detail::West) lon_deg += 360;
  }
  const auto [x, y] = series_detail::fromdegrees(lon_deg, lat_deg);
  return {x, y};
}

Solve inverse(double x_mm, double y_mm) noexcept {
  if (!inreach(x_mm, y_mm)) return offmap(0);
  double d0, f0;
  start(x_mm, y_mm, d0, f0);
  Iterate<double> it = trial(x_mm, y_mm, d0, f0);
  for (int iterations = 1; iterations <= MaxIterations; ++iterations) {
    const Step<double> s = newtonstep(it);
    if (last(s)) {
      // What the last step leaves is below the rounding of the series, so the point it reaches
      // needs no evaluation here but the check.
      return finish(x_mm, y_mm, clampto(it.d + s.sd, -DBox, DBox),
                    clampto(it.f + s.sf, -FBox, FBox), iterations);
    }
    // The full step, and on the map nothing else: the series and Jacobian at the point tried
    // serve the next step.
    Iterate<double> q = trial(x_mm, y_mm, it.d + s.sd, it.f + s.sf);
    if (descends(it, q, 1)) {
      it = q;
      continue;
    }
    // Backtracking: the step halved until |r|^2 falls.
    bool accepted = false;
    double lambda = 0.5;
    for (int h = 1; h <= MaxHalvings && !accepted; ++h, lambda /= 2) {
      q = trial(x_mm, y_mm, it.d + lambda * s.sd, it.f + lambda * s.sf);
      accepted = descends(it, q, lambda);
    }
    if (!accepted) return offmap(iterations);  // no descent: a stationary point of |r|, no root
    it = q;
  }
  return offmap(MaxIterations);
}

std::array<Solve, 4> inverse(const std::array<SheetXY, 4>& points) noexcept {
  // The plain solve of the four points at once, one per lane: full Newton steps until each has
  // taken its last. A point that needs anything else (no solve at all, a halved step, a solution
  // beyond the edges, more iterations than the limit) makes all four go the way of the one-point
  // call, which is what each lane would do in it.
  const auto alone = [&] {
    std::array<Solve, 4> out;
    for (std::size_t k = 0; k < 4; ++k) out[k] = inverse(points[k].x, points[k].y);
    return out;
  };
  double px[4], py[4], pd[4], pf[4];
  for (std::size_t k = 0; k < 4; ++k) {
    px[k] = points[k].x;
    py[k] = points[k].y;
    if (!inreach(px[k], py[k])) return alone();
    start(px[k], py[k], pd[k], pf[k]);
  }
  const auto quad = [](const double(&v)[4]) { return Quad{{v[0], v[1]}, {v[2], v[3]}}; };
  const Quad x = quad(px), y = quad(py);
  // The starts lie in the box, as the nodes of the table do, so that holding them in it would
  // change nothing; and so must every iterate of a lane, or the points go alone.
  Iterate<Quad> it = iterate(x, y, quad(pd), quad(pf));
  Quad d = {}, f = {}, count = {};  // the solutions, once the last step of a lane is taken
  QuadMask done = {};
  for (int n = 1;; ++n) {
    const Step<Quad> s = newtonstep(it);
    const QuadMask ends = last(s) & ~done;
    const Quad nd = it.d + s.sd;
    const Quad nf = it.f + s.sf;
    d = select(ends, nd, d);  // beyond the box is beyond the map, which goes alone below
    f = select(ends, nf, f);
    count = select(ends, Quad{} + n, count);
    done = done | ends;
    if (done.all()) break;
    if (n == MaxIterations) return alone();
    // The lanes that are done go on with the others, their results kept.
    const QuadMask inbox = (nd >= -DBox) & (nd <= DBox) & (nf >= -FBox) & (nf <= FBox);
    if ((~inbox & ~done).any()) return alone();
    const Iterate<Quad> q = iterate(x, y, nd, nf);
    if ((~descends(it, q, 1) & ~done).any()) return alone();
    it = q;
  }
  if (((d > DMax) | (d < -DMax) | (f > FMax) | (f < -FMax)).any()) return alone();
  const Result<Quad> r = result(x, y, d, f);
  std::array<Solve, 4> out;
  for (std::size_t k = 0; k < 4; ++k) {
    const int iterations = static_cast<int>(count[k]);
    out[k] = r.onmap[k] != 0 ? Solve{r.lon[k], r.lat[k], true, iterations} : offmap(iterations);
  }
  return out;
}

}  // namespace tx::precise
