#include "projection/forward.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
