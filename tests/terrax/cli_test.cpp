// The converter as a user runs it: real data both ways, GIS files opened by GDAL's own ogrinfo,
// GeoJSON held to RFC 7946, the programs' data files byte for byte, the failures and the exit
// statuses, and the same output for every number of threads.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace {

using tx::support::ChildEnd;
using tx::support::readfile;
using tx::support::Scratch;
using tx::support::writefile;
namespace fs = std::filesystem;

const std::string Program = TERRAX_CLI;
const fs::path Source = TERRAX_SOURCE_DIR;
const fs::path Data = Source / "data";
const fs::path Fixtures = Source / "tests" / "fixtures" / "conversion";

ChildEnd terrax(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  return tx::support::runprogram(Program, args, tx::support::environment(), cwd);
}

// Whether the library's arithmetic `name` is built into this tree (it converts the origin).
bool built(const char* name) {
  Scratch probe;
  writefile(probe / "origin.xy", "0 0\n-9999\n");
  return terrax({"inverse", "-a", name, probe / "origin.xy"}).exitcode == 0;
}

// The segments of an X/Y text: the pairs of every line up to each -9999.
using Segments = std::vector<std::vector<std::pair<double, double>>>;
Segments segments(const std::string& text) {
  Segments out(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    double a = 0, b = 0;
    if (!(l >> a)) continue;
    if (a == -9999) {
      out.emplace_back();
      continue;
    }
    l >> b;
    out.back().emplace_back(a, b);
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

// The first byte where two texts differ, or the shorter one's size.
std::size_t differs(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// What ogrinfo -so -al says about a file.
std::string ogrinfo(const fs::path& file) {
  return tx::support::shell("ogrinfo -so -al " + tx::support::quote(file.string()) + " 2>&1");
}

// Forward to the sheet and back: every source point comes back within the precise bounds, and
// every point the way added lies on the map's edge meridian, where the line was cut.
TEST(RealData, ForwardToTheSheetAndBackOnNaturalEarth) {
  if (!built("precise")) GTEST_SKIP() << "the library's precise arithmetic is not built yet";
  for (const char* name : {"land110m.lonlat", "countries110m.lonlat"}) {
    SCOPED_TRACE(name);
    Scratch dir;
    const ChildEnd fwd = terrax({"forward", (Data / name).string(), "-o", dir / "sheet.xy"});
    ASSERT_EQ(fwd.exitcode, 0) << fwd.err;
    const ChildEnd inv = terrax({"inverse", dir / "sheet.xy", "-o", dir / "back.xy"});
    ASSERT_EQ(inv.exitcode, 0) << inv.err;
    const Segments source = segments(readfile(Data / name));
    Segments back = segments(readfile(dir / "back.xy"));
    std::size_t k = 0, matched = 0, cuts = 0;
    double worst = 0;
    for (const auto& seg : source) {
      for (auto [lon, lat] : seg) {
        const double carried = lon < -140 ? lon + 360 : lon;
        // Skip the vertices the cut added (on 140 W = 220 E) and the ends of the pieces.
        while (k < back.size()) {
          bool found = false;
          for (auto it = back[k].begin(); it != back[k].end(); ++it) {
            if (std::fabs(it->first - carried) < 1e-6 && std::fabs(it->second - lat) < 1e-6) {
              worst =
                  std::max({worst, std::fabs(it->first - carried), std::fabs(it->second - lat)});
              it->first = NAN;  // each point is matched once
              found = true;
              break;
            }
          }
          if (found) break;
          ++k;
        }
        ASSERT_LT(k, back.size()) << "lost: " << lon << " " << lat;
        ++matched;
      }
    }
    for (const auto& seg : back)
      for (auto [lon, lat] : seg)
        if (!std::isnan(lon)) {
          EXPECT_TRUE(std::fabs(lon + 140) < 1e-9 || std::fabs(lon - 220) < 1e-9) << lon;
          ++cuts;
        }
    EXPECT_LE(worst, 1e-9);
    EXPECT_GT(cuts, 0u);  // Alaska and Canada cross 140 W
    std::size_t points = 0;
    for (const auto& seg : source) points += seg.size();
    EXPECT_EQ(matched, points);
  }
}

// The example X/Y file holds points beyond the map's edge (its maker took longitudes west of
// 140 W as they stand): each is reported with its line, and every other point goes to the globe
// and back to within the precise bounds.
TEST(RealData, InverseOfTheExampleReportsThePointsBeyondTheEdge) {
  if (!built("precise")) GTEST_SKIP() << "the library's precise arithmetic is not built yet";
  Scratch dir;
  const ChildEnd inv = terrax({"inverse", "-f", "csv", (Data / "land110m.xy").string()});
  EXPECT_EQ(inv.exitcode, 1);
  EXPECT_NE(inv.err.find("land110m.xy:15: (-226.28, -232.6): outside the map\n"),
            std::string::npos);
  EXPECT_NE(inv.err.find("terrax: 307 of 5123 points failed\n"), std::string::npos);
  writefile(dir / "globe.csv", inv.out);
  const ChildEnd fwd = terrax({"forward", "-f", "csv", dir / "globe.csv"});
  EXPECT_EQ(fwd.exitcode, 1);  // the failed rows are failed again
  // Rows of the original: segment, point, line, x, y, status.
  std::map<long, std::pair<double, double>> original;
  {
    const std::string text = readfile(Data / "land110m.xy");
    std::istringstream in(text);
    long line = 0;
    for (std::string l; std::getline(in, l);) {
      ++line;
      double x, y;
      if (std::sscanf(l.c_str(), "%lf %lf", &x, &y) == 2) original[line] = {x, y};
    }
  }
  std::istringstream rows(fwd.out);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row, "segment,point,line,x,y,status");
  long ok = 0;
  double worst = 0;
  std::istringstream back(inv.out);
  std::getline(back, row);
  std::vector<long> lines;
  for (std::string r; std::getline(back, r);)
    lines.push_back(std::stol(r.substr(r.find(',', r.find(',') + 1) + 1)));
  std::size_t i = 0;
  for (std::string r; std::getline(rows, r); ++i) {
    if (r.ends_with(",ok")) {
      double x, y;
      long seg, pt, line;
      ASSERT_EQ(std::sscanf(r.c_str(), "%ld,%ld,%ld,%lf,%lf", &seg, &pt, &line, &x, &y), 5) << r;
      const auto [x0, y0] = original.at(lines.at(i));
      worst = std::max({worst, std::fabs(x - x0), std::fabs(y - y0)});
      ++ok;
    }
  }
  EXPECT_EQ(ok, 5123 - 307);
  EXPECT_LE(worst, 1e-9);
}

TEST(GisFiles, GeoPackageAndShapefileOpenedByOgrinfo) {
  if (!built("precise")) GTEST_SKIP() << "the library's precise arithmetic is not built yet";
  Scratch dir;
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::vector<std::string> says;
  } cases[] = {
      {{"forward", (Data / "land110m.lonlat").string()},
       "land.gpkg",
       {"Geometry: Multi Line String", "Feature Count: 126", "ENGCRS[\"Orvanta atlas sheet",
        "segment: Integer", "first_line: Integer"}},
      {{"forward", (Data / "land110m.lonlat").string()},
       "land.shp",
       {"Geometry: Line String", "Feature Count: 126", "ENGCRS[\"Orvanta atlas sheet"}},
      {{"forward", (Data / "countries110m.geojson").string()},
       "countries.gpkg",
       {"Geometry: Multi Polygon", "Feature Count: 177", "name: String"}},
      {{"inverse", "-q", (Data / "land110m.xy").string()},
       "globe.gpkg",
       {"Geometry: Multi Line String", "Feature Count: 126", "GEOGCRS[\"WGS 84\""}},
      {{"inverse", "-q", (Data / "land110m.xy").string()},
       "globe.shp",
       {"Geometry: Line String", "Feature Count: 126", "GEOGCRS[\"WGS 84\""}},
      {{"convert", (Fixtures / "land110m-atlas.DAT").string()},
       "atlas.gpkg",
       {"Feature Count: 126", "GEOGCRS[\"WGS 84\"", "last_line: Integer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir / c.file});
    const ChildEnd end = terrax(args);
    EXPECT_LE(end.exitcode, 1) << end.err;
    const std::string info = ogrinfo(dir / c.file);
    for (const std::string& s : c.says)
      EXPECT_NE(info.find(s), std::string::npos) << s << "\n" << info;
  }
  // Every file of the Shapefile is in place, and nothing of the staging is left.
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
    EXPECT_TRUE(fs::exists(dir / ("land" + std::string(ext)))) << ext;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".terrax")) << e.path();
  }
  // The attributes travel with the features.
  const std::string fiji = tx::support::shell("ogrinfo -q " + (dir / "countries.gpkg").string() +
                                              " -where \"name = 'Fiji'\" countries 2>&1");
  EXPECT_NE(fiji.find("name (String) = Fiji"), std::string::npos) << fiji;
  EXPECT_NE(fiji.find("MULTIPOLYGON"), std::string::npos);
}

