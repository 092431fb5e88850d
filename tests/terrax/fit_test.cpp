// terrax fit: synthetic tablets whose placement is known (the sheet turned, shifted, shrunk
// differently along its two axes, out of square, mirrored, warped, with digitiser noise), the
// placement recovered from them, the leave-one-out residuals against refits, the suspect point,
// the control-point text, the FIT file, and the program's errors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fitmodel.hpp"
#include "placement.hpp"
#include "projection/precise.hpp"
#include "tests/support/process.hpp"
#include "tests/terrax/tablet.hpp"

namespace tx::cli {
namespace {

using test::Degree;
using test::sheetof;
using test::tablet;
using test::Truth;

std::vector<SheetPoint> sheets(const std::vector<ControlPoint>& points) {
  std::vector<long> off;
  auto s = sheetpositions(points, off);
  EXPECT_TRUE(off.empty());
  return s;
}

Fit fitted(const std::vector<ControlPoint>& points, Model model, const Unit& unit = {}) {
  const FitResult r = fitplacement(points, sheets(points), model, unit);
  EXPECT_TRUE(r.fit.has_value()) << r.error.reason;
  return r.fit ? *r.fit : Fit{};
}

// The RMS distance of the control points' sheet positions from their centre, per axis: the
// lever arm over which the noise is averaged.
double leverarm(const std::vector<ControlPoint>& points) {
  double sx = 0, sy = 0, ss = 0;
  for (const ControlPoint& c : points) {
    const SheetPoint s = sheetof(c.lon, c.lat);
    sx += s.x, sy += s.y;
  }
  const double n = static_cast<double>(points.size());
  for (const ControlPoint& c : points) {
    const SheetPoint s = sheetof(c.lon, c.lat);
    ss += (s.x - sx / n) * (s.x - sx / n) + (s.y - sy / n) * (s.y - sy / n);
  }
  return std::sqrt(ss / (2 * n));
}

TEST(FitRecovers, ThePlacementOfSyntheticTabletsWithinTheNoise) {
  struct Case {
    const char* name;
    Model model;
    Truth truth;
    Unit unit;
  } cases[] = {
      {"helmert", Model::helmert, {1.3, 0.002, 0.002, 0, 212, 148, false, 1, 0, 0.02}, {}},
      {"affine", Model::affine, {-1.7, 0.003, 0.0015, 0.05, 230, 160, false, 1, 0, 0.02}, {}},
      {"affine, swollen, in inches",
       Model::affine,
       {0.8, -0.002, -0.001, -0.03, 250, 180, false, 25.4, 0, 0.03},
       {"in", 25.4}},
      {"affine, mirrored (v down)",
       Model::affine,
       {2.0, 0.003, 0.001, 0.02, 240, -170, true, 1, 0, 0.02},
       {}},
      {"helmert, mirrored",
       Model::helmert,
       {-0.5, 0.001, 0.001, 0, 240, -170, true, 1, 0, 0.02},
       {}},
      {"order 2, no warp",
       Model::order2,
       {1.1, 0.003, 0.0015, 0.04, 220, 150, false, 1, 0, 0.02},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = tablet(c.truth, 7);
    const Fit fit = fitted(points, c.model, c.unit);
    const Parameters p = fit.placement.parameters();
    // One standard error of an angle or a scale is about noise / (lever arm * sqrt(n)); of the
    // shift, that times the distance from the points' centre to the sheet's origin over the
    // lever arm. Five of them bound the recovery.
    const double n = static_cast<double>(points.size());
    const double arm = leverarm(points);
    const double se = c.truth.noise / (arm * std::sqrt(n));
    EXPECT_NEAR(p.rotation / Degree, c.truth.rotation, 5 * se / Degree);
    EXPECT_NEAR(p.shrinkx, c.truth.shrinkx, 5 * se);
    EXPECT_NEAR(p.shrinky, c.truth.shrinky, 5 * se);
    EXPECT_NEAR(p.shear / Degree, c.truth.shear, 10 * se / Degree);
    EXPECT_EQ(p.mirrored, c.truth.mirrored);
    // The sheet's origin on the tablet, from the fitted placement.
    const auto origin = fit.placement.totablet({0, 0});
    ASSERT_TRUE(origin.has_value());
    EXPECT_NEAR(origin->u * c.unit.mm, c.truth.u0, 5 * c.truth.noise / std::sqrt(n));
    EXPECT_NEAR(origin->v * c.unit.mm, c.truth.v0, 5 * c.truth.noise / std::sqrt(n));
    // The residuals are the noise: RMS near noise * sqrt(2) (two coordinates), less the degrees
    // of freedom the fit takes.
    EXPECT_GT(fit.placement.rms, 0.6 * c.truth.noise * std::sqrt(2));
    EXPECT_LT(fit.placement.rms, 1.4 * c.truth.noise * std::sqrt(2));
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_FALSE(suspect(fit.residuals[i])) << i;
  }
}

// Tablet points between the control points, through the fitted placement and the precise
// inverse, come back to their true longitudes and latitudes within what the noise allows: their
// sheet positions within three standard deviations of one coordinate.
TEST(FitRecovers, TrueLongitudesAndLatitudesThroughThePlacement) {
  struct Case {
    Model model;
    Truth truth;
  } cases[] = {
      {Model::affine, {-1.7, 0.003, 0.0015, 0.05, 230, 160, false, 1, 0, 0.02}},
      {Model::order2, {1.2, 0.002, 0.001, 0.02, 210, 150, false, 1, 0.8, 0.02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.model));
    const Fit fit = fitted(tablet(c.truth, 11), c.model);
    for (double lon = -90; lon <= 170; lon += 13)
      for (double lat = -55; lat <= 55; lat += 11) {
        const SheetPoint truth = sheetof(lon, lat);
        const SheetPoint s = fit.placement.tosheet(c.truth.place(truth));
        const auto back = tx::precise::inverse(s.x, s.y);
        ASSERT_TRUE(back.onmap);
        const SheetPoint again = sheetof(back.lon, back.lat);
        EXPECT_LT(std::hypot(again.x - truth.x, again.y - truth.y), 3 * c.truth.noise)
            << lon << " " << lat;
      }
  }
}

// A warped sheet: the affine fit leaves the warp in its residuals, the second-order one takes it.
TEST(FitRecovers, TheWarpOfTheSecondOrderFit) {
  const Truth t{0.9, 0.002, 0.001, 0.01, 220, 150, false, 1, 0.6, 0.01};
  const auto points = tablet(t, 5);
  const Fit affine = fitted(points, Model::affine);
  const Fit order2 = fitted(points, Model::order2);
  EXPECT_GT(affine.placement.rms, 10 * t.noise);
  EXPECT_LT(order2.placement.rms, 1.4 * t.noise * std::sqrt(2));
  std::vector<TabletXY> tab;
  for (const ControlPoint& c : points) tab.push_back(c.tablet);
  const Parameters p = order2.placement.parameters(tab);
  EXPECT_GT(p.warp, 0.3);
  EXPECT_LT(p.warp, 1.5);
}

// The leave-one-out residual and the RMS of the others, from the deletion formula, against the
// fit made again without the point.
TEST(FitLeaveOneOut, MatchesARefitWithoutThePoint) {
  const Truth t{1.3, 0.003, 0.0015, 0.05, 212, 148, false, 1, 0.3, 0.03};
  for (const Model model : {Model::helmert, Model::affine, Model::order2}) {
    SCOPED_TRACE(name(model));
    const auto points = tablet(t, 3, 17);
    const Fit fit = fitted(points, model);
    for (std::size_t i = 0; i < points.size(); i += 4) {
      auto others = points;
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
      const Fit refit = fitted(others, model);
      const SheetPoint want = sheetof(points[i].lon, points[i].lat);
      const SheetPoint got = refit.placement.tosheet(points[i].tablet);
      ASSERT_TRUE(fit.residuals[i].out.has_value());
      EXPECT_NEAR(*fit.residuals[i].out, std::hypot(got.x - want.x, got.y - want.y), 1e-9) << i;
      EXPECT_NEAR(fit.residuals[i].others, refit.placement.rms, 1e-9) << i;
    }
  }
}

TEST(FitSuspect, OnePointMisreadBy4mmIsTheOnlySuspect) {
  const Truth t{1.3, 0.003, 0.0015, 0.05, 212, 148, false, 1, 0, 0.03};
  for (const Model model : {Model::affine, Model::order2}) {
    for (const int misread : {0, 17, 39}) {  // a corner, the middle, the opposite corner
      SCOPED_TRACE(std::string(name(model)) + " misread " + std::to_string(misread));
      const Fit fit = fitted(tablet(t, 21, misread), model);
      for (int i = 0; i < static_cast<int>(fit.residuals.size()); ++i)
        EXPECT_EQ(suspect(fit.residuals[static_cast<std::size_t>(i)]), i == misread) << i;
    }
  }
}

// Exact control points: every residual vanishes, and none is suspect for it.
TEST(FitSuspect, NoneAmongExactPoints) {
  const Truth t{1.3, 0.003, 0.0015, 0.05, 212, 148, false, 1, 0, 0};
  const Fit fit = fitted(tablet(t, 1), Model::affine);
  EXPECT_LT(fit.placement.rms, 1e-9);
  for (const Residual& r : fit.residuals) {
    EXPECT_LT(std::hypot(r.dx, r.dy), 1e-9);
    EXPECT_FALSE(suspect(r));
  }
}

// The least numbers of points fit exactly and leave nothing to leave out; one more gives
// leave-one-out residuals.
TEST(FitLeaveOneOut, NeedsAPointMoreThanTheModel) {
  const Truth t{1.3, 0.003, 0.0015, 0.05, 212, 148, false, 1, 0, 0.02};
  const auto all = tablet(t, 9);
  for (const Model model : {Model::helmert, Model::affine, Model::order2}) {
    SCOPED_TRACE(name(model));
    const int need = minimum_points(model);
    // The corners first, then points inside, none three on a line or six on a conic.
    std::vector<ControlPoint> few;
    for (const int i : {0, 39, 4, 35, 17, 23, 12})
      if (static_cast<int>(few.size()) < need + 1) few.push_back(all[static_cast<std::size_t>(i)]);
    const Fit exact = fitted({few.begin(), few.end() - 1}, model);
    EXPECT_FALSE(exact.rmsout.has_value());
    for (const Residual& r : exact.residuals) EXPECT_FALSE(r.out.has_value());
    const Fit more = fitted(few, model);
    EXPECT_TRUE(more.rmsout.has_value());
  }
}

TEST(FitErrors, NoFitFromPointsThatDoNotDetermineTheModel) {
  auto at = [](double u, double v, double lon, double lat, long line) {
    return ControlPoint{{u, v}, lon, lat, line};
  };
  struct Case {
    const char* name;
    Model model;
    std::vector<ControlPoint> points;
    std::string reason;
    std::size_t repeats;
  } cases[] = {
      {"two for affine",
       Model::affine,
       {at(0, 0, 40, 0, 1), at(100, 0, 80, 0, 2)},
       "2 control points; the affine fit needs at least 3",
       0},
      {"one for helmert",
       Model::helmert,
       {at(0, 0, 40, 0, 1)},
       "1 control point; the helmert fit needs at least 2",
       0},
      {"five for order 2",
       Model::order2,
       {at(0, 0, 40, 0, 1), at(100, 0, 80, 0, 2), at(0, 100, 40, 40, 3), at(100, 100, 80, 40, 4),
        at(50, 50, 60, 20, 5)},
       "5 control points; the order2 fit needs at least 6",
       0},
      {"collinear",
       Model::affine,
       {at(0, 0, 40, 0, 1), at(100, 50, 80, 20, 2), at(200, 100, 120, 40, 3),
        at(300, 150, 160, 60, 4)},
       "the control points lie on one line: a fit needs them spread over the sheet",
       0},
      {"repeated",
       Model::affine,
       {at(0, 0, 40, 0, 1), at(100, 0, 80, 0, 2), at(0, 0, 40, 30, 3)},
       "only 2 different tablet positions among 3 control points; the affine fit needs 3",
       1},
      {"repeated for helmert",
       Model::helmert,
       {at(10, 20, 40, 0, 1), at(10, 20, 80, 0, 2), at(10, 20, 90, 0, 3)},
       "only 1 different tablet position among 3 control points; the helmert fit needs 2",
       2},
      {"on a circle for order 2",
       Model::order2,
       {at(100, 0, 80, 0, 1), at(60, 80, 60, 35, 2), at(-60, 80, 20, 35, 3), at(-100, 0, 0, 0, 4),
        at(-80, -60, 20, -35, 5), at(60, -80, 60, -35, 6), at(0, 100, 40, 40, 7)},
       "",
       0},
      {"map positions on one line",
       Model::affine,
       {at(0, 0, 0, 0, 1), at(100, 0, 40, 0, 2), at(0, 100, 80, 0, 3), at(100, 100, 120, 0, 4)},
       "the control points' longitudes and latitudes lie on one line of the map: a fit needs "
       "them spread over the sheet",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FitResult r = fitplacement(c.points, sheets(c.points), c.model, {});
    ASSERT_FALSE(r.fit.has_value());
    if (c.reason.empty())
      EXPECT_NE(r.error.reason.find("one conic"), std::string::npos) << r.error.reason;
    else
      EXPECT_EQ(r.error.reason, c.reason);
    EXPECT_EQ(r.error.repeats.size(), c.repeats);
  }
}

TEST(ControlText, LinesColumnsAndComments) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::pair<long, std::array<double, 4>>> points;
    std::vector<long> faults;
  } cases[] = {
      {"blanks, commas, comments, CR LF",
       "# tablet u v, then lon lat\r\n\r\n12.5 30 -100 20\r\n 1e2,\t-3.25 , 40, +0 # origin\r\n",
       {{3, {12.5, 30, -100, 20}}, {4, {100, -3.25, 40, 0}}},
       {}},
      {"not four numbers",
       "1 2 3 4\n1 2 3\n1 2 3 4 5\n1 2 x 4\n1 2 nan 4\n1 2 3 4\n",
       {{1, {1, 2, 3, 4}}, {6, {1, 2, 3, 4}}},
       {2, 3, 4, 5}},
      {"a header names the columns in any order",
       "Lat,Lon,id,U,V\n10,20,a,1,2\n11,21,b,3\n12,22,c,5,6\n",
       {{2, {1, 2, 20, 10}}, {4, {5, 6, 22, 12}}},
       {3}},
      {"a georeferencer's points file",
       "#CRS: GEOGCRS[\"WGS 84\"]\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
       "-100,20,12.5,30,1,0,0,0\n40,0,100,-3,0,0,0,0\n80,10,7,8,1,0,0,0\n",
       {{3, {12.5, 30, -100, 20}}, {5, {7, 8, 80, 10}}},
       {}},
      {"a first line of words that are no header",
       "one two three four\n1 2 3 4\n",
       {{2, {1, 2, 3, 4}}},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ControlSet set = parsecontrol(c.text);
    ASSERT_EQ(set.points.size(), c.points.size());
    for (std::size_t i = 0; i < set.points.size(); ++i) {
      const ControlPoint& p = set.points[i];
      EXPECT_EQ(p.line, c.points[i].first);
      EXPECT_EQ(p.tablet.u, c.points[i].second[0]);
      EXPECT_EQ(p.tablet.v, c.points[i].second[1]);
      EXPECT_EQ(p.lon, c.points[i].second[2]);
      EXPECT_EQ(p.lat, c.points[i].second[3]);
    }
    std::vector<long> faults;
    for (const ControlFault& f : set.faults) faults.push_back(f.line);
    EXPECT_EQ(faults, c.faults);
  }
}

TEST(Units, NamesAndLengths) {
  struct Case {
    const char* text;
    double mm;  // 0: refused
  } cases[] = {
      {"mm", 1},        {"cm", 10},          {"in", 25.4},
      {"0.01mm", 0.01}, {"0.001in", 0.0254}, {"600dpi", 25.4 / 600},
      {"dpi", 0},       {"0mm", 0},          {"-1mm", 0},
      {"km", 0},        {"1e-3in", 0.0254},  {"", 0},
      {"mm ", 0},
  };
  for (const Case& c : cases) {
    const auto u = parseunit(c.text);
    if (c.mm == 0) {
      EXPECT_FALSE(u.has_value()) << c.text;
    } else {
      ASSERT_TRUE(u.has_value()) << c.text;
      EXPECT_DOUBLE_EQ(u->mm, c.mm) << c.text;
      EXPECT_EQ(u->name, c.text);
    }
  }
}

// The placement's way back, and the FIT file: what is read is what was fitted, bit for bit.
// A point just off the map is taken from the nearest point of the outline, one farther off is
// not: at both edge meridians, both pole lines and the corners.
TEST(Outline, NearestPointWithinTheTolerance) {
  struct Case {
    double lon, lat;    // a point of the outline
    double outx, outy;  // a direction away from the map
  } cases[] = {
      {-140, 30, -1, 0}, {220, -60, 1, 0}, {40, 90, 0, 1},
      {100, -90, 0, -1}, {220, 90, 1, 1},  {-140, -90, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lon) + " " + std::to_string(c.lat));
    const SheetPoint edge = sheetof(c.lon, c.lat);
    const double norm = std::hypot(c.outx, c.outy);
    for (const double off : {0.004, 0.04}) {
      const SheetPoint p{edge.x + off * c.outx / norm, edge.y + off * c.outy / norm};
      ASSERT_FALSE(tx::precise::inverse(p.x, p.y).onmap);
      const auto near = nearoutline(p, 0.01);
      EXPECT_EQ(near.has_value(), off < 0.01);
      if (!near) continue;
      EXPECT_LE(std::hypot(near->x - p.x, near->y - p.y), off + 1e-9);
      EXPECT_TRUE(tx::precise::inverse(near->x, near->y).onmap);
    }
  }
}

TEST(FitFile, WrittenAndReadBackExactly) {
  const support::Scratch dir("terrax-fit");
  const Truth t{1.2, 0.002, 0.001, 0.02, 210, 150, true, 0.0254, 0.5, 0.02};
  for (const Model model : {Model::helmert, Model::affine, Model::order2}) {
    SCOPED_TRACE(name(model));
    const Fit fit = fitted(tablet(t, 4), model, {"0.001in", 0.0254});
    const auto file = dir / "placement.fit";
    support::writefile(file, fitjson(fit.placement, fit.placement.parameters()));
    const Placement back = readfit(file.string());
    EXPECT_EQ(back.model, model);
    EXPECT_EQ(back.unit.name, "0.001in");
    EXPECT_EQ(back.unit.mm, 0.0254);
    EXPECT_EQ(back.points, 40);
    EXPECT_EQ(back.rms, fit.placement.rms);
    for (double lon = -135; lon <= 215; lon += 25)
      for (double lat = -85; lat <= 85; lat += 17) {
        const TabletXY at = t.place(sheetof(lon, lat));
        const SheetPoint a = fit.placement.tosheet(at), b = back.tosheet(at);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        const auto again = back.totablet(b);
        ASSERT_TRUE(again.has_value()) << lon << " " << lat;
        EXPECT_NEAR(again->u, at.u, 1e-6);
        EXPECT_NEAR(again->v, at.v, 1e-6);
      }
  }
}

TEST(FitFile, FaultsNameTheFileAndTheReason) {
  const support::Scratch dir("terrax-fit");
  const std::string good =
      "{\"type\": \"terrax fit\", \"version\": 1, \"model\": \"affine\", \"units\": \"mm\", "
      "\"unit_mm\": 1, \"points\": 4, \"rms_mm\": 0.1, \"centre\": [0, 0], \"spread\": 1, "
      "\"x\": [0, 1, 0], \"y\": [0, 0, 1]}";
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    std::string reason;
    bool line = false;  // the fault is of a line of the text
  } cases[] = {
      {good, ""},
      {"{\"type\": ", "not JSON: the text ends inside it", true},
      {"{\"type\" 1}", "not JSON", true},
      {good + " {}", "not JSON: more text after its end", true},
      {"[1, 2]", "not a fit file of terrax"},
      {with("\"version\": 1", "\"version\": 2"), "a fit file of a version other than 1"},
      {with("affine", "cubic"), "\"model\" is not one of helmert, affine, order2"},
      {with("[0, 1, 0]", "[0, 1]"), "\"x\" holds 2 numbers instead of 3"},
      {with("[0, 0, 1]", "[0, \"a\", 1]"), "\"y\" holds something that is not a finite number"},
      {with("\"spread\": 1", "\"spread\": 0"), "\"spread\" is not above 0"},
      {with("\"spread\": 1, ", ""), "no \"spread\" member"},
      {with("[0, 0, 1]", "[0, 0, 0]"), "the placement maps the tablet onto a line"},
  };
  for (const Case& c : cases) {
    const auto file = dir / "f.fit";
    support::writefile(file, c.text);
    if (c.reason.empty()) {
      EXPECT_NO_THROW(readfit(file.string()));
      continue;
    }
    try {
      readfit(file.string());
      ADD_FAILURE() << "no fault for " << c.text;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(file.string() + (c.line ? ":1" : "") + ": " + c.reason, 0), 0u) << what;
    }
  }
  try {
    readfit((dir / "missing.fit").string());
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tx::cli
