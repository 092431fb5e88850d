// The library's faithful arithmetic of this build against the program's own routines: the same
// bits for every point, the dialogs' fields from the same typed text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/numberinput.hpp"
#include "numeric/numtext.hpp"
#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"
#include "projection/inverse.hpp"
#include "terrax/projection.hpp"
#include "terrax/text.hpp"

namespace tx {
namespace {

constexpr terrax::Arithmetic Build =
    CoprocessorBuild ? terrax::Arithmetic::x87 : terrax::Arithmetic::real48;

double val(Real v) { return static_cast<double>(extendedvalue(v)); }
Real real(double v) {
#if TERRAX_COPROCESSOR
  return Real87::fromdouble(v);
#else
  return Real48::narrow(static_cast<long double>(v));
#endif
}

// Every whole degree of the map forward, and its image back, as the dialogs compute them.
TEST(LibraryFaithful, SameBitsAsTheProgramsRoutines) {
  for (int lon = -140; lon <= 220; ++lon) {
    for (int lat = -90; lat <= 90; lat += 3) {
      Real x, y;
      c2xy(degtorad(lat), degtorad(lon), x, y);
      const terrax::ForwardResult f = terrax::forward(Build, {double(lon), double(lat)});
      ASSERT_EQ(f.status, terrax::Status::ok);
      ASSERT_EQ(f.sheet.x, val(x)) << lon << " " << lat;
      ASSERT_EQ(f.sheet.y, val(y)) << lon << " " << lat;

      Real blat, blon;
      SolveWork work;
      ASSERT_EQ(xy2c(x, y, blat, blon, work), SolveEnd::Solved);
      const terrax::InverseResult r = terrax::inverse(Build, {val(x), val(y)});
      ASSERT_EQ(r.status, terrax::Status::ok) << lon << " " << lat;
      ASSERT_EQ(r.point.lon, val(blon)) << lon << " " << lat;
      ASSERT_EQ(r.point.lat, val(blat)) << lon << " " << lat;
      ASSERT_EQ(r.iterations, work.iterations);
    }
  }
}

// Typed text through the dialog's steps: the number reader, the store, the transformation and the
// result field of 7 characters with 2 decimals.
TEST(LibraryFaithful, DialogFieldsFromTypedText) {
  const struct {
    const char* first;
    const char* second;
  } typed[] = {{"60.5", "30.25"}, {"-139.99", "89.999"}, {"219.5", "-0.001"}, {"1e1", ".5"}};
  for (const auto& t : typed) {
    const Real a = numbertoken(t.first);
    const Real b = numbertoken(t.second);
    const std::optional<double> la = terrax::parse(Build, t.first);
    const std::optional<double> lb = terrax::parse(Build, t.second);
    ASSERT_TRUE(la && lb);
    EXPECT_EQ(*la, val(a));
    EXPECT_EQ(*lb, val(b));

    Real x, y;
    c2xy(degtorad(b), degtorad(a), x, y);  // forward: longitude first, then latitude
    const terrax::ForwardResult f = terrax::forward(Build, {*la, *lb});
    EXPECT_EQ(terrax::format(Build, f.sheet.x, 7, 2), realtext(x, 7, 2)) << t.first;
    EXPECT_EQ(terrax::format(Build, f.sheet.y, 7, 2), realtext(y, 7, 2)) << t.first;

    Real lat, lon;
    ASSERT_EQ(xy2c(a, b, lat, lon), SolveEnd::Solved);  // inverse: x first, then y
    const terrax::InverseResult r = terrax::inverse(Build, {*la, *lb});
    EXPECT_EQ(terrax::format(Build, r.point.lon, 7, 2), realtext(lon, 7, 2)) << t.first;
    EXPECT_EQ(terrax::format(Build, r.point.lat, 7, 2), realtext(lat, 7, 2)) << t.first;
  }
  EXPECT_EQ(val(real(0.1)), *terrax::parse(Build, "0.1"));
}

}  // namespace
}  // namespace tx
