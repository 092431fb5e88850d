// The forward and the inverse transformation over the whole map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/inverse.hpp"

namespace tx {
namespace {

double val(Real v) { return static_cast<double>(extendedvalue(v)); }

// Every whole degree of the map, longitude -140 to 220 and latitude -90 to 90, goes through c2xy
// and back through xy2c to the same point: the solver stops at a residual below 1.0E-4 mm, which
// is at most 1e-4 degrees anywhere on the map. A longitude comes back on the same meridian,
// between -180 and 180 (220 east as 140 west). No point stops the program or returns another
// point; the solve takes 1 to 4 iterations, 2.8 on average.
TEST(RoundTrip, EveryDegreeOfTheMap) {
  int points = 0;
  long iterations = 0;
  long evaluations = 0;
  int most = 0;
  double worstlat = 0;
  double worstlon = 0;
  std::string failures;
  for (int lon = -140; lon <= 220; ++lon) {
    for (int lat = -90; lat <= 90; ++lat) {
      Real x, y;
      c2xy(degtorad(lat), degtorad(lon), x, y);
      Real blat, blon;
      SolveWork work;
      ASSERT_EQ(xy2c(x, y, blat, blon, work), SolveEnd::Solved) << lon << " " << lat;
      ++points;
      iterations += work.iterations;
      evaluations += work.evaluations;
      if (work.iterations > most) most = work.iterations;
      const double dlat = std::fabs(val(blat) - lat);
      double dlon = std::fmod(std::fabs(val(blon) - lon), 360.0);
      if (dlon > 180) dlon = 360 - dlon;
      worstlat = std::fmax(worstlat, dlat);
      worstlon = std::fmax(worstlon, dlon);
      if (dlat > 1e-4 || dlon > 1e-4 || val(blon) <= -180 || val(blon) > 180) {
        char text[128];
        std::snprintf(text, sizeof text, "%d %d -> %.6f %.6f\n", lon, lat, val(blon), val(blat));
        failures += text;
      }
    }
  }
  EXPECT_EQ(failures, "");
  EXPECT_EQ(points, 361 * 181);
  EXPECT_LE(most, 4);
  const double meaniterations = static_cast<double>(iterations) / points;
  const double meanevaluations = static_cast<double>(evaluations) / points;
  EXPECT_NEAR(meaniterations, 2.8, 0.05);
  RecordProperty("mean_iterations", std::to_string(meaniterations));
  RecordProperty("mean_evaluations", std::to_string(meanevaluations));
  RecordProperty("worst_lat_error", std::to_string(worstlat));
  RecordProperty("worst_lon_error", std::to_string(worstlon));
}

}  // namespace
}  // namespace tx
