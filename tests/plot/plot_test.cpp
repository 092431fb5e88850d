// terrax plot: the picture rendered by librsvg's rsvg-convert and checked pixel by pixel where
// the geometry is known from the forward series; the page's size; the example data inside the
// outline; the failed points; the command line's errors; the control points and a tablet's lines
// placed by a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <terrax/projection.hpp>
#include <vector>

#include "picture.hpp"
#include "raster.hpp"
#include "support/process.hpp"
#include "svg.hpp"
#include "terrax/tablet.hpp"

namespace {

using tx::plot::Point;
using tx::support::ChildEnd;
using tx::support::readfile;
using tx::support::Scratch;
using tx::support::writefile;

const std::string Source = TERRAX_SOURCE_DIR;

ChildEnd terrax(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = {"plot"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<std::string> e = tx::support::environment({"SOURCE_DATE_EPOCH"});
  e.insert(e.end(), env.begin(), env.end());
  return tx::support::runprogram(TERRAX_CLI, all, e);
}

Point sheet(double lon, double lat) {
  const auto p = terrax::forward(terrax::Arithmetic::precise, {lon, lat}).sheet;
  return {p.x, p.y};
}

// The page of an SVG of the plot: its size in millimetres and its view box in sheet millimetres
// (x east, y down).
struct Page {
  double widthmm, heightmm;
  double left, top, width, height;
};

Page pageof(const std::string& svg) {
  std::smatch m;
  const std::regex root(
      R"re(<svg [^>]*width="([0-9.]+)mm" height="([0-9.]+)mm" viewBox="(\S+) (\S+) (\S+) (\S+)")re");
  EXPECT_TRUE(std::regex_search(svg, m, root)) << svg.substr(0, 300);
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
          std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
}

// The square of `size` mm around the sheet point p, rendered by rsvg-convert at 50 pixels a
// millimetre.
tx::plot::Image window(const std::string& svgfile, const Page& page, Point p, double size = 4) {
  const std::string png = svgfile + ".window.png";
  const double left = p.x - page.left - size / 2, top = -p.y - page.top - size / 2;
  const std::string command = std::string(RSVG_CONVERT) + " -d 1270 -p 1270 -b white" +
                              " --page-width " + std::to_string(size) + "mm --page-height " +
                              std::to_string(size) + "mm --left=" + std::to_string(-left) +
                              "mm --top=" + std::to_string(-top) + "mm " +
                              tx::support::quote(svgfile) + " -o " + tx::support::quote(png);
  EXPECT_EQ(tx::support::runshell(command).exitcode, 0) << command;
  return tx::plot::decodepng(readfile(png));
}

struct Rgb {
  int r, g, b;
};

Rgb at(const tx::plot::Image& img, int x, int y) {
  const auto* px = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
  return {px[0], px[1], px[2]};
}

Rgb centre(const tx::plot::Image& img) { return at(img, img.width / 2, img.height / 2); }

bool near(Rgb a, Rgb b, int tolerance = 16) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::ostream& operator<<(std::ostream& os, Rgb c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

constexpr Rgb White{255, 255, 255};
constexpr Rgb Outline{0x1b, 0x1b, 0x1b};
constexpr Rgb Graticule{0x8f, 0xa3, 0xb5};
constexpr Rgb Axis{0x3d, 0x55, 0x6b};
constexpr Rgb Red{0xe0, 0x00, 0x00};
constexpr Rgb FirstFile{0x0b, 0x5c, 0xad};

// The polylines of a path's data ("M x y l dx dy ... m dx dy l ..."), in sheet millimetres.
std::vector<std::vector<Point>> polylines(const std::string& d) {
  std::vector<std::vector<Point>> lines;
  double x = 0, y = 0;
  char command = 0;
  std::vector<double> numbers;
  std::size_t i = 0;
  auto flush = [&] {
    for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) {
      const bool absolute = command == 'M' && k == 0;
      x = absolute ? numbers[k] : x + numbers[k];
      y = absolute ? numbers[k + 1] : y + numbers[k + 1];
      if ((command == 'M' || command == 'm') && k == 0) lines.emplace_back();
      lines.back().push_back({x, -y});
    }
    numbers.clear();
  };
  while (i < d.size()) {
    const char c = d[i];
    if (c == 'M' || c == 'm' || c == 'l') {
      flush();
      command = c;
      ++i;
    } else if (c == ' ') {
      ++i;
    } else {
      std::size_t used = 0;
      numbers.push_back(std::stod(d.substr(i, 32), &used));
      i += used;
    }
  }
  flush();
  return lines;
}

// The data of the first path whose attributes contain `attributes`.
std::string pathdata(const std::string& svg, const std::string& attributes) {
  const auto at = svg.find("<path " + attributes);
  if (at == std::string::npos) return {};
  const auto d = svg.find(" d=\"", at) + 4;
  return svg.substr(d, svg.find('"', d) - d);
}

// Whether p lies inside the closed ring (even-odd rule).
bool inside(const std::vector<Point>& ring, Point p) {
  bool in = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Point a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The outline sampled from the forward series every 0.05 degree, independently of the plot.
std::vector<Point> referenceoutline() {
  std::vector<Point> ring;
  for (double lat = -90; lat < 90; lat += 0.05) ring.push_back(sheet(-140, lat));
  for (double lon = -140; lon < 220; lon += 0.05) ring.push_back(sheet(lon, 90));
  for (double lat = 90; lat > -90; lat -= 0.05) ring.push_back(sheet(220, lat));
  for (double lon = 220; lon > -140; lon -= 0.05) ring.push_back(sheet(lon, -90));
  return ring;
}

// A line in sheet millimetres well inside the map, and a point above the north pole line (at
// x = 0 the pole line is at y = 208 mm, the page ends at the corners' 254.5 mm and its margin).
constexpr const char* SheetFixture =
    "-50 -100\n"
    "-20 -100\n"
    "-9999\n"
    "0 240\n"
    "-9999\n";

TEST(PlotPicture, PixelsWhereTheGeometryIsKnown) {
  Scratch dir;
  writefile(dir / "line.xy", SheetFixture);
  const std::string svgfile = (dir / "sheet.svg").string();
  const ChildEnd end = terrax({(dir / "line.xy").string(), "-o", svgfile});
  EXPECT_EQ(end.exitcode, 1) << end.err;  // the point above the pole line failed
  const Page page = pageof(readfile(svgfile));

  struct Case {
    const char* what;
    Point where;
    Rgb expected;
  };
  const Point pole = sheet(105, 90), inner = sheet(105, 89);
  const double n = std::hypot(pole.x - inner.x, pole.y - inner.y);
  const Case cases[] = {
      {"central meridian on the Equator at the sheet origin", {0, 0}, Axis},
      {"central meridian at 45 N", sheet(40, 45), Axis},
      {"Equator at 130 E", sheet(130, 0), Axis},
      {"graticule crossing 100 E 30 N", sheet(100, 30), Graticule},
      {"graticule crossing 170 W 60 S", sheet(-170, -60), Graticule},
      {"between graticule lines, 105 E 35 N", sheet(105, 35), White},
      {"north pole line at 105 E", pole, Outline},
      {"south pole line at 25 W", sheet(-25, -90), Outline},
      {"west edge at 10 N", sheet(-140, 10), Outline},
      {"east edge at 75 S", sheet(220, -75), Outline},
      {"2 mm inside the pole line",
       {pole.x - 2 * (pole.x - inner.x) / n, pole.y - 2 * (pole.y - inner.y) / n},
       White},
      {"the failed point above the pole line", {0, 240}, Red},
      {"the file's line", {-35, -100}, FirstFile},
  };
  for (const Case& c : cases) {
    const Rgb got = centre(window(svgfile, page, c.where));
    EXPECT_TRUE(near(got, c.expected)) << c.what << " at (" << c.where.x << ", " << c.where.y
                                       << "): " << got << ", expected " << c.expected;
  }
}

TEST(PlotPicture, PageIsTheMapsExtentAndTheMargins) {
  Scratch dir;
  writefile(dir / "line.xy", SheetFixture);
  for (const std::size_t files : {1, 3}) {
    std::vector<std::string> args(files, (dir / "line.xy").string());
    args.insert(args.end(), {"-o", (dir / "sheet.svg").string()});
    EXPECT_EQ(terrax(args).exitcode, 1);
    const Page page = pageof(readfile(dir / "sheet.svg"));
    // The extent: x is largest on the Equator at the edges, y at the poles' ends.
    const double xmax = sheet(220, 0).x, ymax = sheet(220, 90).y;
    EXPECT_NEAR(xmax, -sheet(-140, 0).x, 1e-9);
    EXPECT_NEAR(ymax, -sheet(-140, -90).y, 1e-9);
    const double width = 2 * xmax + 2 * tx::plot::SideMargin;
    const double height =
        2 * ymax + tx::plot::TopMargin + tx::plot::BottomMargin + tx::plot::bandheight(files);
    EXPECT_NEAR(page.widthmm, width, 1e-3) << files;
    EXPECT_NEAR(page.heightmm, height, 1e-3) << files;
    // One user unit is one millimetre, and the sheet's origin is where the margins put it.
    EXPECT_NEAR(page.width, page.widthmm, 1e-9);
    EXPECT_NEAR(page.height, page.heightmm, 1e-9);
    EXPECT_NEAR(page.left, -xmax - tx::plot::SideMargin, 1e-3);
    EXPECT_NEAR(page.top, -ymax - tx::plot::TopMargin, 1e-3);
  }
}

TEST(PlotPicture, ExampleCoastlinesLieWithinTheOutline) {
  Scratch dir;
  const std::string svgfile = (dir / "land.svg").string();
  const ChildEnd end = terrax({"--lonlat", Source + "/data/land110m.lonlat", "-o", svgfile});
  ASSERT_EQ(end.exitcode, 0) << end.err;
  const std::string svg = readfile(svgfile);
  const auto lines = polylines(pathdata(svg, "fill=\"none\" stroke=\"#0b5cad\""));
  const std::vector<Point> ring = referenceoutline();
  std::size_t points = 0;
  double longest = 0;
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      // 0.01 mm of rounding in the picture: a point on the edge may lie that far outside.
      const Point p = line[i];
      const Point in{p.x * (1 - 1e-4 / std::max(1.0, std::abs(p.x))), p.y * (1 - 1e-4)};
      EXPECT_TRUE(inside(ring, p) || inside(ring, in)) << p.x << ", " << p.y;
      if (i > 0) longest = std::max(longest, std::hypot(p.x - line[i - 1].x, p.y - line[i - 1].y));
    }
    points += line.size();
  }
  EXPECT_GT(lines.size(), 126u);  // the coast lines, cut where they cross the edge
  EXPECT_GT(points, 5000u);
  // No piece of a line jumps across the sheet at the edge.
  EXPECT_LT(longest, 30.0);
  EXPECT_NE(svg.find("5123 points"), std::string::npos);
}

// The same line as X/Y degrees and as a GIS source: 150 W is 210 E on the map, so the line leaves
// at 220 E and comes back at 140 W, the crossing at the mean latitude.
TEST(PlotPicture, LineCrossingTheEdgeIsCutThere) {
  Scratch dir;
  writefile(dir / "cross.lonlat", "-150 10\n-130 20\n-9999\n");
  writefile(dir / "cross.geojson",
            R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
                "geometry": {"type": "LineString", "coordinates": [[-150, 10], [-130, 20]]}},
               {"type": "Feature", "properties": {},
                "geometry": {"type": "Point", "coordinates": [100, 30]}}]})");
  for (const std::vector<std::string>& input :
       {std::vector<std::string>{"--lonlat", (dir / "cross.lonlat").string()},
        std::vector<std::string>{(dir / "cross.geojson").string()}}) {
    std::vector<std::string> args = input;
    args.insert(args.end(), {"-o", (dir / "cross.svg").string()});
    const ChildEnd end = terrax(args);
    ASSERT_EQ(end.exitcode, 0) << end.err;
    const std::string svg = readfile(dir / "cross.svg");
    const auto lines = polylines(pathdata(svg, "fill=\"none\" stroke=\"#0b5cad\""));
    ASSERT_EQ(lines.size(), 2u) << input.back();
    // The GIS source's point feature is a dot of the file's colour at its place.
    const auto dots =
        polylines(pathdata(svg, "fill=\"none\" stroke=\"#0b5cad\" stroke-width=\"0.9\""));
    if (input.size() == 1) {
      ASSERT_EQ(dots.size(), 1u);
      EXPECT_NEAR(dots[0][0].x, sheet(100, 30).x, 0.006);
      EXPECT_NEAR(dots[0][0].y, sheet(100, 30).y, 0.006);
    }
    const Point east = sheet(220, 15), west = sheet(-140, 15);
    EXPECT_NEAR(lines[0].front().x, sheet(210, 10).x, 0.006);
    EXPECT_NEAR(lines[0].back().x, east.x, 0.006);
    EXPECT_NEAR(lines[0].back().y, east.y, 0.006);
    EXPECT_NEAR(lines[1].front().x, west.x, 0.006);
    EXPECT_NEAR(lines[1].front().y, west.y, 0.006);
    EXPECT_NEAR(lines[1].back().y, sheet(-130, 20).y, 0.006);
  }
}

