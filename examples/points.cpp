// A few points of the Orvanta world map both ways, in every arithmetic of the terrax library.
//
//   points        the table of the points below
#include <cstdio>
#include <string>
#include <terrax/terrax.hpp>

int main() {
  using terrax::Arithmetic;
  const terrax::Geographic places[] = {
      {40, 0},         // the origin of the sheet: the central meridian on the Equator
      {-0.13, 51.5},   // London
      {151.2, -33.9},  // Sydney
      {-140, 90},      // the north-western corner of the map
  };
  const terrax::Sheet beyond{30, 280};  // beyond the pole line: no point of the map

  std::printf("terrax %s\n", std::string(terrax::version()).c_str());
  for (const Arithmetic a : {Arithmetic::precise, Arithmetic::x87, Arithmetic::real48}) {
    const std::string name(terrax::name(a));
    for (const terrax::Geographic& p : places) {
      const terrax::ForwardResult f = terrax::forward(a, p);
      const terrax::InverseResult back = terrax::inverse(a, f.sheet);
      // The numbers in the arithmetic's own text form: the data files' 8 characters, 2 decimals.
      std::printf("%-7s %s %s -> %s %s mm -> %s %s (%s, %d iterations)\n", name.c_str(),
                  terrax::format(a, p.lon, 8, 2).c_str(), terrax::format(a, p.lat, 8, 2).c_str(),
                  terrax::format(a, f.sheet.x, 8, 2).c_str(),
                  terrax::format(a, f.sheet.y, 8, 2).c_str(),
                  terrax::format(a, back.point.lon, 8, 2).c_str(),
                  terrax::format(a, back.point.lat, 8, 2).c_str(),
                  std::string(terrax::describe(back.status)).c_str(), back.iterations);
    }
    const terrax::InverseResult r = terrax::inverse(a, beyond);
    std::printf("%-7s %.0f %.0f mm: %s\n", name.c_str(), beyond.x, beyond.y,
                std::string(terrax::describe(r.status)).c_str());
  }
  return 0;
}
