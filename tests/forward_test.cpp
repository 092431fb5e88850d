#include "projection/forward.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "numeric/failure.hpp"
#include "projection/constants.hpp"
#include "projection/series87.hpp"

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

#if TERRAX_COPROCESSOR && defined(__x86_64__)
// The series of the solves side by side in coprocessor code: every lane, wherever it stands among
// the others and however many lanes there are, gets the bits of c2xy alone, and a lane where c2xy
// fails leaves an overflow or an invalid operation in the exception flags (its stores are not
// tested; the solves read the flags), its x or y not finite; where no lane fails, no flag is set.
struct Alone {
  bool failed = false;
  double x = 0, y = 0;
};
Alone alone(double lat, double lon) {
  try {
    Real x, y;
    c2xy(Real87::fromdouble(lat), Real87::fromdouble(lon), x, y);
    return {false, x.value(), y.value()};
  } catch (const ArithmeticFailure&) {
    return {true};
  }
}

template <std::size_t L>
void checklanes(const std::vector<std::pair<double, double>>& points) {
  const std::size_t n = points.size();
  for (std::size_t shift = 0; shift < L; ++shift) {  // every point in every lane
    for (std::size_t from = shift; from < n + shift; from += L) {
      Lanes<L> lat, lon, x, y;
      std::array<Alone, L> want;
      bool failure = false;
      for (std::size_t l = 0; l < L; ++l) {
        const auto [f, d] = points[(from + l) % n];
        lat[l] = Real87::fromdouble(f);
        lon[l] = Real87::fromdouble(d);
        want[l] = alone(f, d);
        failure = failure || want[l].failed;
      }
      std::feclearexcept(FE_ALL_EXCEPT);
      c2xylanes87<L>(lat, lon, x, y);
      const int flags = std::fetestexcept(FE_OVERFLOW | FE_INVALID);
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(flags != 0, failure) << L << " lanes from " << from;
      for (std::size_t l = 0; l < L; ++l) {
        const auto [f, d] = points[(from + l) % n];
        if (want[l].failed) {
          EXPECT_FALSE(std::isfinite(x[l].value()) && std::isfinite(y[l].value())) << f << " " << d;
          continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(x[l].value()),
                  std::bit_cast<std::uint64_t>(want[l].x))
            << L << " lanes, lane " << l << ": " << f << " " << d;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(y[l].value()),
                  std::bit_cast<std::uint64_t>(want[l].y))
            << L << " lanes, lane " << l << ": " << f << " " << d;
      }
    }
  }
}

TEST(Forward, CoprocessorLanesGiveC2xyOrItsFailureInTheFlags) {
  // Latitude and longitude in radians: the sheet, the solver's excursions beyond it, signed zeros,
  // the central meridian (a tiny negative difference), values below the double's normal range.
  std::vector<std::pair<double, double>> good = {
      {0.0, 0.0},
      {-0.0, -0.0},
      {0.0, 0.6981317007977318},
      {1.5707963267948966, 3.8},
      {-1.5707963267948966, -2.4},
      {0.7, 6.9},
      {3.0, 8.0},
      {-40.0, 90.0},
      {1e-310, 1e-310},
      {5e-324, 0.7},
      {1e-160, 1e-160},
      {1e30, 0.7},
  };
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> lat(-2.0, 2.0), lon(-4.0, 8.0);
  for (int k = 0; k < 2000; ++k) good.emplace_back(lat(random), lon(random));
  for (const auto& [f, d] : good) EXPECT_FALSE(alone(f, d).failed) << f << " " << d;
  checklanes<1>(good);
  checklanes<3>(good);
  checklanes<4>(good);
  checklanes<5>(good);

  // Failures of c2xy: overflows at the stores of p4, of d2, of the sums of x and of y.
  const std::pair<double, double> failures[] = {
      {1e100, 0.5}, {0.5, 1e200}, {1e60, 1.0}, {1e30, 1e100}, {1e62, 1e-300}, {-1e62, 1e-300},
  };
  std::vector<std::pair<double, double>> mixed;
  for (std::size_t k = 0; k < 60; ++k) {
    mixed.push_back(good[k]);
    if (k % 10 == 3) mixed.push_back(failures[k / 10]);
  }
  for (const auto& [f, d] : failures) EXPECT_TRUE(alone(f, d).failed) << f << " " << d;
  checklanes<1>(mixed);
  checklanes<4>(mixed);
}
#endif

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
