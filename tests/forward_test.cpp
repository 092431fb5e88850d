#include "projection/forward.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/failure.hpp"
#include "projection/constants.hpp"

namespace tx {
namespace {

struct ForwardCase {
  int lon, lat;
  double x, y;
};

// The forward table of the projection, to the six decimals given for both builds.
TEST(Forward, TableToSixDecimals) {
  const ForwardCase cases[] = {
      {40, 0, 0.000000, 0.000000},       {220, 0, 351.581638, 0.000000},
      {-140, 0, -351.581638, 0.000000},  {40, 90, 0.000000, 208.357231},
      {40, -90, 0.000000, -208.357231},  {220, 90, 161.618067, 254.532481},
      {130, 45, 149.401417, 111.660406}, {-50, -30, -163.167133, -75.119312},
      {0, 60, -59.062071, 140.596820},   {400, 0, 703.163277, 0.000000},
  };
  for (const auto& c : cases) {
    Real x, y;
    c2xy(degtorad(c.lat), degtorad(c.lon), x, y);
    EXPECT_NEAR(static_cast<double>(extendedvalue(x)), c.x, 5e-7) << c.lon << " " << c.lat;
    EXPECT_NEAR(static_cast<double>(extendedvalue(y)), c.y, 5e-7) << c.lon << " " << c.lat;
  }
}

}  // namespace
}  // namespace tx

