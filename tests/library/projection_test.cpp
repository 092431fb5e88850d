// The library's point and array calls through the public interface: the statuses of each
// arithmetic, the precise round trip, and the independence of the results from the threads.
#include "terrax/projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "terrax/pool.hpp"

namespace {

using terrax::Arithmetic;
using terrax::Geographic;
using terrax::Sheet;
using terrax::Status;

constexpr Arithmetic All[] = {Arithmetic::precise, Arithmetic::x87, Arithmetic::real48};

double distance(Sheet a, Sheet b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The same bits (NaN equals NaN).
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const terrax::InverseResult& a, const terrax::InverseResult& b) {
  return same(a.point.lon, b.point.lon) && same(a.point.lat, b.point.lat) && a.status == b.status &&
         a.iterations == b.iterations;
}
bool same(const terrax::ForwardResult& a, const terrax::ForwardResult& b) {
  return same(a.sheet.x, b.sheet.x) && same(a.sheet.y, b.sheet.y) && a.status == b.status;
}

// The points beyond the map that the programs stop on, and the stall that they print although it
// is no solution. Each build has its own failure: the coprocessor build's extended intermediates
// hold what overflows the standard build. A mix-up of the two arithmetics fails here.
TEST(Statuses, FaithfulPointsBeyondTheMap) {
  const struct {
    Sheet point;
    Status x87, real48;
  } cases[] = {
      {{30, 280}, Status::no_solution, Status::no_solution},  // the line search stalls
      {{40, 280}, Status::ok, Status::overflow},  // x87 meets a root of the series beyond the pole
      {{50, 2000}, Status::iteration_limit, Status::overflow},
  };
  for (const auto& c : cases) {
    const terrax::InverseResult x87 = terrax::inverse(Arithmetic::x87, c.point);
    const terrax::InverseResult r48 = terrax::inverse(Arithmetic::real48, c.point);
    EXPECT_EQ(x87.status, c.x87) << c.point.x << " " << c.point.y;
    EXPECT_EQ(r48.status, c.real48) << c.point.x << " " << c.point.y;
    for (const terrax::InverseResult& r : {x87, r48}) {
      // No solution keeps the program's numbers; every failure has none.
      const bool numbers = r.status == Status::ok || r.status == Status::no_solution;
      EXPECT_EQ(std::isnan(r.point.lon), !numbers);
      EXPECT_EQ(std::isnan(r.point.lat), !numbers);
    }
  }
  // The stall's numbers: a latitude beyond 90, on the central meridian's far side.
  const terrax::InverseResult stall = terrax::inverse(Arithmetic::real48, {30, 280});
  EXPECT_GT(stall.point.lat, 110);
  EXPECT_LT(stall.point.lat, 120);
  EXPECT_EQ(terrax::runtime_error_number(Status::overflow), 205);
  EXPECT_EQ(terrax::runtime_error_number(Status::iteration_limit), 0);
}

// A NaN reaches the faithful arithmetics as an invalid operation (207), an infinity as an
// overflow (205) in real48, whose store cannot hold it; precise refuses both as input.
TEST(Statuses, NonFiniteInputs) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  EXPECT_EQ(terrax::inverse(Arithmetic::precise, {nan, 1}).status, Status::invalid_input);
  EXPECT_EQ(terrax::forward(Arithmetic::precise, {1, inf}).status, Status::invalid_input);
  EXPECT_EQ(terrax::inverse(Arithmetic::x87, {nan, 1}).status, Status::invalid_operation);
  EXPECT_EQ(terrax::forward(Arithmetic::x87, {nan, 1}).status, Status::invalid_operation);
  EXPECT_EQ(terrax::inverse(Arithmetic::real48, {nan, 1}).status, Status::invalid_operation);
  EXPECT_EQ(terrax::forward(Arithmetic::real48, {inf, 1}).status, Status::overflow);
  // 1e39 is a double but no Real48.
  EXPECT_EQ(terrax::forward(Arithmetic::real48, {1e39, 1}).status, Status::overflow);
  EXPECT_EQ(terrax::forward(Arithmetic::x87, {1e39, 1}).status, Status::ok);
}

