#include "dialogs/inverse.hpp"

#include "console/console.hpp"
#include "dialogs/prompt.hpp"
#include "projection/inverse.hpp"

namespace tx {
namespace {

// The degree sign of code page 437.
constexpr char Degree = '\xF8';

}  // namespace

void inversedialog() {
  do {
    clrscr();
    // Both prompts are 55 characters long, so the typed values start in the same column.
    const Real x = askreal(5, 5, "Enter x in [mm] relative to central meridian (E -> +): ");
    const Real y = askreal(5, 6, "Enter y in [mm] relative to Equator (N -> +)         : ");
    Real lat = 0;
    Real lon = 0;
    xy2c(x, y, lat, lon);
    gotoxy(5, 9);
    writestr("lon = ");
    writereal(lon, 7, 2);
    writechar(Degree);
    writeln();
    gotoxy(5, 10);
    writestr("lat = ");
    writereal(lat, 7, 2);
    writechar(Degree);
    writeln();
    gotoxy(5, 13);
    writestr("....again [y/n]");
  } while (readyesno());
}

}  // namespace tx