// Several sources into one output: each one's attributes under the first one's fields, by name.
TEST(GisFiles, TheAttributesOfSeveralSourcesGoByName) {
  Scratch dir;
  writefile(
      dir / "one.geojson",
      R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
      R"({"name":"Suva","pop":1},"geometry":{"type":"Point","coordinates":[178.4,-18.1]}}]})");
  writefile(dir / "two.geojson",
            R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
            R"({"pop":2,"other":"x"},"geometry":{"type":"Point","coordinates":[-170,-14]}}]})");
  const ChildEnd end =
      terrax({"convert", "-f", "geojson", dir / "one.geojson", dir / "two.geojson"});
  ASSERT_EQ(end.exitcode, 0) << end.err;
  EXPECT_EQ(end.out,
            "{\"type\":\"FeatureCollection\",\"features\":[\n"
            "{\"type\":\"Feature\",\"id\":0,\"properties\":{\"segment\":1,\"name\":\"Suva\","
            "\"pop\":1},\"geometry\":{\"type\":\"Point\",\"coordinates\":[178.4,-18.1]}},\n"
            "{\"type\":\"Feature\",\"id\":0,\"properties\":{\"segment\":1,\"name\":null,"
            "\"pop\":2},\"geometry\":{\"type\":\"Point\",\"coordinates\":[-170,-14]}}\n]}\n");
}

