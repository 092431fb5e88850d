/*
 * Draws control points as crosses with magnified residual arrows, and the legend line that
 * explains their scale. The shapes of one colour are gathered into shared paths, which go to the
 * document once complete. The caller sets the magnification, for which automagnify offers a round
 * value; drawing and legend must be given the same Controls to agree.
 */
#include "controlmarks.hpp"

#include <cmath>

namespace tx::plot {
namespace {

constexpr const char* MarkInk = "#6a1b9a";     // control points and their arrows
constexpr const char* SuspectInk = "#e00000";  // suspect control points

// An arrow from `from` to `to` with a head of `head` mm; nothing for an arrow shorter than it.
void arrow(PathData& d, Point from, Point to, double head) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  // Written as a negation so that a NaN length is refused too; it also keeps the division below
  // from a zero length.
  if (!(length > head)) return;
  const double ux = dx / length, uy = dy / length;
  d.moveto(from);
  d.lineto(to);
  // Each barb ends `head` back along the shaft and 0.45 of `head` to one side.
  d.moveto({to.x - head * (ux - 0.45 * uy), to.y - head * (uy + 0.45 * ux)});
  d.lineto(to);
  d.lineto({to.x - head * (ux + 0.45 * uy), to.y - head * (uy - 0.45 * ux)});
}

// A small cross in a circle at p, 2.4 mm across.
void mark(PathData& d, Point p) {
  constexpr double r = 1.2;
  d.moveto({p.x - r, p.y});
  d.lineto({p.x + r, p.y});
  d.moveto({p.x, p.y - r});
  d.lineto({p.x, p.y + r});
}

}  // namespace

double automagnify(double rmsmm) noexcept {
  if (!(rmsmm > 0) || !std::isfinite(rmsmm)) return 1;
  const double want = 8 / rmsmm;
  const double decade = std::pow(10.0, std::floor(std::log10(want)));
  double m = decade;
  // For an RMS of 0.03 mm, want is about 267 and decade 100: 200 fits, 500 does not, so the result
  // is 200.
  for (const double f : {2.0, 5.0, 10.0})
    if (f * decade <= want) m = f * decade;
  return m < 1 ? 1 : m;
}

void drawcontrols(Document& doc, const Controls& controls) {
  // Suspect points take the second pass, so their paths are added after the others.
  for (const bool suspect : {false, true}) {
    PathData marks, arrows;
    for (const ControlMark& c : controls.marks) {
      if (c.suspect != suspect) continue;
      mark(marks, c.at);
      const Point tip{c.at.x + controls.magnify * (c.fitted.x - c.at.x),
                      c.at.y + controls.magnify * (c.fitted.y - c.at.y)};
      // At a magnification of 200, residuals up to 0.006 mm get no arrow.
      arrow(arrows, c.at, tip, 1.2);
    }
    const std::string ink = suspect ? SuspectInk : MarkInk;
    doc.path(marks, "fill=\"none\" stroke=\"" + ink + "\" stroke-width=\"0.25\"");
    doc.path(arrows, "fill=\"none\" stroke=\"" + ink +
                         "\" stroke-width=\"0.35\" stroke-linejoin=\"round\" "
                         "stroke-linecap=\"round\"");
  }
}

void drawcontrollegend(Document& doc, const Controls& controls, Point at) {
  PathData m, a;
  mark(m, {at.x + 2, at.y + 1});
  arrow(a, {at.x + 2, at.y + 1}, {at.x + 8, at.y + 1}, 1.2);
  doc.path(m, std::string("fill=\"none\" stroke=\"") + MarkInk + "\" stroke-width=\"0.25\"");
  doc.path(a, std::string("fill=\"none\" stroke=\"") + MarkInk + "\" stroke-width=\"0.35\"");
  std::size_t suspects = 0;
  for (const ControlMark& c : controls.marks) suspects += c.suspect ? 1 : 0;
  // The magnification must not be zero here; at 200, 10 mm of arrow stands for 0.05 mm.
  std::string text = controls.name + ": " + std::to_string(controls.marks.size()) +
                     " control points, residuals \u00d7" + number(controls.magnify, 0) +
                     " (10 mm of arrow: " + number(10 / controls.magnify, 4) + " mm)";
  if (suspects > 0) text += ", " + std::to_string(suspects) + " suspect in red";
  doc.text({at.x + 10, at.y}, text, "font-size=\"2.6\"");
}

}  // namespace tx::plot
