// Cutting lines and polygons at a frame's edge, carrying longitudes, densifying.
#include "geometry.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <vector>

namespace tx::cli {
namespace {

Path line(std::initializer_list<std::pair<double, double>> points) {
  Path p;
  long n = 0;
  for (const auto& [a, b] : points) p.push_back({a, b, ++n});
  return p;
}

struct Expected {
  std::vector<std::vector<std::pair<double, double>>> pieces;
};

void expectpieces(const Path& cut, const Expected& want) {
  const std::vector<Path> got = pieces(cut);
  ASSERT_EQ(got.size(), want.pieces.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want.pieces[i].size()) << "piece " << i;
    for (std::size_t k = 0; k < got[i].size(); ++k) {
      EXPECT_DOUBLE_EQ(got[i][k].a, want.pieces[i][k].first) << "piece " << i << " vertex " << k;
      EXPECT_DOUBLE_EQ(got[i][k].b, want.pieces[i][k].second) << "piece " << i << " vertex " << k;
    }
  }
}

TEST(Carry, IntoTheFrameWithTheEastEdgeKept) {
  struct Case {
    double lon, map, gis;
  } cases[] = {
      {40, 40, 40},      {400, 40, 40},     {220, 220, -140},   {-140, -140, -140},
      {180, 180, 180},   {-180, 180, -180}, {-500, -140, -140}, {221, -139, -139},
      {-141, 219, -141}, {580, -140, -140},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carry(c.lon, MapFrame), c.map) << c.lon;
    EXPECT_EQ(carry(c.lon, GisFrame), c.gis) << c.lon;
  }
}

TEST(CutLine, AtTheAntimeridianTheShortWayRound) {
  // 170 E to 170 W crosses 180 halfway; the latitude at the crossing is interpolated linearly.
  expectpieces(cutline(line({{170, 10}, {-170, 20}}), GisFrame),
               {{{{170, 10}, {180, 15}}, {{-180, 15}, {-170, 20}}}});
  // Westward, and back again: three pieces.
  expectpieces(cutline(line({{-175, 0}, {175, 4}, {-178, 8}}), GisFrame),
               {{{{-175, 0}, {-180, 2}},
                 {{180, 2}, {175, 4}, {180, 4 + 4 * 5.0 / 7}},
                 {{-180, 4 + 4 * 5.0 / 7}, {-178, 8}}}});
}

TEST(CutLine, AtTheMapEdgeOf140West) {
  // From 130 W westwards across 140 W, which is 220 E on the other side of the sheet.
  expectpieces(cutline(line({{-130, 50}, {-150, 60}}), MapFrame),
               {{{{-130, 50}, {-140, 55}}, {{220, 55}, {210, 60}}}});
  // A line across 180 is no cut on the map: it is carried to 180..220 whole.
  expectpieces(cutline(line({{170, 0}, {-170, 0}, {-150, 0}}), MapFrame),
               {{{{170, 0}, {190, 0}, {210, 0}}}});
}

TEST(CutLine, AVertexOnTheEdgeEndsOnePieceAndStartsTheNext) {
  expectpieces(cutline(line({{210, 0}, {220, 1}, {-130, 2}}), MapFrame),
               {{{{210, 0}, {220, 1}}, {{-140, 1}, {-130, 2}}}});
  // A line that starts on the edge and leaves it eastwards starts on the west side, uncut.
  expectpieces(cutline(line({{220, 1}, {-130, 2}}), MapFrame), {{{{-140, 1}, {-130, 2}}}});
}

TEST(CutLine, AFailedVertexSplitsTheLineAndTheNextOneIsCarriedAfresh) {
  Path p = line({{10, 0}, {999, 999}, {400, 1}, {401, 2}});
  p[1].mark = Mark::failed;
  const Path cut = cutline(p, MapFrame);
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_EQ(cut[1].mark, Mark::failed);
  expectpieces(cut, {{{{10, 0}}, {{40, 1}, {41, 2}}}});
}

