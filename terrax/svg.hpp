// A small SVG writer for pictures of the sheet.
//
// The document's user unit is one sheet millimetre and its width and height are given in
// millimetres, so that a print at 100 % has the sheet's scale. Sheet coordinates have y north;
// the writer turns them into SVG's y-down space by negating y, so callers always speak sheet
// millimetres.
//
// Coordinates in path data are rounded to 0.01 mm (10 micrometres on paper, far below what a
// printer or the eye resolves) and written relative to the previous point: a line of many points
// costs a few bytes per point, and repeated points vanish.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tx::plot {

struct Point {
  double x, y;  // sheet millimetres, y north
};

struct Box {
  double xmin, ymin, xmax, ymax;  // sheet millimetres, y north
  double width() const noexcept { return xmax - xmin; }
  double height() const noexcept { return ymax - ymin; }
};

// Path data ("M ... l ...") of polylines, at 0.01 mm.
class PathData {
 public:
  // Starts a new polyline at p.
  void moveto(Point p);
  // Continues the current polyline to p; a point that rounds to the last one is left out.
  void lineto(Point p);
  // A mark at p that a round line cap turns into a dot (a zero-length line).
  void dot(Point p);
  bool empty() const noexcept { return text_.empty(); }
  const std::string& text() const noexcept { return text_; }

 private:
  void pair(std::int64_t dx, std::int64_t dy);
  std::string text_;
  std::int64_t qx_ = 0, qy_ = 0;  // the last point, in units of 0.01 mm, SVG axes
  bool open_ = false;             // a moveto has been written
  bool after_command_ = false;    // the last thing written is a command letter
};

// Text with &, <, >, " and ' escaped for element content and attribute values.
std::string escaped(std::string_view text);

// A number in the shortest form with at most `decimals` decimals ("12.5", "-0.25", "3").
std::string number(double v, int decimals = 2);

// An SVG document in the making. Elements are appended as they come; finish() closes it.
class Document {
 public:
  // The page spans `page` on the sheet; width and height are written in millimetres.
  explicit Document(Box page);

  // Raw markup (already escaped), for attributes the helpers do not know.
  void raw(std::string_view markup) { out_ += markup; }
  void open_group(std::string_view attributes);
  void close_group();
  // A path of `data` with the given presentation attributes (stroke, fill, ...).
  void path(const PathData& data, std::string_view attributes);
  // Text at p; `attributes` set anchor, size, weight. The text is escaped here.
  void text(Point p, std::string_view content, std::string_view attributes);
  // Text at p turned by `degrees` counterclockwise on the sheet.
  void text(Point p, double degrees, std::string_view content, std::string_view attributes);
  void rect(Box box, std::string_view attributes);

  // The whole document.
  std::string finish();

 private:
  std::string out_;
};

}  // namespace tx::plot