// An edge straight in longitude and latitude is a curve on the sheet: the picture follows it
// (densified by a degree) unless told not to, and then draws the chord.
TEST(PlotPicture, GeographicEdgesFollowTheirCurve) {
  Scratch dir;
  writefile(dir / "parallel.lonlat", "-100 60\n0 60\n-9999\n");
  const Point middle = sheet(-50, 60);
  struct Case {
    std::vector<std::string> options;
    std::size_t points;
    bool onthecurve;
  };
  const Case cases[] = {{{}, 101, true}, {{"--densify", "0"}, 2, false}};
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--lonlat", (dir / "parallel.lonlat").string(), "-o",
                             (dir / "parallel.svg").string()});
    const ChildEnd end = terrax(args);
    ASSERT_EQ(end.exitcode, 0) << end.err;
    const std::string svg = readfile(dir / "parallel.svg");
    const auto lines = polylines(pathdata(svg, "fill=\"none\" stroke=\"#0b5cad\""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), c.points);
    double nearest = 1e9;
    for (const Point& p : lines[0])
      nearest = std::min(nearest, std::hypot(p.x - middle.x, p.y - middle.y));
    EXPECT_EQ(nearest < 0.01, c.onthecurve) << nearest;
    // The legend counts the points of the file, not those added.
    EXPECT_NE(svg.find("2 points in 1 line"), std::string::npos);
  }
}