// Precise: just outside the outline and far outside are outside the map, never a number; the
// forward longitude is carried into the map, and a latitude beyond a pole is refused.
TEST(Statuses, PreciseOutlineAndDomain) {
  const Sheet corner = terrax::forward(Arithmetic::precise, {220, 90}).sheet;
  const Sheet edge = terrax::forward(Arithmetic::precise, {220, 30}).sheet;
  const struct {
    Sheet point;
    Status status;
  } cases[] = {
      {edge, Status::ok},
      {{edge.x + 0.5e-9, edge.y}, Status::ok},  // within 1e-9 mm of the outline
      {{edge.x + 1e-6, edge.y}, Status::outside_map},
      {{corner.x, corner.y + 1e-6}, Status::outside_map},
      {{0, 300}, Status::outside_map},
      {{1e6, -1e6}, Status::outside_map},
  };
  for (const auto& c : cases) {
    const terrax::InverseResult r = terrax::inverse(Arithmetic::precise, c.point);
    EXPECT_EQ(r.status, c.status) << c.point.x << " " << c.point.y;
    EXPECT_EQ(std::isnan(r.point.lon), c.status != Status::ok);
  }
  const Sheet at40 = terrax::forward(Arithmetic::precise, {40, 10}).sheet;
  const Sheet at400 = terrax::forward(Arithmetic::precise, {400, 10}).sheet;
  EXPECT_EQ(at40.x, at400.x);
  EXPECT_EQ(at40.y, at400.y);
  EXPECT_EQ(terrax::forward(Arithmetic::precise, {10, 90.5}).status, Status::outside_map);
  // The faithful arithmetics take the longitude as it stands, as the programs do.
  EXPECT_NE(terrax::forward(Arithmetic::x87, {400, 10}).sheet.x,
            terrax::forward(Arithmetic::x87, {40, 10}).sheet.x);
}

// Every 0.25 degree of the map, both axes, the pole lines and the edge meridians, through the
// array calls: the precise round trip within 1e-9 mm and 1e-9 degrees.
TEST(Precise, RoundTripOnTheDenseGrid) {
  std::vector<Geographic> grid;
  for (int i = 0; i <= 1440; ++i) {
    for (int j = 0; j <= 720; ++j) grid.push_back({-140 + i / 4.0, -90 + j / 4.0});
  }
  terrax::Pool pool(4);
  std::vector<terrax::ForwardResult> sheet(grid.size());
  terrax::forward(Arithmetic::precise, grid, sheet, pool);
  std::vector<Sheet> targets(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) targets[k] = sheet[k].sheet;
  std::vector<terrax::InverseResult> back(grid.size());
  terrax::inverse(Arithmetic::precise, targets, back, pool);
  std::vector<Geographic> solved(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) solved[k] = back[k].point;
  std::vector<terrax::ForwardResult> image(grid.size());
  terrax::forward(Arithmetic::precise, solved, image, pool);

  double worstmm = 0;
  double worstdeg = 0;
  std::map<int, long> iterations;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    ASSERT_EQ(back[k].status, Status::ok) << grid[k].lon << " " << grid[k].lat;
    ++iterations[back[k].iterations];
    worstmm = std::fmax(worstmm, distance(image[k].sheet, targets[k]));
    worstdeg = std::fmax(worstdeg, std::fmax(std::fabs(back[k].point.lon - grid[k].lon),
                                             std::fabs(back[k].point.lat - grid[k].lat)));
  }
  EXPECT_LE(worstmm, 1e-9);
  EXPECT_LE(worstdeg, 1e-9);
  char worst[64];
  std::snprintf(worst, sizeof worst, "%.3g mm, %.3g degrees", worstmm, worstdeg);
  RecordProperty("worst", worst);
  std::string distribution;
  for (const auto& [n, count] : iterations) {
    distribution += std::to_string(n) + ":" + std::to_string(count) + " ";
  }
  RecordProperty("iterations", distribution);
}

// The faithful solves agree with the precise ones within their own tolerance on the map, and the
// no-solution check passes every one of them.
TEST(Faithful, SolutionsOnTheMapAreSolutions) {
  for (const Arithmetic a : {Arithmetic::x87, Arithmetic::real48}) {
    for (int lon = -140; lon <= 220; lon += 5) {
      for (int lat = -90; lat <= 90; lat += 5) {
        const Sheet p = terrax::forward(Arithmetic::precise, {double(lon), double(lat)}).sheet;
        const terrax::InverseResult r = terrax::inverse(a, p);
        ASSERT_EQ(r.status, Status::ok) << terrax::name(a) << " " << lon << " " << lat;
        double dlon = std::fabs(r.point.lon - lon);
        if (dlon > 180) dlon = 360 - dlon;
        EXPECT_LT(dlon, 1e-4) << terrax::name(a) << " " << lon << " " << lat;
        EXPECT_LT(std::fabs(r.point.lat - lat), 1e-4)
            << terrax::name(a) << " " << lon << " " << lat;
      }
    }
  }
}

