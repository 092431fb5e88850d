/*
 * Each pass asks for longitude before latitude, converts both from degrees to radians, and passes
 * them to c2xy latitude first; the x and y it fills are then shown.
 */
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
    showresult(9, "x = ", x, " mm relative to central meridian");
    showresult(10, "y = ", y, " mm relative to Equator");
  } while (askagain());
}

}  // namespace tx
