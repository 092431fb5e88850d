// The double-precision series itself, for the one-point forward of projection/precise.cpp and
// for the library's array call, which evaluates it on two points at once. It is one template,
// instantiated on double and on a vector of two doubles, so that every lane performs exactly the
// operations of the one-point call, in the same order: the results agree to the bit.
#pragma once

namespace tx::precise::series_detail {

// The projection's constants as the doubles nearest to their decimals.
constexpr double Pi = 3.141592653589793238462643383279502884;
constexpr double CentralMeridian = 40;
constexpr double MapScale = 1.0 / 48000000.0;
constexpr double KY1 = 6366927995.0;
constexpr double KY2 = 234641741.8;
constexpr double KY3 = 94229585.2;
constexpr double KY4 = 23131445.1;
constexpr double KX1 = 5371771740.6;
constexpr double KX2 = 1487638498.8;
constexpr double KX3 = 372496080.0;
constexpr double KX4 = 94756618.4;
constexpr double KX5 = 6180779.6;
constexpr double KX6 = 1236741.6;

// The longitudes that bound the map, degrees.
constexpr double West = -140;
constexpr double East = 220;

// Degrees to radians by one multiplication; the central meridian is converted as every longitude
// is, so that a longitude of 40 gives a longitude difference of exactly 0.
constexpr double Radian = Pi / 180;
constexpr double Lon0 = CentralMeridian * Radian;

// Two doubles, one lane per point: the array calls evaluate the series and the solve on a pair of
// points in the operations of one (a GCC and Clang vector, SSE2 on every x86-64).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

template <class T>
struct XY {
  T x, y;
};

// The series at (d, f), radians, in the order of the faithful forward transformation: the shared
// powers once, y complete before x, every partial sum rounded.
template <class T>
[[gnu::always_inline]] inline XY<T> series(T d, T f) noexcept {
  const T d2 = d * d;
  const T d3 = d2 * d;
  const T p2 = f * f;
  const T p4 = p2 * p2;
  const T p3 = p2 * f;  // f^3, f^5 and f^6 by repeated multiplication
  const T p5 = p3 * f * f;
  const T p6 = p5 * f;

  T y = KY1 * f;
  y = KY2 * f * d2 + y;
  y = y - p3 * KY3 * d2;
  y = p5 * KY4 * d2 + y;
  y = y * MapScale;

  T x = KX1 * d;
  x = x - KX2 * p2 * d;
  x = KX3 * p4 * d + x;
  x = x - p6 * KX4 * d;
  x = x - KX5 * p2 * d3;
  x = KX6 * p4 * d3 + x;
  x = x * MapScale;
  return {x, y};
}

// The series at a longitude already in [West, East] and a latitude in [-90, 90], degrees.
template <class T>
XY<T> fromdegrees(T lon_deg, T lat_deg) noexcept {
  return series<T>(lon_deg * Radian - Lon0, lat_deg * Radian);
}

}  // namespace tx::precise::series_detail