// RFC 7946: longitude first, no "crs" member, and no line across the antimeridian (3.1.9): a
// line that crosses it is cut there into a MultiLineString.
TEST(GeoJson, HeldToRfc7946) {
  if (!built("precise")) GTEST_SKIP() << "the library's precise arithmetic is not built yet";
  Scratch dir;
  // A line across the antimeridian at 10 N, put on the sheet first.
  writefile(dir / "across.lonlat", "170 10\n-170 10\n-160 12\n-9999\n");
  ASSERT_EQ(terrax({"forward", dir / "across.lonlat", "-o", dir / "across.xy"}).exitcode, 0);
  for (const auto& args :
       {std::vector<std::string>{"inverse", "-p", "6", dir / "across.xy", "-o", dir / "a.geojson"},
        std::vector<std::string>{"inverse", "-q", (Data / "land110m.xy").string(), "-o",
                                 dir / "b.geojson"},
        std::vector<std::string>{"convert", (Data / "countries110m.lonlat").string(), "-o",
                                 dir / "c.geojson"}}) {
    const ChildEnd end = terrax(args);
    ASSERT_LE(end.exitcode, 1) << end.err;
    const std::string text = readfile(args.back());
    EXPECT_EQ(text.find("\"crs\""), std::string::npos);
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GDALDataset::Open(args.back().c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(ds) << args.back();
    OGRLayer* layer = ds->GetLayer(0);
    long features = 0;
    for (const auto& f : *layer) {
      ++features;
      const OGRGeometry* g = f->GetGeometryRef();
      if (g == nullptr) continue;
      std::vector<const OGRLineString*> lines;
      if (wkbFlatten(g->getGeometryType()) == wkbLineString) lines.push_back(g->toLineString());
      if (wkbFlatten(g->getGeometryType()) == wkbMultiLineString)
        for (const OGRLineString* l : *g->toMultiLineString()) lines.push_back(l);
      ASSERT_FALSE(lines.empty()) << g->getGeometryName();
      for (const OGRLineString* l : lines)
        for (int i = 0; i < l->getNumPoints(); ++i) {
          ASSERT_GE(l->getX(i), -180);
          ASSERT_LE(l->getX(i), 180);
          ASSERT_LE(std::fabs(l->getY(i)), 90);
          if (i > 0) {
            ASSERT_LE(std::fabs(l->getX(i) - l->getX(i - 1)), 180) << "across the map";
          }
        }
    }
    EXPECT_GT(features, 0);
  }
  const std::string a = readfile(dir / "a.geojson");
  EXPECT_NE(a.find("\"type\":\"MultiLineString\",\"coordinates\":[[[170.000000,10.000000],"
                   "[180.000000,10.000000]],[[-180.000000,10.000000],[-170.000000,10.000000],"
                   "[-160.000000,12.000000]]]"),
            std::string::npos)
      << a;
}

// The data files of the programs, byte for byte, from their own arithmetics.
TEST(DataFiles, ByteForByteAsTheProgramsWriteThem) {
  if (!built("x87") || !built("real48"))
    GTEST_SKIP() << "the library's faithful arithmetics are not built yet";
  for (const char* arithmetic : {"x87", "real48"}) {
    for (const char* format : {"ascii", "atlas"}) {
      SCOPED_TRACE(std::string(arithmetic) + " " + format);
      const ChildEnd end = terrax(
          {"inverse", "-a", arithmetic, "-f", format, "-q", (Data / "land110m.xy").string()});
      EXPECT_TRUE(readfile(Fixtures / ("land110m-" + std::string(format) + ".DAT")) == end.out)
          << "differs at byte "
          << differs(readfile(Fixtures / ("land110m-" + std::string(format) + ".DAT")), end.out);
    }
  }
}

// A grid over the whole sheet, beyond the edge included, through each program and through
// terrax with the program's arithmetic.
TEST(DataFiles, TheProgramsOwnRunsOnAGridOverTheSheet) {
  if (!built("x87") || !built("real48"))
    GTEST_SKIP() << "the library's faithful arithmetics are not built yet";
  Scratch dir;
  std::string grid;
  for (int y = -260; y <= 260; y += 20) {
    for (int x = -440; x <= 440; x += 20)
      grid += std::to_string(x) + ".25 " + std::to_string(y) + ".5\r\n";
    grid += "-9999\r\n";
  }
  writefile(dir / "grid.xy", grid);
  for (const auto& [arithmetic, program] :
       {std::pair<std::string, std::string>{"x87", TERRAX87_PROGRAM},
        {"real48", TERRAXON_PROGRAM}}) {
    for (const char* format : {"ascii", "atlas"}) {
      SCOPED_TRACE(arithmetic + " " + format);
      const std::string flag = std::string(format) == "ascii" ? "-Fasc" : "-Fatl";
      fs::remove(dir / "grid.DAT");
      const ChildEnd prog = tx::support::runprogram(program, {"grid.xy", flag},
                                                    tx::support::environment(), dir.path());
      const ChildEnd ours =
          terrax({"inverse", "-a", arithmetic, "-f", format, "-q", dir / "grid.xy"});
      if (prog.exitcode == 0) {
        EXPECT_TRUE(ours.out == readfile(dir / "grid.DAT"))
            << "differs at byte " << differs(ours.out, readfile(dir / "grid.DAT"));
      } else {
        // Where the program stops, terrax reports the point and the file keeps what the program
        // wrote before it.
        const std::string theirs = readfile(dir / "grid.DAT");
        EXPECT_TRUE(ours.out.substr(0, theirs.size()) == theirs)
            << "differs at byte " << differs(ours.out, theirs);
        EXPECT_EQ(ours.exitcode, 1);
      }
    }
  }
}

// Where the program would stop at a bad number, terrax reports it and goes on: the data file is
// the one the program writes when that line is a terminator line.
TEST(DataFiles, ABadNumberIsReportedAndTheRestConvertedAsTheProgramWould) {
  if (!built("x87") || !built("real48"))
    GTEST_SKIP() << "the library's faithful arithmetics are not built yet";
  Scratch dir;
  const std::string good = "1 2\r\n30 40\r\n";
  writefile(dir / "bad.xy", good + "3,5 4\r\n5 6\r\n-9999\r\n7 8\r\n-9999\r\n");
  writefile(dir / "mended.xy", good + "-9999\r\n5 6\r\n-9999\r\n7 8\r\n-9999\r\n");
  for (const auto& [arithmetic, program] :
       {std::pair<std::string, std::string>{"x87", TERRAX87_PROGRAM},
        {"real48", TERRAXON_PROGRAM}}) {
    SCOPED_TRACE(arithmetic);
    fs::remove(dir / "mended.DAT");
    ASSERT_EQ(tx::support::runprogram(program, {"mended.xy", "-Fatl"}, tx::support::environment(),
                                      dir.path())
                  .exitcode,
              0);
    const ChildEnd ours = terrax({"inverse", "-a", arithmetic, "-f", "atlas", dir / "bad.xy"});
    EXPECT_EQ(ours.exitcode, 1);
    EXPECT_TRUE(ours.out == readfile(dir / "mended.DAT")) << ours.out;
    EXPECT_NE(ours.err.find("bad.xy:3:1: not a number"), std::string::npos) << ours.err;
    EXPECT_NE(ours.err.find("terrax: 1 of 5 points failed\n"), std::string::npos) << ours.err;
  }
}

TEST(Errors, EachReportedWithItsLineTheOutputMarkedAndTheStatus) {
  if (!built("precise")) GTEST_SKIP() << "the library's precise arithmetic is not built yet";
  Scratch dir;
  writefile(dir / "in.xy",
            "0 0\n"    // 1
            "1,5 2\n"  // 2: not a number
            "10 10\n"  // 3
            "900 0\n"  // 4: off the map
            "7\n"      // 5: one number
            "20 20\n"  // 6
            "-9999\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"inverse", "-p", "3", dir / "in.xy"},
       1,
       "40.000 0.000\n-9999\n45.128 4.318\n-9999\n-9999\n50.304 8.629\n-9999\n",
       dir.path().string() + "/in.xy:2: '1,5' is not a number\n" + dir.path().string() +
           "/in.xy:4: (900, 0): outside the map\n" + dir.path().string() +
           "/in.xy:5: a point needs two numbers; the line holds one\nterrax: 3 of 6 points "
           "failed\n"},
      {{"inverse", "-f", "csv", "-p", "1", dir / "in.xy"},
       1,
       "segment,point,line,lon,lat,status\n1,1,1,40.0,0.0,ok\n1,2,2,,,not_a_number\n",
       ""},
      {{"inverse", "--strict", dir / "in.xy", "-o", dir / "strict.xy"},
       1,
       "",
       dir.path().string() + "/in.xy:2: '1,5' is not a number\n"},
      {{"inverse", dir / "missing.xy", dir / "in.xy", "-o", dir / "some.xy"},
       1,
       "",
       "terrax: " + dir.path().string() + "/missing.xy: No such file or directory\n"},
      {{"inverse", dir / "in.xy", "-o", "/dev/full"},
       2,
       "",
       "terrax: /dev/full: No space left on device\n"},
      {{"inverse", dir / "in.xy", "-o", dir / "in.xy"},
       2,
       "",
       "terrax: " + dir.path().string() + "/in.xy: is an input of this run; it is not replaced\n"},
      {{"forward", "-f", "geojson", dir / "in.xy"},
       2,
       "",
       "terrax: GeoJSON (RFC 7946) holds WGS 84"},
      {{"forward", "-f", "GPKG", dir / "in.xy"},
       2,
       "",
       "terrax: GPKG cannot be written to standard output; name the output file with -o\n"},
      {{"inverse", "--jobs", "zero", dir / "in.xy"},
       2,
       "",
       "terrax inverse: --jobs 'zero': not a number of threads from 1 to 1024\n"},
      {{"inverse", "--bogus"}, 2, "", "terrax inverse: unknown option '--bogus'\n"},
      {{"inverse", "-f", "nosuch", dir / "in.xy"}, 2, "", "terrax: 'nosuch' is not a format"},
  };
  // Lines that end in CR alone are lines too: no point is lost in one long line.
  writefile(dir / "cr.xy", "0 0\r900 0\r10 10\r-9999\r");
  {
    const ChildEnd end = terrax({"inverse", "-f", "csv", "-p", "0", dir / "cr.xy"});
    EXPECT_EQ(end.exitcode, 1);
    EXPECT_EQ(end.out,
              "segment,point,line,lon,lat,status\n1,1,1,40,0,ok\n1,2,2,,,outside_map\n"
              "1,3,3,45,4,ok\n");
  }
  const std::string before = readfile(dir / "in.xy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const ChildEnd end = terrax(c.args);
    EXPECT_EQ(end.exitcode, c.status) << end.err;
    EXPECT_TRUE(end.out.starts_with(c.out)) << end.out;
    EXPECT_NE(end.err.find(c.err), std::string::npos) << end.err;
  }
  EXPECT_EQ(readfile(dir / "in.xy"), before);
  EXPECT_FALSE(fs::exists(dir / "strict.xy"));
  // The good input among the missing one is converted whole; the device stays a device.
  EXPECT_EQ(segments(readfile(dir / "some.xy")).size(), 4u);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// An interrupted run leaves no file under the output's name and no temporary file beside it, and
// ends by the signal.
TEST(Errors, AnInterruptedRunLeavesNoHalfFile) {
  Scratch dir;
  const fs::path fifo = dir / "in.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  writefile(dir / "out.gpkg", "the old file");
  const std::string command = "exec " + tx::support::quote(Program) + " forward -i xy -o " +
                              tx::support::quote((dir / "out.gpkg").string()) + " < " +
                              tx::support::quote(fifo.string());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  {
    std::ofstream feed(fifo);  // opens once the program reads
    feed << "10 10\n20 20\n" << std::flush;
    // The program is now inside its run: the staging directory exists.
    EXPECT_TRUE(tx::support::waituntil([&] {
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with(".terrax")) return true;
      return false;
    }));
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended =
        tx::support::waituntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the run did not end at SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
  EXPECT_EQ(readfile(dir / "out.gpkg"), "the old file");
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_TRUE(e.path() == fifo || e.path() == dir / "out.gpkg") << e.path();
  }
}

