#include "picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "sheetgrid.hpp"

namespace tx::plot {

namespace {

// The nominal scale: sheet millimetres per ground kilometre at 1 : 48 000 000.
constexpr double MmPerKm = 1e6 / 48e6;

constexpr const char* Font = "font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\"";
constexpr const char* Ink = "#1b1b1b";       // outline, title, scale bar
constexpr const char* GridInk = "#8fa3b5";   // graticule
constexpr const char* AxisInk = "#3d556b";   // central meridian, Equator, degree labels
constexpr const char* QuietInk = "#55626e";  // secondary text
constexpr double LabelSize = 2.4;            // degree labels, mm
constexpr double LabelGap = 1.2;             // from the outline to a label's box

// The advance of a character of DejaVu Sans in ems, for the characters of the labels; other
// characters are taken as an average letter. Only used to keep labels from touching.
double advance(char32_t c) {
  if (c >= '0' && c <= '9') return 0.636;
  switch (c) {
    case U'\u00b0':
      return 0.5;
    case 'E':
      return 0.632;
    case 'W':
      return 0.989;
    case 'N':
      return 0.748;
    case 'S':
      return 0.635;
    case '.':
      return 0.318;
    case ' ':
      return 0.318;
    default:
      return 0.62;
  }
}

double textwidth(const std::string& utf8, double size) {
  double w = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    char32_t c = b;
    if (b == 0xC2 && i + 1 < utf8.size()) c = static_cast<unsigned char>(utf8[i + 1]);
    w += advance(c);
  }
  return w * size;
}

// A degree value as a label: "40°E", "140°W", "180°", "0°", "30°S", "2.5°N".
std::string degreelabel(double v, bool longitude) {
  if (longitude) {
    v = std::remainder(v, 360.0);  // into [-180, 180]
    if (v <= -180) v += 360;
  }
  const double a = std::abs(v);
  std::string s = number(a, 4) + "\u00b0";
  if (a < 1e-9 || (longitude && std::abs(a - 180) < 1e-9)) return s;
  if (longitude) return s + (v > 0 ? "E" : "W");
  return s + (v > 0 ? "N" : "S");
}

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

double length(Point v) { return std::hypot(v.x, v.y); }

// The baseline point of a label whose box (width w, height h, centred on its anchor) lies
// outside the map beyond `end`, at the label gap from it along the direction `dir`.
Point labelanchor(Point end, Point dir, double w, double h) {
  const double n = length(dir);
  const Point u{dir.x / n, dir.y / n};
  const double tx = std::abs(u.x) > 1e-12 ? 0.5 * w / std::abs(u.x) : 1e300;
  const double ty = std::abs(u.y) > 1e-12 ? 0.5 * h / std::abs(u.y) : 1e300;
  const double reach = LabelGap + std::min(tx, ty);
  const Point centre{end.x + u.x * reach, end.y + u.y * reach};
  return {centre.x, centre.y - 0.5 * h};  // the cap height sits on the baseline
}

struct Label {
  Point end;  // where its line meets the outline
  Point dir;  // outward along the line
  std::string text;
};

// A label's box on the sheet: centred on its anchor's column, from its baseline up.
struct Placed {
  const Label* label;
  Point baseline;
  double width;
};

Placed place(const Label& l) {
  const double w = textwidth(l.text, LabelSize);
  return {&l, labelanchor(l.end, l.dir, w, 0.72 * LabelSize), w};
}

bool apart(const Placed& a, const Placed& b) {
  constexpr double gap = 0.8;
  return std::abs(a.baseline.x - b.baseline.x) >= 0.5 * (a.width + b.width) + gap ||
         std::abs(a.baseline.y - b.baseline.y) >= 0.72 * LabelSize + gap;
}

// Every stride-th label, counted from the one at `centre`, with the smallest stride at which no
// two neighbouring labels touch.
std::vector<Placed> thinned(const std::vector<Label>& labels, std::size_t centre) {
  std::vector<Placed> all;
  for (const Label& l : labels) all.push_back(place(l));
  std::size_t stride = 1;
  for (; stride < all.size(); ++stride) {
    bool fits = true;
    for (std::size_t i = centre % stride; i + stride < all.size() && fits; i += stride)
      fits = apart(all[i], all[i + stride]);
    if (fits) break;
  }
  std::vector<Placed> kept;
  for (std::size_t i = centre % stride; i < all.size(); i += stride) kept.push_back(all[i]);
  return kept;
}

void drawlabels(Document& doc, const std::vector<Placed>& labels) {
  for (const Placed& p : labels) doc.text(p.baseline, p.label->text, "text-anchor=\"middle\"");
}

PathData polyline(const std::vector<Point>& line) {
  PathData d;
  d.moveto(line.front());
  for (std::size_t i = 1; i < line.size(); ++i) d.lineto(line[i]);
  return d;
}

void append(PathData& d, const std::vector<Point>& line) {
  if (line.empty()) return;
  if (line.size() == 1) return d.dot(line.front());
  d.moveto(line.front());
  for (std::size_t i = 1; i < line.size(); ++i) d.lineto(line[i]);
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The layer's line in the legend: its counts after the name.
std::string layercounts(const Layer& l) {
  std::string s =
      plural(l.points, "point", "points") + " in " + plural(l.lines.size(), "line", "lines");
  const std::size_t failed = l.failed.size() + l.unplaced;
  if (failed > 0) {
    s += " \u00b7 " + plural(failed, "failed", "failed") + ": " + std::to_string(l.failed.size()) +
         " marked, " + std::to_string(l.unplaced) + " without a place";
  }
  return s;
}

}  // namespace

double bandheight(std::size_t files) noexcept {
  return std::max(32.0, 12.0 + 5.0 * static_cast<double>(files + 1));
}

Box pagebox(std::size_t files) {
  const Box map = extent(outline());
  return {map.xmin - SideMargin, map.ymin - BottomMargin - bandheight(files), map.xmax + SideMargin,
          map.ymax + TopMargin};
}

std::string layercolour(std::size_t n) {
  // Distinct on white and for common colour vision deficiencies, none of them red.
  static constexpr std::array<const char*, 8> palette = {
      "#0b5cad", "#1b8a5a", "#c98a00", "#7d3c98", "#2aa1c8", "#6b4f2a", "#4d4d4d", "#b03a8a"};
  return palette[n % palette.size()];
}

std::string drawsvg(const std::vector<Layer>& layers, const Style& style) {
  const std::vector<Point> ring = outline();
  const Box map = extent(ring);
  const Box page = pagebox(layers.size() + (style.controls ? 1 : 0));
  Document doc(page);
  doc.rect(page, "fill=\"#ffffff\"");

  // The graticule under everything, the two axes of the sheet stronger.
  const double step = style.graticule;
  PathData grid, axes;
  if (step > 0) {
    for (const double lon : meridianvalues(step))
      if (lon != CentralMeridian) append(grid, meridian(lon, -90, 90));
    for (const double lat : parallelvalues(step))
      if (lat != 0) append(grid, parallel(lat, WestEdge, EastEdge));
  }
  append(axes, meridian(CentralMeridian, -90, 90));
  append(axes, parallel(0, WestEdge, EastEdge));
  doc.path(grid, std::string("fill=\"none\" stroke=\"") + GridInk + "\" stroke-width=\"0.12\"");
  doc.path(axes, std::string("fill=\"none\" stroke=\"") + AxisInk + "\" stroke-width=\"0.3\"");

  // The data, one path per file, in the order of the files.
  for (std::size_t n = 0; n < layers.size(); ++n) {
    PathData d;
    for (const auto& line : layers[n].lines) append(d, line);
    doc.path(d, "fill=\"none\" stroke=\"" + layercolour(n) +
                    "\" stroke-width=\"0.3\" stroke-linejoin=\"round\" stroke-linecap=\"round\"");
    PathData dots;
    for (const Point& p : layers[n].dots) dots.dot(p);
    doc.path(dots, "fill=\"none\" stroke=\"" + layercolour(n) +
                       "\" stroke-width=\"0.9\" stroke-linecap=\"round\"");
  }

  // The outline over the data's ends at the edge, the failed points over everything.
  PathData frame = polyline(ring);
  doc.path(frame, std::string("fill=\"none\" stroke=\"") + Ink +
                      "\" stroke-width=\"0.4\" stroke-linejoin=\"miter\"");
  PathData failed;
  for (const auto& l : layers)
    for (const Point& p : l.failed) failed.dot(p);
  doc.path(failed,
           "fill=\"none\" stroke=\"#ffffff\" stroke-width=\"1.7\" stroke-linecap=\"round\"");
  doc.path(failed, std::string("fill=\"none\" stroke=\"") + FailedColour +
                       "\" stroke-width=\"1.2\" stroke-linecap=\"round\"");
  if (style.controls) drawcontrols(doc, *style.controls);

  // Degree labels: meridians beyond both pole lines, parallels beyond both edges.
  doc.open_group(std::string(Font) + " font-size=\"" + number(LabelSize) + "\" fill=\"" + AxisInk +
                 "\"");
  const double labelstep = step > 0 ? step : 30;
  std::vector<double> lons = meridianvalues(labelstep);
  if (std::abs(std::remainder(180.0 / labelstep, 1.0)) < 1e-9) {
    lons.insert(lons.begin(), WestEdge);
    lons.push_back(EastEdge);
  }
  const auto centrelon =
      static_cast<std::size_t>(std::find(lons.begin(), lons.end(), CentralMeridian) - lons.begin());
  for (const double pole : {90.0, -90.0}) {
    std::vector<Label> labels;
    for (const double lon : lons) {
      const Point end = sheetpoint(lon, pole);
      const Point inner = sheetpoint(lon, pole - std::copysign(0.5, pole));
      labels.push_back({end, minus(end, inner), degreelabel(lon, true)});
    }
    drawlabels(doc, thinned(labels, centrelon));
  }
  const std::vector<double> lats = parallelvalues(labelstep);
  const auto centrelat =
      static_cast<std::size_t>(std::find(lats.begin(), lats.end(), 0.0) - lats.begin());
  for (const double edge : {WestEdge, EastEdge}) {
    std::vector<Label> labels;
    for (const double lat : lats) {
      const Point end = sheetpoint(edge, lat);
      const Point inner = sheetpoint(edge - std::copysign(0.5, edge - CentralMeridian), lat);
      labels.push_back({end, minus(end, inner), degreelabel(lat, false)});
    }
    drawlabels(doc, thinned(labels, centrelat));
  }
  doc.close_group();

  // The band below the map: title block at the left, legend in the middle, scale at the right.
  const double top = map.ymin - BottomMargin;
  const double left = map.xmin;
  doc.open_group(std::string(Font) + " fill=\"" + Ink + "\"");
  doc.text({left, top - 6}, style.title, "font-size=\"5.5\" font-weight=\"bold\"");
  doc.text(
      {left, top - 12},
      "Central meridian 40\u00b0E, origin on the Equator \u00b7 1 : 48 000 000 printed at 100 %",
      "font-size=\"3\"");
  std::string files;
  for (const auto& l : layers) files += (files.empty() ? "" : ", ") + l.name;
  const double column = 0.42 * map.width() - 8;  // the title block's width
  std::string shown = files;
  while (!shown.empty() && textwidth("Files: " + shown, 2.6) > column) {
    shown.pop_back();
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
      shown.pop_back();
  }
  if (shown.size() < files.size()) shown += "\u2026";
  doc.text({left, top - 17.5}, "Files: " + shown,
           std::string("font-size=\"2.6\" fill=\"") + QuietInk + "\"");
  std::string grat = step > 0 ? "graticule every " + number(step, 4) + "\u00b0" : "no graticule";
  doc.text({left, top - 22},
           "Drawn " + style.date + " \u00b7 " + grat + " \u00b7 page " + number(page.width(), 1) +
               " \u00d7 " + number(page.height(), 1) + " mm",
           std::string("font-size=\"2.6\" fill=\"") + QuietInk + "\"");

  // Legend: a stroke of each file's colour, its name and its counts.
  const double lx = map.xmin + 0.42 * map.width();
  double ly = top - 6;
  bool anyfailed = false;
  for (std::size_t n = 0; n < layers.size(); ++n, ly -= 5) {
    PathData swatch;
    swatch.moveto({lx, ly + 1.0});
    swatch.lineto({lx + 8, ly + 1.0});
    doc.path(swatch, "stroke=\"" + layercolour(n) + "\" stroke-width=\"0.8\"");
    doc.raw("<text x=\"" + number(lx + 10) + "\" y=\"" + number(-ly) +
            "\" font-size=\"3\"><tspan font-weight=\"bold\">" + escaped(layers[n].name) +
            "</tspan><tspan dx=\"2.5\" fill=\"" + QuietInk + "\" font-size=\"2.6\">" +
            escaped(layercounts(layers[n])) + "</tspan></text>\n");
    anyfailed = anyfailed || !layers[n].failed.empty() || layers[n].unplaced > 0;
  }
  if (style.controls) {
    drawcontrollegend(doc, *style.controls, {lx, ly});
    ly -= 5;
  }
  if (anyfailed) {
    PathData mark;
    mark.dot({lx + 4, ly + 1.0});
    doc.path(mark, std::string("stroke=\"") + FailedColour +
                       "\" stroke-width=\"1.2\" stroke-linecap=\"round\"");
    doc.text({lx + 10, ly},
             "failed point at its place: outside the map or no solution "
             "(points that are not a number have no place and are only counted)",
             std::string("font-size=\"2.6\" fill=\"") + QuietInk + "\"");
  }

  // Scale bar at the nominal scale: 0 to 2000 km in steps of 500 km, right-aligned to the map.
  const double barkm = 2000, stepkm = 500;
  const double bx1 = map.xmax, bx0 = bx1 - barkm * MmPerKm, by = top - 12;
  for (int k = 0; k * stepkm < barkm; ++k) {
    const double a = bx0 + k * stepkm * MmPerKm;
    doc.rect({a, by, a + stepkm * MmPerKm, by + 1.2},
             std::string("fill=\"") + (k % 2 == 0 ? Ink : "#ffffff") + "\" stroke=\"" + Ink +
                 "\" stroke-width=\"0.15\"");
  }
  for (int k = 0; k * stepkm <= barkm; k += 2) {
    const double a = bx0 + k * stepkm * MmPerKm;
    std::string t = number(k * stepkm, 0);
    if (k * stepkm == barkm) t += " km";
    doc.text({a, by - 3.6}, t,
             std::string("font-size=\"2.4\" text-anchor=\"") +
                 (k * stepkm == barkm ? "end" : "middle") + "\"");
  }
  doc.text({bx1, top - 6}, "1 : 48 000 000",
           "font-size=\"3.2\" text-anchor=\"end\" font-weight=\"bold\"");
  doc.text({bx1, by - 8}, "nominal scale; the scale varies across the map",
           std::string("font-size=\"2.2\" text-anchor=\"end\" fill=\"") + QuietInk + "\"");
  doc.close_group();
  return doc.finish();
}

}  // namespace tx::plot