TEST(PlotPicture, FailedPointsAreReportedMarkedAndCounted) {
  Scratch dir;
  writefile(dir / "bad.xy",
            "1 1\n"
            "2 2\n"
            "abc\n"  // not a point: no place
            "3 3\n"
            "0 240\n"  // off the map: marked at its place
            "4 4\n"
            "nan 5\n"  // not a number: no place
            "-9999\n");
  const std::string input = (dir / "bad.xy").string();
  const ChildEnd end = terrax({input, "-o", (dir / "bad.svg").string()});
  EXPECT_EQ(end.exitcode, 1);
  EXPECT_NE(end.err.find(input + ":3: "), std::string::npos) << end.err;
  EXPECT_NE(end.err.find(input + ":5: (0, 240): outside the map"), std::string::npos) << end.err;
  EXPECT_NE(end.err.find(input + ":7: "), std::string::npos) << end.err;
  EXPECT_NE(end.err.find("3 points failed (1 marked in red, 2 without a place)"), std::string::npos)
      << end.err;
  const std::string svg = readfile(dir / "bad.svg");
  // The line is split at each failed point; the one marked is a dot at its place.
  const auto lines = polylines(pathdata(svg, "fill=\"none\" stroke=\"#0b5cad\""));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 2u);
  const auto marks = polylines(pathdata(svg, "fill=\"none\" stroke=\"#e00000\""));
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_NEAR(marks[0][0].x, 0, 1e-9);
  EXPECT_NEAR(marks[0][0].y, 240, 1e-9);
  EXPECT_NE(svg.find("4 points in 3 lines \u00b7 3 failed: 1 marked, 2 without a place"),
            std::string::npos);
}