// The same results, bit for bit, with 1 and with 8 threads, in every arithmetic, failures and
// slow solves (the iteration limit) mixed among the points.
TEST(Arrays, ResultsDoNotDependOnTheThreads) {
  std::vector<Sheet> sheet;
  std::vector<Geographic> globe;
  for (int k = 0; k < 3000; ++k) {
    sheet.push_back({-360 + 0.24 * k, -260 + 0.173 * k});
    globe.push_back({-150 + 0.123 * k, -95 + 0.0633 * k});
    if (k % 500 == 0) sheet.push_back({50, 2000});
  }
  for (const Arithmetic a : All) {
    std::vector<terrax::InverseResult> one(sheet.size()), eight(sheet.size());
    terrax::inverse(a, sheet, one, 1);
    terrax::inverse(a, sheet, eight, 8);
    std::vector<terrax::ForwardResult> fone(globe.size()), feight(globe.size());
    terrax::forward(a, globe, fone, 1);
    terrax::forward(a, globe, feight, 8);
    for (std::size_t k = 0; k < sheet.size(); ++k) {
      ASSERT_TRUE(same(one[k], eight[k])) << terrax::name(a) << " " << k;
      ASSERT_TRUE(same(one[k], terrax::inverse(a, sheet[k])));
    }
    for (std::size_t k = 0; k < globe.size(); ++k) {
      ASSERT_TRUE(same(fone[k], feight[k])) << terrax::name(a) << " " << k;
    }
  }
}

// The precise array call evaluates the series on several points at once; each result is the
// one-point call's to the bit, whatever its neighbours: a dense grid of the map with its edges
// and poles, random points on and around it, and points to carry or refuse (beyond the edges,
// beyond the poles, NaN, infinities, negative zero) mixed in at every position and parity, on
// spans of every start and length.
TEST(Arrays, PreciseForwardEqualsThePointCall) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<Geographic> points;
  for (int i = 0; i <= 1440; ++i) {
    for (int j = 0; j <= 720; j += 3) points.push_back({-140 + 0.25 * i, -90 + 0.25 * j});
  }
  const Geographic odd[] = {{220, 90},    {-140, -90},  {-140.0000001, 0}, {220.0000001, 0},
                            {400, 10},    {-500, 10},   {1e300, 5},        {10, 90.0000001},
                            {10, -91},    {nan, 0},     {0, nan},          {inf, 0},
                            {-inf, 0},    {0, inf},     {-0.0, -0.0},      {40, 0},
                            {-1e-310, 0}, {219.999, 90}};
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> lon(-600, 600), lat(-100, 100);
  for (int k = 0; k < 200000; ++k) {
    points.push_back({lon(random) * (k % 3 == 0 ? 1 : 0.3), lat(random) * (k % 2 == 0 ? 1 : 0.9)});
    if (k % 97 == 0 || k % 101 == 0) points.push_back(odd[k % std::size(odd)]);
  }
  for (const Geographic& g : odd) points.push_back(g);

  std::vector<terrax::ForwardResult> out(points.size());
  terrax::forward(Arithmetic::precise, points, out, 8);
  for (std::size_t k = 0; k < points.size(); ++k) {
    ASSERT_TRUE(same(out[k], terrax::forward(Arithmetic::precise, points[k])))
        << k << ": " << points[k].lon << " " << points[k].lat;
  }
  // Short spans from every start: the last point alone, a refused point as either lane.
  const std::span<const Geographic> all(points);
  for (std::size_t first = 0; first < 40; ++first) {
    for (std::size_t count = 0; count <= 5; ++count) {
      std::vector<terrax::ForwardResult> part(count);
      terrax::forward(Arithmetic::precise, all.subspan(first, count), part, 1);
      for (std::size_t k = 0; k < count; ++k) ASSERT_TRUE(same(part[k], out[first + k]));
    }
  }
  std::vector<terrax::ForwardResult> mixed(std::size(odd));
  terrax::forward(Arithmetic::precise, odd, mixed, 1);
  for (std::size_t k = 0; k < std::size(odd); ++k) {
    ASSERT_TRUE(same(mixed[k], terrax::forward(Arithmetic::precise, odd[k]))) << k;
  }
}

