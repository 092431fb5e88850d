// makexy: turns longitude/latitude lines into an X/Y file of sheet millimetres.
//
//   makexy < land.lonlat > land.xy
//
// Input: point lines of longitude and latitude in degrees (east and north positive, anything
// after them ignored), and the line "-9999" after each segment; blank lines are skipped. Output:
// the X/Y file, one point line "x y" per point in millimetres with 2 decimals (10 micrometres on
// the sheet, 480 m on the ground) and "-9999" after each segment, every line ending with CR LF.
// The map coordinates come from the projection's forward transform with the longitude taken as it
// is given, so the sheet runs from 180 deg W (220 deg west of the central meridian) to 180 deg E.
// A point line that is not two numbers stops the tool with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "numeric/real.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"

namespace {

tx::Real toreal(long double v) {
#if TERRAX_COPROCESSOR
  return tx::Ext(v);
#else
  return tx::Real48::narrow(v);
#endif
}

}  // namespace

int main() {
  std::string line;
  long lineno = 0;
  char text[64];
  while (std::getline(std::cin, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char* p = line.c_str();
    char* end = nullptr;
    const long double lon = std::strtold(p, &end);
    if (end == p) {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      std::fprintf(stderr, "makexy: line %ld: not a number\n", lineno);
      return 1;
    }
    if (lon == -9999.0L) {
      std::fputs("-9999\r\n", stdout);
      continue;
    }
    p = end;
    const long double lat = std::strtold(p, &end);
    if (end == p) {
      std::fprintf(stderr, "makexy: line %ld: no latitude\n", lineno);
      return 1;
    }
    tx::Real x, y;
    tx::c2xy(tx::degtorad(toreal(lat)), tx::degtorad(toreal(lon)), x, y);
    std::snprintf(text, sizeof text, "%.2Lf %.2Lf\r\n", tx::extendedvalue(x), tx::extendedvalue(y));
    std::fputs(text, stdout);
  }
  return 0;
}