TEST(PlotPicture, PngAtTheChosenResolution) {
  Scratch dir;
  writefile(dir / "line.xy", SheetFixture);
  const std::string png = (dir / "sheet.png").string();
  ASSERT_EQ(terrax({(dir / "line.xy").string(), "--dpi", "40", "-o", png}).exitcode, 1);
  ASSERT_EQ(terrax({(dir / "line.xy").string(), "-o", (dir / "sheet.svg").string()}).exitcode, 1);
  const Page page = pageof(readfile(dir / "sheet.svg"));
  const tx::plot::Image img = tx::plot::decodepng(readfile(png));
  EXPECT_EQ(img.width, static_cast<int>(std::ceil(page.widthmm / 25.4 * 40)));
  EXPECT_EQ(img.height, static_cast<int>(std::ceil(page.heightmm / 25.4 * 40)));
  // The failed point, 1.2 mm across, is 2 pixels of red at 40 dpi.
  const int x = static_cast<int>((0 - page.left) / 25.4 * 40);
  const int y = static_cast<int>((-240 - page.top) / 25.4 * 40);
  EXPECT_TRUE(near(at(img, x, y), Red, 60)) << at(img, x, y);
}

TEST(PlotCommandLine, ErrorsEndWithAMessageAndLeaveNoPicture) {
  Scratch dir;
  writefile(dir / "line.xy", "1 1\n2 2\n-9999\n");
  const std::string in = (dir / "line.xy").string();
  const std::string svg = (dir / "out.svg").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
    bool written;
  };
  const Case cases[] = {
      {{in}, 2, "needs a name", false},
      {{in, "-o", (dir / "out.pdf").string()}, 2, "not .svg or .png", false},
      {{in, "--graticule", "-5", "-o", svg}, 2, "--graticule '-5'", false},
      {{in, "--dpi", "0", "-o", svg}, 2, "--dpi '0'", false},
      {{in, "-o", in}, 2, "is an input of this run", false},
      {{in, "-o", (dir / "none" / "out.svg").string()}, 2, "No such file or directory", false},
      {{in, "--fit", (dir / "missing.fit").string(), "-o", svg}, 2, "missing.fit: No such", false},
      {{"--control", in, "-o", svg}, 2, "0 control points; the affine fit needs at least 3", false},
      {{in, "--magnify", "0.5", "-o", svg}, 2, "--magnify '0.5'", false},
      {{in, (dir / "missing.xy").string(), "-o", svg}, 1, "missing.xy: No such file", true},
      {{in, "-f", "png", "-o", svg}, 0, "", true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(svg);
    const ChildEnd end = terrax(c.args);
    EXPECT_EQ(end.exitcode, c.status) << c.args.back() << ": " << end.err;
    EXPECT_NE(end.err.find(c.message), std::string::npos) << end.err;
    EXPECT_EQ(std::filesystem::exists(svg), c.written) << end.err;
  }
  // Nothing is left beside the outputs but the input and the picture.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(readfile(in), "1 1\n2 2\n-9999\n");
}

