// terrax fit as a user runs it: the report and the suspect point of a synthetic tablet, the FIT
// file, the errors with their messages and exit statuses, and the FIT applied by inverse and
// forward.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "placement.hpp"
#include "tests/support/process.hpp"
#include "tests/terrax/tablet.hpp"

namespace tx::cli {
namespace {

using support::ChildEnd;
using support::readfile;
using support::Scratch;
using support::writefile;
using test::sheetof;
using test::Truth;
namespace fs = std::filesystem;

ChildEnd terrax(const std::vector<std::string>& args, const fs::path& cwd) {
  return support::runprogram(TERRAX_CLI, args, support::environment(), cwd);
}

// The sheet turned by 1.3 degrees, shrunk by 0.3 % along x and 0.15 % along y, 0.05 degrees out
// of square, with 0.02 mm of noise.
const Truth Tablet{1.3, 0.003, 0.0015, 0.05, 212, 148, false, 1, 0, 0.02};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(FitProgram, ReportsTheResidualsAndNamesTheMisreadPoint) {
  const Scratch dir("terrax-fit");
  // Point 21 (line 23 of the file: a comment comes first) misread by 4 mm.
  writefile(dir / "sheet7.txt", test::controltext(test::tablet(Tablet, 2, 21)));
  const ChildEnd end = terrax({"fit", "sheet7.txt", "-o", "sheet7.fit"}, dir.path());
  EXPECT_EQ(end.exitcode, 0) << end.err;
  EXPECT_EQ(lines(end.err).size(), 1u) << end.err;
  EXPECT_EQ(end.err.rfind("sheet7.txt:23: suspect control point (residual 4.", 0), 0u) << end.err;
  EXPECT_EQ(end.err.substr(end.err.size() - 5), " mm)\n");

  const auto report = lines(end.out);
  ASSERT_GT(report.size(), 46u) << end.out;
  EXPECT_EQ(report[0],
            "terrax fit: sheet7.txt, 40 control points, affine placement, tablet units mm");
  EXPECT_EQ(report[2].substr(0, 14), "control point ");
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(report[3 + static_cast<std::size_t>(i)].rfind(
                  "sheet7.txt:" + std::to_string(i + 2) + " ", 0),
              0u)
        << report[3 + static_cast<std::size_t>(i)];
  EXPECT_EQ(report[43].substr(0, 4), "RMS ");
  EXPECT_EQ(report[45].substr(0, 10), "shift     ");
  EXPECT_EQ(report[46].substr(0, 10), "rotation  ");

  // The misread point's row: its residual is mostly in u, and the leave-one-out one near 4 mm.
  std::istringstream row(report[3 + 21].substr(report[3 + 21].find(' ')));
  double dx = 0, dy = 0, length = 0, km = 0, out = 0;
  row >> dx >> dy >> length >> km >> out;
  EXPECT_GT(length, 3);
  EXPECT_NEAR(out, 4, 0.2);
  EXPECT_NEAR(km, 48 * length, 0.25 * 48 * length);  // 1 mm of the sheet is 48 km of the globe

  const Placement fit = readfit((dir / "sheet7.fit").string());
  EXPECT_EQ(fit.model, Model::affine);
  EXPECT_EQ(fit.points, 40);
}

TEST(FitProgram, ErrorsNameTheFileTheLineAndTheReason) {
  struct Case {
    const char* name;
    std::string control;
    std::vector<std::string> options;
    int exitcode;
    std::string err;  // the whole of standard error
    bool written;     // the FIT file
  } cases[] = {
      {"too few",
       "10 10 40 0\n200 10 100 0\n",
       {},
       2,
       "c.txt: 2 control points; the affine fit needs at least 3\n",
       false},
      {"too few for the second order",
       "10 10 40 0\n200 10 100 0\n10 150 40 50\n200 150 100 50\n100 80 70 25\n",
       {"--order", "2"},
       2,
       "c.txt: 5 control points; the order2 fit needs at least 6\n",
       false},
      {"collinear",
       "0 0 40 0\n100 50 80 20\n200 100 120 40\n",
       {},
       2,
       "c.txt: the control points lie on one line: a fit needs them spread over the sheet "
       "(lines 1, 2, 3)\n",
       false},
      {"repeated",
       "# u v lon lat\n10 10 40 0\n200 10 100 0\n10 10 40 50\n",
       {},
       2,
       "c.txt:4: the same tablet position as line 2\n"
       "c.txt: only 2 different tablet positions among 3 control points; the affine fit needs "
       "3\n",
       false},
      {"outside the map",
       "10 10 40 0\n200 10 100 0\n10 150 40 95\n",
       {},
       2,
       "c.txt:3: outside the map: a latitude beyond 90 degrees\n",
       false},
      {"a line that is not four numbers",
       "10 10 40 0\n200 10 100 0\n10 150 40\n10 150 40 50\n200 150 100 50\n",
       {},
       1,
       "c.txt:3: not four numbers (u v lon lat); line skipped\n",
       true},
      {"a bad option",
       "10 10 40 0\n",
       {"--order", "3"},
       2,
       "terrax fit: --order '3': not 1 or 2\nTry 'terrax fit --help'.\n",
       false},
      {"a bad unit",
       "10 10 40 0\n",
       {"--units", "furlong"},
       2,
       "terrax fit: --units 'furlong': not mm, cm, in, a length such as 0.01mm, or NNNdpi\n"
       "Try 'terrax fit --help'.\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch dir("terrax-fit");
    writefile(dir / "c.txt", c.control);
    std::vector<std::string> args = {"fit", "c.txt", "-o", "c.fit"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ChildEnd end = terrax(args, dir.path());
    EXPECT_EQ(end.exitcode, c.exitcode);
    EXPECT_EQ(end.err, c.err);
    EXPECT_EQ(fs::exists(dir / "c.fit"), c.written);
    EXPECT_EQ(end.out.empty(), !c.written);
  }
  // A control file that cannot be read; an output that cannot be created or is the input.
  const Scratch dir("terrax-fit");
  ChildEnd end = terrax({"fit", "missing.txt"}, dir.path());
  EXPECT_EQ(end.exitcode, 2);
  EXPECT_EQ(end.err, "missing.txt: No such file or directory\n");
  writefile(dir / "c.txt", test::controltext(test::tablet(Tablet, 2)));
  end = terrax({"fit", "c.txt", "-o", "no/such/dir/c.fit"}, dir.path());
  EXPECT_EQ(end.exitcode, 2);
  EXPECT_EQ(end.err, "terrax fit: no/such/dir/c.fit: No such file or directory\n");
  // The control file itself as the output: refused, and left as it was.
  const std::string control = readfile(dir / "c.txt");
  end = terrax({"fit", "c.txt", "-o", "c.txt"}, dir.path());
  EXPECT_EQ(end.exitcode, 2);
  EXPECT_EQ(end.err, "terrax fit: c.txt: is an input of this run; it is not replaced\n");
  EXPECT_EQ(readfile(dir / "c.txt"), control);
}

// With -o - the FIT goes to standard output and the report to standard error.
TEST(FitProgram, FitToStandardOutput) {
  const Scratch dir("terrax-fit");
  writefile(dir / "c.txt", test::controltext(test::tablet(Tablet, 2)));
  const ChildEnd end = terrax({"fit", "--helmert", "c.txt", "-o", "-"}, dir.path());
  EXPECT_EQ(end.exitcode, 0);
  EXPECT_EQ(end.out.rfind(
                "{\n  \"type\": \"terrax fit\",\n  \"version\": 1,\n  \"model\": \"helmert\"", 0),
            0u)
      << end.out;
  EXPECT_EQ(end.err.rfind("terrax fit: c.txt, 40 control points, helmert placement", 0), 0u);
}

// The points of an X/Y text, the terminator lines left out.
std::vector<std::pair<double, double>> pairs(const std::string& text) {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::istringstream fields(l);
    double a = 0, b = 0;
    if (fields >> a && a != -9999 && fields >> b) out.emplace_back(a, b);
  }
  return out;
}

// Whether the library's precise arithmetic is built into this tree.
bool precisebuilt(const fs::path& dir) {
  writefile(dir / "origin.xy", "0 0\n-9999\n");
  return terrax({"inverse", "origin.xy"}, dir).exitcode == 0;
}

// Tablet points through inverse --fit come back to their true longitudes and latitudes within
// what the noise allows (their sheet positions within three standard deviations of one
// coordinate), and forward --fit takes longitudes and latitudes to the tablet.
TEST(FitProgram, InverseAndForwardApplyTheFit) {
  const Scratch dir("terrax-fit");
  if (!precisebuilt(dir.path())) GTEST_SKIP() << "the library's precise arithmetic is not built";
  writefile(dir / "c.txt", test::controltext(test::tablet(Tablet, 5)));
  ASSERT_EQ(terrax({"fit", "c.txt", "-o", "c.fit"}, dir.path()).exitcode, 0);

  std::string tablet, degrees;
  std::vector<std::pair<double, double>> truth;
  char line[96];
  auto add = [&](double lon, double lat) {
    // The tablet's coordinates to 0.01 mm, as a digitiser gives them.
    const TabletXY t = Tablet.place(sheetof(lon, lat));
    // One point a segment, so that no line runs along or across the edge to be cut there.
    std::snprintf(line, sizeof line, "%.2f %.2f\n-9999\n", t.u, t.v);
    tablet += line;
    std::snprintf(line, sizeof line, "%g %g\n-9999\n", lon, lat);
    degrees += line;
    truth.emplace_back(lon, lat);
  };
  for (double lon = -90; lon <= 170; lon += 20)
    for (double lat = -50; lat <= 50; lat += 20) add(lon, lat);
  // Points of the map's edge, which the digitiser's rounding and the fit's error put on either
  // side of it.
  for (double lat = -80; lat <= 80; lat += 40) add(-140, lat), add(220, lat);
  for (double lon = -120; lon <= 200; lon += 80) add(lon, 90), add(lon, -90);
  writefile(dir / "tablet.xy", tablet);
  writefile(dir / "degrees.xy", degrees);

  ChildEnd end = terrax({"inverse", "--fit", "c.fit", "tablet.xy"}, dir.path());
  ASSERT_EQ(end.exitcode, 0) << end.err;
  auto got = pairs(end.out);
  ASSERT_EQ(got.size(), truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const auto [lon, lat] = truth[i];
    const auto [a, b] = got[i];
    const SheetPoint want = sheetof(lon, lat), have = sheetof(a, b);
    EXPECT_LT(std::hypot(have.x - want.x, have.y - want.y), 3 * Tablet.noise) << lon << " " << lat;
  }

  end = terrax({"forward", "--fit", "c.fit", "degrees.xy"}, dir.path());
  ASSERT_EQ(end.exitcode, 0) << end.err;
  got = pairs(end.out);
  ASSERT_EQ(got.size(), truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const auto [lon, lat] = truth[i];
    const auto [u, v] = got[i];
    const TabletXY want = Tablet.place(sheetof(lon, lat));
    EXPECT_LT(std::hypot(u - want.u, v - want.v), 3 * Tablet.noise) << lon << " " << lat;
  }
}

}  // namespace
}  // namespace tx::cli
