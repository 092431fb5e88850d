// The forward series of several points at once in coprocessor code, for the coprocessor build's
// solves side by side.
//
// c2xylanes (projection/forward.hpp) written for the x87 directly: every lane makes exactly the
// operations of c2xy, in its order of operands, each statement's result rounded to double by its
// store (fstpl) and read again from memory by the statements that use it. What the compiler cannot
// be told is how to keep more than two lanes in the eight registers: it holds every lane's values
// in registers and spills them as 80-bit numbers. Here the lanes' values live in memory (the
// stores the arithmetic prescribes anyway), each lane's statement uses one or two registers for
// its expression, and the processor, which renames the registers, overlaps the lanes' chains of
// stores and loads. An 80-bit constant is loaded once for all lanes of its statement.
//
// The stores are not tested: an overflow at a store, or within an expression, and an invalid
// operation set the coprocessor's exception flags, which the solves read when a solve ends (see
// projection/inverse.cpp), so that a failing lane is solved again alone by the tested code.
#pragma once

#include <array>
#include <cstddef>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/lanes.hpp"

namespace tx {
inline namespace TX_BUILD {

#if TERRAX_COPROCESSOR && defined(__x86_64__)
inline constexpr bool SeriesInCoprocessorCode = true;
#else
inline constexpr bool SeriesInCoprocessorCode = false;
#endif

// The constants of the series as the coprocessor holds them: extended, and MapScale a double.
struct SeriesConstants87 {
  long double lon0, ky1, ky2, ky3, ky4, kx1, kx2, kx3, kx4, kx5, kx6;
  double mapscale;
};

// The series of L points: lat and lon in, x and y out, and every statement's stored result.
template <std::size_t L>
struct SeriesLanes87 {
  std::array<double, L> lat, lon;
  std::array<double, L> d, d2, d3, p2, p4, ys, xs;
  std::array<double, L> x, y;

  void evaluate();
};

// c2xylanes in coprocessor code: every lane's x and y with the bits c2xy gives it, or, where c2xy
// fails, the overflow or invalid operation in the coprocessor's exception flags (nothing throws).
// The lanes are the first L of the arrays.
template <std::size_t L, std::size_t N>
requires(L <= N) void c2xylanes87(const Lanes<N>& lat, const Lanes<N>& lon, Lanes<N>& x,
                                  Lanes<N>& y);

#if TERRAX_COPROCESSOR
// The central meridian in radians, Pi * CentralMeridian / 180 in extended as c2xylanes forms it.
inline constexpr SeriesConstants87 Series87{
    Pi.value() * static_cast<long double>(CentralMeridian.value()) / 180.0L,
    KY1.value(),
    KY2.value(),
    KY3.value(),
    KY4.value(),
    KX1.value(),
    KX2.value(),
    KX3.value(),
    KX4.value(),
    KX5.value(),
    KX6.value(),
    MapScale.value()};
#endif

#if TERRAX_COPROCESSOR && defined(__x86_64__)
// The statements in an order that keeps the chains of x and y side by side. Within a statement the
// lanes follow one another (.rept, the lane's offset in .Ltxl); f^3, f^5 and f^6 (ipow, unrounded)
// are one chain of products of each lane, used by the three statements that take them, which
// therefore run lane by lane with their three constants in registers. AT&T operand order:
// `fmul %st(1), %st` is st(0) = st(0) * st(1), `fsubrl m` is st(0) = m - st(0).
template <std::size_t L>
inline void SeriesLanes87<L>::evaluate() {
  asm(
      // d = lon - lon0
      "fldt %c[lon0](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[lon]+.Ltxl(%[s])\n\t"
      "fsub %%st(1), %%st\n\t"
      "fstpl %c[d]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // p2 = lat * lat
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[lat]+.Ltxl(%[s])\n\t"
      "fmul %%st(0), %%st\n\t"
      "fstpl %c[p2]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      // d2 = d * d
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[d]+.Ltxl(%[s])\n\t"
      "fmul %%st(0), %%st\n\t"
      "fstpl %c[d2]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      // ys = KY1 * lat
      "fldt %c[ky1](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[lat]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fstpl %c[ys]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // xs = KX1 * d
      "fldt %c[kx1](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[d]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fstpl %c[xs]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // p4 = p2 * p2
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[p2]+.Ltxl(%[s])\n\t"
      "fmul %%st(0), %%st\n\t"
      "fstpl %c[p4]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      // d3 = d2 * d
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[d2]+.Ltxl(%[s])\n\t"
      "fmull %c[d]+.Ltxl(%[s])\n\t"
      "fstpl %c[d3]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      // ys = KY2 * lat * d2 + ys
      "fldt %c[ky2](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[lat]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fmull %c[d2]+.Ltxl(%[s])\n\t"
      "faddl %c[ys]+.Ltxl(%[s])\n\t"
      "fstpl %c[ys]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // xs = xs - KX2 * p2 * d
      "fldt %c[kx2](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[p2]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fmull %c[d]+.Ltxl(%[s])\n\t"
      "fsubrl %c[xs]+.Ltxl(%[s])\n\t"
      "fstpl %c[xs]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // xs = KX3 * p4 * d + xs
      "fldt %c[kx3](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[p4]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fmull %c[d]+.Ltxl(%[s])\n\t"
      "faddl %c[xs]+.Ltxl(%[s])\n\t"
      "fstpl %c[xs]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // ys = ys - f^3 * KY3 * d2; ys = f^5 * KY4 * d2 + ys; xs = xs - f^6 * KX4 * d
      "fldt %c[ky3](%[k])\n\t"
      "fldt %c[ky4](%[k])\n\t"
      "fldt %c[kx4](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[lat]+.Ltxl(%[s])\n\t"  // f, KX4, KY4, KY3
      "fmul %%st(0), %%st\n\t"
      "fmull %c[lat]+.Ltxl(%[s])\n\t"  // f^3
      "fld %%st(0)\n\t"
      "fmul %%st(4), %%st\n\t"  // f^3 * KY3
      "fmull %c[d2]+.Ltxl(%[s])\n\t"
      "fsubrl %c[ys]+.Ltxl(%[s])\n\t"
      "fstpl %c[ys]+.Ltxl(%[s])\n\t"  // f^3, KX4, KY4, KY3
      "fmull %c[lat]+.Ltxl(%[s])\n\t"
      "fmull %c[lat]+.Ltxl(%[s])\n\t"  // f^5
      "fld %%st(0)\n\t"
      "fmul %%st(3), %%st\n\t"  // f^5 * KY4
      "fmull %c[d2]+.Ltxl(%[s])\n\t"
      "faddl %c[ys]+.Ltxl(%[s])\n\t"
      "fstpl %c[ys]+.Ltxl(%[s])\n\t"   // f^5, KX4, KY4, KY3
      "fmull %c[lat]+.Ltxl(%[s])\n\t"  // f^6
      "fmul %%st(1), %%st\n\t"         // f^6 * KX4
      "fmull %c[d]+.Ltxl(%[s])\n\t"
      "fsubrl %c[xs]+.Ltxl(%[s])\n\t"
      "fstpl %c[xs]+.Ltxl(%[s])\n\t"  // KX4, KY4, KY3
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      // xs = xs - KX5 * p2 * d3
      "fldt %c[kx5](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[p2]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fmull %c[d3]+.Ltxl(%[s])\n\t"
      "fsubrl %c[xs]+.Ltxl(%[s])\n\t"
      "fstpl %c[xs]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // xs = KX6 * p4 * d3 + xs
      "fldt %c[kx6](%[k])\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[p4]+.Ltxl(%[s])\n\t"
      "fmul %%st(1), %%st\n\t"
      "fmull %c[d3]+.Ltxl(%[s])\n\t"
      "faddl %c[xs]+.Ltxl(%[s])\n\t"
      "fstpl %c[xs]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      "fstp %%st(0)\n\t"
      // y = ys * MapScale; x = xs * MapScale
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[ys]+.Ltxl(%[s])\n\t"
      "fmull %c[mapscale](%[k])\n\t"
      "fstpl %c[y]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr\n\t"
      ".set .Ltxl, 0\n\t.rept %c[n]\n\t"
      "fldl %c[xs]+.Ltxl(%[s])\n\t"
      "fmull %c[mapscale](%[k])\n\t"
      "fstpl %c[x]+.Ltxl(%[s])\n\t"
      ".set .Ltxl, .Ltxl+8\n\t.endr"
      : "+m"(*this)
      : [s] "r"(this), [k] "r"(&Series87), "m"(Series87), [n] "i"(L),
        [lat] "i"(offsetof(SeriesLanes87, lat)), [lon] "i"(offsetof(SeriesLanes87, lon)),
        [d] "i"(offsetof(SeriesLanes87, d)), [d2] "i"(offsetof(SeriesLanes87, d2)),
        [d3] "i"(offsetof(SeriesLanes87, d3)), [p2] "i"(offsetof(SeriesLanes87, p2)),
        [p4] "i"(offsetof(SeriesLanes87, p4)), [ys] "i"(offsetof(SeriesLanes87, ys)),
        [xs] "i"(offsetof(SeriesLanes87, xs)), [x] "i"(offsetof(SeriesLanes87, x)),
        [y] "i"(offsetof(SeriesLanes87, y)), [lon0] "i"(offsetof(SeriesConstants87, lon0)),
        [ky1] "i"(offsetof(SeriesConstants87, ky1)), [ky2] "i"(offsetof(SeriesConstants87, ky2)),
        [ky3] "i"(offsetof(SeriesConstants87, ky3)), [ky4] "i"(offsetof(SeriesConstants87, ky4)),
        [kx1] "i"(offsetof(SeriesConstants87, kx1)), [kx2] "i"(offsetof(SeriesConstants87, kx2)),
        [kx3] "i"(offsetof(SeriesConstants87, kx3)), [kx4] "i"(offsetof(SeriesConstants87, kx4)),
        [kx5] "i"(offsetof(SeriesConstants87, kx5)), [kx6] "i"(offsetof(SeriesConstants87, kx6)),
        [mapscale] "i"(offsetof(SeriesConstants87, mapscale))
      : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

template <std::size_t L, std::size_t N>
requires(L <= N)
    [[gnu::always_inline]] inline void c2xylanes87(const Lanes<N>& lat, const Lanes<N>& lon,
                                                   Lanes<N>& x, Lanes<N>& y) {
  SeriesLanes87<L> series;
  for (std::size_t l = 0; l < L; ++l) {
    series.lat[l] = lat[l].value();
    series.lon[l] = lon[l].value();
  }
  series.evaluate();
  for (std::size_t l = 0; l < L; ++l) {
    x[l] = Real87::fromdouble(series.x[l]);
    y[l] = Real87::fromdouble(series.y[l]);
  }
}
#endif

}  // namespace TX_BUILD
}  // namespace tx