namespace tx {
namespace {

struct Point {
  Real x, y;
};
Point forward(Real lat, Real lon) {
  Point p;
  c2xy(lat, lon, p.x, p.y);
  return p;
}
double mm(Real v) { return static_cast<double>(extendedvalue(v)); }

// Mirroring the latitude mirrors y and keeps x, to the last bit: the series holds only odd powers
// of the latitude in y and even ones in x. Mirroring the longitude about the central meridian
// mirrors x and keeps y, up to the rounding of the longitude difference.
TEST(Forward, QuadrantsMirrorOneAnother) {
  for (int lat = -90; lat <= 90; lat += 15) {
    for (int dlon = 0; dlon <= 180; dlon += 20) {
      const Point p = forward(degtorad(lat), degtorad(40 + dlon));
      const Point mirroredlat = forward(degtorad(-lat), degtorad(40 + dlon));
      EXPECT_EQ(extendedvalue(mirroredlat.x), extendedvalue(p.x)) << lat << " " << dlon;
      EXPECT_EQ(extendedvalue(mirroredlat.y), -extendedvalue(p.y)) << lat << " " << dlon;
      const Point mirroredlon = forward(degtorad(lat), degtorad(40 - dlon));
      EXPECT_NEAR(mm(mirroredlon.x), -mm(p.x), 1e-9) << lat << " " << dlon;
      EXPECT_NEAR(mm(mirroredlon.y), mm(p.y), 1e-9) << lat << " " << dlon;
      // x has the sign of the longitude difference and y that of the latitude.
      if (dlon > 0) {
        EXPECT_GT(mm(p.x), 0) << lat << " " << dlon;
      }
      if (lat != 0) {
        EXPECT_EQ(mm(p.y) > 0, lat > 0) << lat << " " << dlon;
      }
    }
  }
}

// The central meridian and the Equator are straight lines of evenly spaced latitude and
// longitude; the longitude is not reduced, so 400 deg lies twice as far east as 220 deg.
TEST(Forward, AxesAndUnreducedLongitude) {
  const Real lon0 = degtorad(40);
  for (int lat = -90; lat <= 90; lat += 10) {
    const Point p = forward(degtorad(lat), lon0);
    EXPECT_NEAR(mm(p.x), 0, 1e-13);
    const double y = 6366927995.0 * (M_PI * lat / 180) / 48e6;
    EXPECT_NEAR(mm(p.y), y, 1e-11 * std::fabs(y) + 1e-12) << lat;
  }
  for (int lon = -140; lon <= 400; lon += 30) {
    const Point p = forward(0, degtorad(lon));
    EXPECT_EQ(extendedvalue(p.y), 0.0L);
    const double x = 5371771740.6 * (M_PI * (lon - 40) / 180) / 48e6;
    EXPECT_NEAR(mm(p.x), x, 1e-11 * std::fabs(x) + 1e-12) << lon;
  }
  const Point east = forward(0, degtorad(220)), twice = forward(0, degtorad(400));
  EXPECT_NEAR(mm(twice.x), 2 * mm(east.x), 1e-9);
  EXPECT_GT(mm(twice.x), 700.0);  // not the x of 40 deg
  // The poles are lines: x does not vanish there, and y grows with the longitude difference.
  const Point pole = forward(degtorad(90), degtorad(130));
  const Point polefurther = forward(degtorad(90), degtorad(220));
  EXPECT_GT(mm(pole.x), 1.0);
  EXPECT_GT(mm(polefurther.y), mm(pole.y));
}

// On the central meridian itself the two builds part: the standard build forms the caller's
// radian value and the central meridian by the same Real48 operations, so the difference is 0
// and x is +0; the coprocessor build keeps the central meridian in extended while the caller's
// value was stored as a double, so the difference is -3.957e-17 and x a tiny negative number.
TEST(Forward, CentralMeridianZeroOfEachBuild) {
  const Real lon = degtorad(40);
  const RealExt lon0 = Pi * CentralMeridian / 180;
  const Real d = lon - lon0;
  const Point p = forward(0, lon);
  EXPECT_EQ(extendedvalue(p.y), 0.0L);
  EXPECT_FALSE(std::signbit(extendedvalue(p.y)));
  if constexpr (CoprocessorBuild) {
    EXPECT_NEAR(static_cast<double>(extendedvalue(d)), -3.957e-17, 0.0005e-17);
    EXPECT_NEAR(mm(p.x), -4.4e-15, 0.05e-15);
  } else {
    EXPECT_EQ(toreal48(d).bytes(), Real48::Bytes{});
    EXPECT_EQ(toreal48(p.x).bytes(), Real48::Bytes{});  // six zero bytes: positive zero
  }
}

// ipow leaves out the product by one: every power must still be the chain of products from 1,
// bit for bit, and fail where that chain fails (a zero with stray bytes, results below the range,
// 205 above it in the standard build).
TEST(Forward, PowersAreTheProductsFromOne) {
  struct Outcome {
    int code = 0;  // the failure's, 0 for none
    long double value = 0;
  };
  const auto outcome = [](auto power) {
    Outcome o;
    try {
      const Real stored = power();
      o.value = extendedvalue(stored);
    } catch (const ArithmeticFailure& failure) {
      o.code = failure.code;
    }
    return o;
  };
  const auto fromone = [](Real v, unsigned n) {
    RealExt p = 1;
    for (unsigned k = 0; k < n; ++k) p = p * v;
    return p;
  };
  const Real48 values[] = {
      Real48::frombytes({0, 1, 2, 3, 4, 0x85}),  // a zero with stray fraction and sign bytes
      Real48::narrow(1.0L + 0x1p-30L),
      Real48::narrow(-0.7L),
      Real48::narrow(1.5707963267948966L),
      Real48::narrow(1e-7L),  // its sixth power is below the range
      Real48::narrow(-3e6L),  // its sixth power is above the standard build's range
  };
  for (const Real48 stored : values) {
    const Real v = fromreal48(stored);
    const auto check = [&](unsigned n, auto power) {
      const Outcome got = outcome(power);
      const Outcome want = outcome([&] { return fromone(v, n); });
      EXPECT_EQ(got.code, want.code) << "v = " << extendedvalue(v) << ", n = " << n;
      EXPECT_EQ(got.value, want.value) << "v = " << extendedvalue(v) << ", n = " << n;
    };
    check(2, [&] { return ipow<2>(v); });
    check(3, [&] { return ipow<3>(v); });
    check(5, [&] { return ipow<5>(v); });
    check(6, [&] { return ipow<6>(v); });
  }
}

}  // namespace
}  // namespace tx
