// Menu choice 2, "x/y -> lon/lat": one point at a time from x and y in millimetres on the sheet
// to longitude and latitude in degrees, until the answer to "....again [y/n]" is "n".
#pragma once

namespace tx {

void inversedialog();

}  // namespace tx
