#include "plotinput.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "sheetgrid.hpp"

namespace tx::plot {

namespace {

// The two numbers at the start of a line; false when there are not two.
bool twonumbers(const std::string& line, double& a, double& b, bool& terminator) {
  const char* p = line.c_str();
  char* end = nullptr;
  a = std::strtod(p, &end);
  if (end == p) return false;
  terminator = a == -9999;
  if (terminator) return true;
  p = end;
  b = std::strtod(p, &end);
  return end != p;
}

// A longitude carried into the map's range [-140, 220]; 220 stays 220.
double carried(double lon) {
  if (lon >= WestEdge && lon <= EastEdge) return lon;
  double r = std::fmod(lon - WestEdge, 360.0);
  if (r < 0) r += 360;
  return WestEdge + r;
}

struct Builder {
  Layer layer;
  std::vector<Point> line;
  void end() {
    if (!line.empty()) layer.lines.push_back(std::move(line));
    line.clear();
  }
  void add(Point p) {
    line.push_back(p);
    ++layer.points;
  }
};

}  // namespace

Layer readxy(const std::string& path, Units units, std::FILE* errors) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) throw std::runtime_error(path + ": " + std::strerror(errno));
    in = &file;
  }
  const std::string shown = path == "-" ? "standard input" : path;
  Builder b;
  b.layer.name = shown;
  std::string text;
  long lineno = 0;
  double lastlon = 0, lastlat = 0;
  auto fail = [&](const char* reason) {
    std::fprintf(errors, "%s:%ld: %s\n", shown.c_str(), lineno, reason);
    b.end();
  };
  while (std::getline(*in, text)) {
    ++lineno;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    double u = 0, v = 0;
    bool terminator = false;
    if (!twonumbers(text, u, v, terminator)) {
      fail("not a point: two numbers expected");
      ++b.layer.unplaced;
      continue;
    }
    if (terminator) {
      b.end();
      continue;
    }
    if (!std::isfinite(u) || !std::isfinite(v)) {
      fail("not a number");
      ++b.layer.unplaced;
      continue;
    }
    if (units == Units::sheet) {
      if (!onthemap({u, v})) {
        fail("outside the map");
        b.layer.failed.push_back({u, v});
        continue;
      }
      b.add({u, v});
      continue;
    }
    if (v < -90 || v > 90) {
      fail("latitude beyond the poles");
      ++b.layer.unplaced;
      continue;
    }
    const double lon = carried(u);
    // A step of more than half the world crosses the edge of the map: the line ends at the edge
    // and goes on from the other side, the crossing interpolated in longitude and latitude.
    if (!b.line.empty() && std::abs(lon - lastlon) > 180) {
      const double edge = lon < lastlon ? EastEdge : WestEdge;
      const double unwrapped = lon < lastlon ? lon + 360 : lon - 360;
      const double t = (edge - lastlon) / (unwrapped - lastlon);
      const double lat = lastlat + t * (v - lastlat);
      b.line.push_back(sheetpoint(edge, lat));
      b.end();
      b.line.push_back(sheetpoint(edge == EastEdge ? WestEdge : EastEdge, lat));
    }
    b.add(sheetpoint(lon, v));
    lastlon = lon;
    lastlat = v;
  }
  if (in->bad()) throw std::runtime_error(shown + ": read error");
  b.end();
  return std::move(b.layer);
}

}  // namespace tx::plot
