// Menu choice 1, "lon/lat -> x/y": one point at a time from longitude and latitude in degrees
// to x and y in millimetres on the sheet, until the answer to "....again [y/n]" is "n".
#pragma once

namespace tx {

void forwarddialog();

}  // namespace tx
