// The control points of a registration on the picture of the sheet: each point at its place,
// and its residual (where the placement puts its tablet position) as an arrow, magnified so that
// residuals of hundredths of a millimetre can be seen; suspect points in red.
#pragma once

#include <string>
#include <vector>

#include "svg.hpp"

namespace tx::plot {

struct ControlMark {
  Point at;      // the control point's sheet position, from its longitude and latitude
  Point fitted;  // where the placement puts its tablet position
  bool suspect = false;
};

struct Controls {
  std::string name;  // the control file, as the legend names it
  std::vector<ControlMark> marks;
  double magnify = 1;  // the arrows' length over the residuals'
};

// A magnification that draws the RMS residual about 8 mm long on the page: 1, 2 or 5 times a
// power of ten, at least 1.
double automagnify(double rmsmm) noexcept;

// The marks and arrows, and the legend line below the files' at (x, y): the mark, the name, the
// magnification and a 10 mm arrow's length in residual.
void drawcontrols(Document& doc, const Controls& controls);
void drawcontrollegend(Document& doc, const Controls& controls, Point at);

}  // namespace tx::plot