// The precise array call solves four points side by side, and hands them to the one-point call
// when any needs more than plain Newton steps; each result is the one-point call's to the bit
// (iterations too), whatever its neighbour: the sheet points of a dense grid of the map with its
// edges and poles, random points on and around the sheet, and points that take every other way
// (the axes and the origin, the outline and just beyond it, points off the map inside and
// outside the box that holds it, NaN, infinities, negative zero) at every position and parity.
TEST(Arrays, PreciseInverseEqualsThePointCall) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  const auto sheet = [](double lon, double lat) {
    return terrax::forward(Arithmetic::precise, {lon, lat}).sheet;
  };
  std::vector<Sheet> points;
  for (int i = 0; i <= 1440; ++i) {
    for (int j = 0; j <= 720; j += 3) points.push_back(sheet(-140 + 0.25 * i, -90 + 0.25 * j));
  }
  const Sheet corner = sheet(220, 90), edge = sheet(-140, 30), pole = sheet(100, -90);
  const Sheet odd[] = {{0, 0},
                       {-0.0, -0.0},
                       {0, 100},
                       {-100, 0},
                       {1e-310, 0},
                       corner,
                       {corner.x + 1e-10, corner.y + 1e-10},
                       {corner.x + 1e-6, corner.y},
                       edge,
                       {edge.x - 0.5e-9, edge.y},
                       {edge.x - 1e-3, edge.y},
                       pole,
                       {pole.x, pole.y - 0.5e-9},
                       {pole.x, pole.y - 0.1},
                       {0, 230},
                       {340, 250},
                       {-351.5, 254.5},
                       {351.6, 0},
                       {1000, 0},
                       {nan, 0},
                       {0, nan},
                       {inf, 0},
                       {0, -inf}};
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> x(-400, 400), y(-300, 300);
  for (int k = 0; k < 200000; ++k) {
    points.push_back({x(random) * (k % 3 == 0 ? 1 : 0.88), y(random) * (k % 2 == 0 ? 1 : 0.85)});
    if (k % 89 == 0 || k % 103 == 0) points.push_back(odd[k % std::size(odd)]);
  }
  for (const Sheet& p : odd) points.push_back(p);

  std::vector<terrax::InverseResult> out(points.size());
  terrax::inverse(Arithmetic::precise, points, out, 8);
  for (std::size_t k = 0; k < points.size(); ++k) {
    ASSERT_TRUE(same(out[k], terrax::inverse(Arithmetic::precise, points[k])))
        << k << ": " << points[k].x << " " << points[k].y;
  }
  const std::span<const Sheet> all(points);
  for (std::size_t first = 0; first < 40; ++first) {
    for (std::size_t count = 0; count <= 9; ++count) {
      std::vector<terrax::InverseResult> part(count);
      terrax::inverse(Arithmetic::precise, all.subspan(first, count), part, 1);
      for (std::size_t k = 0; k < count; ++k) ASSERT_TRUE(same(part[k], out[first + k]));
    }
  }
  std::vector<terrax::InverseResult> mixed(std::size(odd));
  terrax::inverse(Arithmetic::precise, odd, mixed, 1);
  for (std::size_t k = 0; k < std::size(odd); ++k) {
    ASSERT_TRUE(same(mixed[k], terrax::inverse(Arithmetic::precise, odd[k]))) << k;
  }
}

TEST(Arrays, SpansOfDifferentSizesAreRefused) {
  const std::vector<Sheet> in(3);
  std::vector<terrax::InverseResult> out(2);
  EXPECT_THROW(terrax::inverse(Arithmetic::precise, in, out), std::invalid_argument);
  std::vector<terrax::ForwardResult> none;
  EXPECT_NO_THROW(terrax::forward(Arithmetic::x87, std::vector<Geographic>{}, none, 8));
}

TEST(Names, EveryArithmeticByItsName) {
  for (const Arithmetic a : All) EXPECT_EQ(terrax::arithmetic_named(terrax::name(a)), a);
  EXPECT_FALSE(terrax::arithmetic_named("X87").has_value());
  EXPECT_EQ(terrax::describe(Status::outside_map), "outside the map");
}

}  // namespace