TEST(PlotPicture, DateFromSourceDateEpoch) {
  Scratch dir;
  writefile(dir / "line.xy", "1 1\n2 2\n-9999\n");
  const std::string svg = (dir / "a.svg").string();
  ASSERT_EQ(
      terrax({(dir / "line.xy").string(), "-o", svg}, {"SOURCE_DATE_EPOCH=1700000000"}).exitcode,
      0);
  EXPECT_NE(readfile(svg).find("Drawn 2023-11-14"), std::string::npos);
}

// Path data: relative coordinates at 0.01 mm decode to the rounded points; a point that rounds
// onto the last one is left out; y is turned into SVG's downward axis.
TEST(PlotSvg, PathDataIsRelativeAndRounded) {
  tx::plot::PathData d;
  d.moveto({1.004, -2.0});
  d.lineto({1.006, -2.0});
  d.lineto({1.006, -2.001});  // rounds onto the last point
  d.lineto({-0.5, 3.25});
  d.moveto({100, 100});
  d.lineto({100.1, 99.9});
  d.dot({-7, 0.05});
  EXPECT_EQ(d.text(), "M1 2l.01 0 -1.51-5.25m100.5-96.75l.1 .1m-107.1 99.85l0 0");
  const auto lines = polylines(d.text());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 3u);
  EXPECT_NEAR(lines[0][2].x, -0.5, 1e-9);
  EXPECT_NEAR(lines[0][2].y, 3.25, 1e-9);
  EXPECT_NEAR(lines[1][1].x, 100.1, 1e-9);
  EXPECT_NEAR(lines[2][0].x, -7, 1e-9);
  EXPECT_NEAR(lines[2][0].y, 0.05, 1e-9);
}

