#include "dialogs/forward.hpp"

#include "console/console.hpp"
#include "dialogs/prompt.hpp"
#include "projection/constants.hpp"
#include "projection/forward.hpp"

namespace tx {

void forwarddialog() {
  do {
    clrscr();
    Real lon = askreal(5, 5, "Enter longitude: ");
    Real lat = askreal(5, 6, "Enter latitude : ");
    lat = degtorad(lat);
    lon = degtorad(lon);
    Real x = 0;
    Real y = 0;
    c2xy(lat, lon, x, y);
    gotoxy(5, 9);
    writestr("x = ");
    writereal(x, 7, 2);
    writestr(" mm relative to central meridian");
    writeln();
    gotoxy(5, 10);
    writestr("y = ");
    writereal(y, 7, 2);
    writestr(" mm relative to Equator");
    writeln();
    gotoxy(5, 13);
    writestr("....again [y/n]");
  } while (readyesno());
}

}  // namespace tx
