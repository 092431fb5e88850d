// The text formats the converter writes: where the terminators go, the CSV statuses, the numbers.
#include "format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tx::cli {
namespace {

Batch onefeature(Path path) {
  Batch b;
  Feature& f = b.features.emplace_back();
  f.segment = 3;
  f.parts.emplace_back().rings.push_back(std::move(path));
  return b;
}

TEST(NumberText, ShortestExactOrFixedDecimals) {
  std::string s;
  NumberText shortest(std::nullopt);
  for (double v : {0.1, 1.0 / 3, -0.0, 1e-300, 123456789.125}) {
    s.clear();
    shortest.append(s, v);
    EXPECT_EQ(std::stod(s), v) << s;
  }
  s.clear();
  shortest.append(s, 0.1);
  EXPECT_EQ(s, "0.1");
  s.clear();
  NumberText(2).append(s, -0.004);
  EXPECT_EQ(s, "-0.00");
}

TEST(FormatXY, ATerminatorWhereEachFailedPointStoodAndAtEachCut) {
  Path p = {{1, 2, 1},
            {0, 0, 2, Mark::failed, Why::not_a_number},
            {0, 0, 3, Mark::failed, Why::one_number},
            {3, 4, 4},
            {5, 6, 0, Mark::cut},
            {7, 6, 0, Mark::cut, Why::none, true},
            {8, 9, 5}};
  std::string out;
  formatxy(onefeature(p), NumberText(std::nullopt), out);
  EXPECT_EQ(out, "1 2\n-9999\n-9999\n3 4\n5 6\n-9999\n7 6\n8 9\n-9999\n");

  // The first point failed: its terminator stands first.
  out.clear();
  formatxy(onefeature({{0, 0, 1, Mark::failed}, {1, 1, 2}}), NumberText(std::nullopt), out);
  EXPECT_EQ(out, "-9999\n1 1\n-9999\n");
}

TEST(FormatCsv, EveryPointARowWithItsStatus) {
  Path p = {{1.5, 2, 7},
            {0, 0, 8, Mark::failed, Why::outside_map},
            {3, 4, 9, Mark::suspect, Why::no_solution},
            {5, 6, 0, Mark::added}};
  std::string out = csvheader(true);
  formatcsv(onefeature(p), NumberText(std::nullopt), out);
  EXPECT_EQ(out,
            "segment,point,line,x,y,status\n"
            "3,1,7,1.5,2,ok\n"
            "3,2,8,,,outside_map\n"
            "3,3,9,3,4,no_solution\n"
            "3,4,,5,6,added\n");
}

TEST(FormatGeoJson, OneFeatureASegmentAMultiLineStringWhereCut) {
  Path p = {{170, 10, 1},
            {180, 15, 0, Mark::cut},
            {-180, 15, 0, Mark::cut, Why::none, true},
            {-170, 20, 2}};
  Batch b = onefeature(p);
  std::string out;
  formatgeojson(b, {}, NumberText(std::nullopt), out);
  EXPECT_EQ(out,
            ",\n{\"type\":\"Feature\",\"properties\":{\"segment\":3,\"first_line\":1,"
            "\"last_line\":2},\"geometry\":{\"type\":\"MultiLineString\",\"coordinates\":"
            "[[[170,10],[180,15]],[[-180,15],[-170,20]]]}}");
}

TEST(FormatGeoJson, AttributesAndRingsWoundAsRfc7946Asks) {
  Batch b;
  Feature& f = b.features.emplace_back();
  f.shape = Shape::polygon;
  f.segment = 1;
  f.fid = 7;
  // Clockwise outer ring: written counterclockwise.
  f.parts.emplace_back().rings.push_back({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
  b.rows.push_back({Value(std::string("Fiji \"Viti\"")), Value(12.5), Value()});
  std::string out;
  formatgeojson(b, {{"name"}, {"area", FieldType::real}, {"note"}}, NumberText(std::nullopt), out);
  EXPECT_EQ(out,
            ",\n{\"type\":\"Feature\",\"id\":7,\"properties\":{\"segment\":1,\"name\":\"Fiji "
            "\\\"Viti\\\"\",\"area\":12.5,\"note\":null},\"geometry\":{\"type\":\"Polygon\","
            "\"coordinates\":[[[0,0],[1,1],[0,1],[0,0]]]}}");
}

}  // namespace
}  // namespace tx::cli