// --control: every control point marked at its place, its residual an arrow magnified as the
// legend says, the misread one in red and named on standard error; --fit: tablet X/Y placed on
// the sheet, its points where their longitudes and latitudes belong.
TEST(PlotControl, ResidualArrowsAndTheTabletPlaced) {
  using tx::cli::test::Truth;
  const Truth truth{1.3, 0.003, 0.0015, 0.05, 212, 148, false, 1, 0, 0.02};
  const auto points = tx::cli::test::tablet(truth, 2, 17);  // point 17 misread by 4 mm
  Scratch dir;
  writefile(dir / "c.txt", tx::cli::test::controltext(points));
  const std::string control = (dir / "c.txt").string();
  // The placement from the same points read right.
  writefile(dir / "good.txt", tx::cli::test::controltext(tx::cli::test::tablet(truth, 2)));
  ASSERT_EQ(tx::support::runprogram(
                TERRAX_CLI, {"fit", (dir / "good.txt").string(), "-o", (dir / "c.fit").string()},
                tx::support::environment())
                .exitcode,
            0);
  // The tablet's points of a short line along 25 degrees north, between two graticule lines.
  std::string xy;
  for (double lon = 61; lon <= 69; lon += 1) {
    const tx::cli::TabletXY t = truth.place({sheet(lon, 25).x, sheet(lon, 25).y});
    xy += std::to_string(t.u) + " " + std::to_string(t.v) + "\n";
  }
  writefile(dir / "tablet.xy", xy + "-9999\n");

  const std::string svgfile = (dir / "c.svg").string();
  const ChildEnd end = terrax({"--fit", (dir / "c.fit").string(), "--control", control, "--magnify",
                               "3", (dir / "tablet.xy").string(), "-o", svgfile});
  EXPECT_EQ(end.exitcode, 0) << end.err;
  EXPECT_EQ(end.err.rfind(control + ":19: suspect control point (residual 4.", 0), 0u) << end.err;
  const std::string svg = readfile(svgfile);
  EXPECT_NE(svg.find("c.txt: 40 control points, residuals \u00d73 (10 mm of arrow: 3.3333 mm), "
                     "1 suspect in red"),
            std::string::npos);

  // The suspect's arrow: from its sheet position to three times its residual beyond, as the fit
  // finds it.
  std::vector<long> off;
  const auto sheets = tx::cli::sheetpositions(points, off);
  const auto fit = tx::cli::fitplacement(points, sheets, tx::cli::Model::affine, {}).fit;
  ASSERT_TRUE(fit.has_value());
  const tx::cli::Residual& r = fit->residuals[17];
  const Point from{sheets[17].x, sheets[17].y};
  const Point tip{from.x + 3 * r.dx, from.y + 3 * r.dy};
  const auto arrows =
      polylines(pathdata(svg, "fill=\"none\" stroke=\"#e00000\" stroke-width=\"0.35\""));
  ASSERT_EQ(arrows.size(), 2u);  // the shaft and the head
  ASSERT_EQ(arrows[0].size(), 2u);
  EXPECT_NEAR(arrows[0][0].x, from.x, 0.01);
  EXPECT_NEAR(arrows[0][0].y, from.y, 0.01);
  EXPECT_NEAR(arrows[0][1].x, tip.x, 0.01);
  EXPECT_NEAR(arrows[0][1].y, tip.y, 0.01);
  const Page page = pageof(svg);
  const Point middle{(from.x + tip.x) / 2, (from.y + tip.y) / 2};
  EXPECT_TRUE(near(centre(window(svgfile, page, middle, 1)), Red));
  // Another control point: its mark (a cross) at its place, in the marks' colour.
  EXPECT_TRUE(near(centre(window(svgfile, page, {sheets[3].x, sheets[3].y}, 1)),
                   Rgb{0x6a, 0x1b, 0x9a}, 40));

  // The tablet's line on the sheet: within 3 times the noise of the true positions.
  const auto lines = polylines(pathdata(svg, "fill=\"none\" stroke=\"#0b5cad\""));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    const Point want = sheet(61 + static_cast<double>(i), 25);
    EXPECT_LT(std::hypot(lines[0][i].x - want.x, lines[0][i].y - want.y), 3 * truth.noise + 0.01)
        << i;
  }
  EXPECT_TRUE(near(centre(window(svgfile, page, sheet(65, 25), 1)), FirstFile, 40));
}

}  // namespace