TEST(CutLine, IntoABufferInUseAsIntoANewOne) {
  // The lines of the tests above, cut one after the other into one buffer, which starts out
  // holding a long line: what it held before must not reach the next cut (a piece's start looks
  // back at the vertices before it).
  Path failed = line({{10, 0}, {999, 999}, {400, 1}, {401, 2}});
  failed[1].mark = Mark::failed;
  const Path lines[] = {
      line({{210, 0}, {220, 1}, {-130, 2}}),  line({{220, 1}, {-130, 2}}),
      line({{-130, 50}, {-150, 60}}),         failed,
      line({{170, 0}, {-170, 0}, {-150, 0}}), line({{-175, 0}, {175, 4}, {-178, 8}}),
  };
  Path buffer = line({{0, 0}, {100, 10}, {200, 20}, {219, 30}, {220, 40}, {221, 50}, {5, 5}});
  for (const Frame frame : {MapFrame, GisFrame})
    for (const Path& l : lines) {
      const Path fresh = cutline(l, frame);
      cutline(l, frame, buffer);
      ASSERT_EQ(buffer.size(), fresh.size());
      for (std::size_t k = 0; k < fresh.size(); ++k) {
        EXPECT_EQ(buffer[k].a, fresh[k].a) << k;
        EXPECT_EQ(buffer[k].b, fresh[k].b) << k;
        EXPECT_EQ(buffer[k].line, fresh[k].line) << k;
        EXPECT_EQ(buffer[k].mark, fresh[k].mark) << k;
        EXPECT_EQ(buffer[k].start, fresh[k].start) << k;
      }
    }
}

TEST(Densify, EvenlySpacedPointsOnLongEdgesOnly) {
  Path p = line({{0, 0}, {10, 0}, {10.5, 1}});
  densify(p, 3);
  // ceil(10 / 3) = 4 pieces: 3 added points on the first edge, none on the short one.
  ASSERT_EQ(p.size(), 6u);
  const double want[] = {0, 2.5, 5, 7.5, 10, 10.5};
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_DOUBLE_EQ(p[i].a, want[i]);
  EXPECT_EQ(p[1].mark, Mark::added);
  EXPECT_EQ(p[1].line, 0);
  EXPECT_EQ(p[4].line, 2);
}

TEST(Densify, NotAcrossACutOrAFailedPoint) {
  Path p = cutline(line({{-130, 0}, {-150, 0}}), MapFrame);
  densify(p, 1);
  const auto parts = pieces(p);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].size(), 11u);  // -130 to -140 in steps of 1
  EXPECT_EQ(parts[1].size(), 11u);  // 220 to 210
}

double area(const Path& ring) {
  double s = 0;
  for (std::size_t i = 1; i < ring.size(); ++i)
    s += ring[i - 1].a * ring[i].b - ring[i].a * ring[i - 1].b;
  return std::fabs(s) / 2;
}

TEST(CutPolygon, AcrossTheMapEdgeIntoTwoPolygons) {
  // The cut is GEOS's, in the GDAL module of the build.
  ::setenv("TERRAX_GDAL_MODULE", TERRAX_GDAL_MODULE, 1);
  Part square;
  square.rings.push_back(line({{-150, 0}, {-130, 0}, {-130, 10}, {-150, 10}, {-150, 0}}));
  std::vector<Part> out;
  ASSERT_TRUE(cutpolygon(square, MapFrame, out));
  ASSERT_EQ(out.size(), 2u);
  double total = 0;
  for (const Part& p : out) {
    ASSERT_EQ(p.rings.size(), 1u);
    total += area(p.rings[0]);
    for (const Vertex& v : p.rings[0]) {
      EXPECT_GE(v.a, -140);
      EXPECT_LE(v.a, 220);
    }
  }
  EXPECT_DOUBLE_EQ(total, 200);
}

TEST(CutPolygon, InsideTheFrameCarriedWholeWithItsHoles) {
  Part p;
  p.rings.push_back(line({{-170, 0}, {-160, 0}, {-160, 10}, {-170, 10}, {-170, 0}}));
  p.rings.push_back(line({{-168, 2}, {-168, 4}, {-166, 4}, {-168, 2}}));
  std::vector<Part> out;
  ASSERT_TRUE(cutpolygon(p, MapFrame, out));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].rings.size(), 2u);
  EXPECT_EQ(out[0].rings[0][0].a, 190);
  EXPECT_EQ(out[0].rings[1][0].a, 192);
  EXPECT_EQ(out[0].rings[0][0].line, 1);  // carried, not rebuilt
}

}  // namespace
}  // namespace tx::cli
