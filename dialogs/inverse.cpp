#include "dialogs/inverse.hpp"

#include <string_view>

#include "console/console.hpp"
#include "dialogs/prompt.hpp"
#include "dialogs/solverstop.hpp"

namespace tx {
namespace {

// The degree sign of code page 437.
constexpr std::string_view Degree = "\xF8";

}  // namespace

void inversedialog() {
  do {
    clrscr();
    // Both prompts are 55 characters long, so the typed values start in the same column.
    const Real x = askreal(5, 5, "Enter x in [mm] relative to central meridian (E -> +): ");
    const Real y = askreal(5, 6, "Enter y in [mm] relative to Equator (N -> +)         : ");
    Real lat = 0;
    Real lon = 0;
    solvepoint(x, y, lat, lon);
    // The longitude is shown first, although xy2c delivers the latitude first.
    showresult(9, "lon = ", lon, Degree);
    showresult(10, "lat = ", lat, Degree);
  } while (askagain());
}

}  // namespace tx