TEST(Threads, OneJobAndEightGiveTheSameBytes) {
  if (!built("precise")) GTEST_SKIP() << "the library's precise arithmetic is not built yet";
  Scratch dir;
  const std::string land = readfile(Data / "land110m.lonlat");
  std::string big;
  for (int i = 0; i < 50; ++i) big += land;  // about 256,000 points
  writefile(dir / "big.lonlat", big);
  for (const char* format : {"xy", "csv"}) {
    SCOPED_TRACE(format);
    const ChildEnd one = terrax({"forward", "-j", "1", "-f", format, dir / "big.lonlat"});
    const ChildEnd eight = terrax({"forward", "-j", "8", "-f", format, dir / "big.lonlat"});
    ASSERT_EQ(one.exitcode, 0) << one.err;
    EXPECT_TRUE(one.out == eight.out);
    writefile(dir / (std::string("big.") + format), one.out);
    const ChildEnd back1 = terrax({"inverse", "-j", "1", "-f", format, "-i", "xy", dir / "big.xy"});
    const ChildEnd back8 = terrax({"inverse", "-j", "8", "-f", format, "-i", "xy", dir / "big.xy"});
    ASSERT_EQ(back1.exitcode, 0) << back1.err;
    EXPECT_TRUE(back1.out == back8.out);
    // Through a pipe, the text is read in pieces of a few megabytes: the same bytes again.
    for (const char* jobs : {"1", "8"}) {
      const ChildEnd piped = tx::support::runshell(
          "cat " + tx::support::quote((dir / "big.xy").string()) + " | " +
          tx::support::quote(Program) + " inverse -q -j " + jobs + " -f " + format);
      ASSERT_EQ(piped.exitcode, 0) << jobs << " jobs";
      EXPECT_TRUE(piped.out == back1.out) << jobs << " jobs";
    }
    EXPECT_GT(back1.out.size(), big.size());
  }
}

}  // namespace
