// Registering a digitised sheet: control points (a tablet position and its longitude and latitude)
// read from text, and the least-squares fit of the tablet's placement with the residuals that
// tell a good fit from a bad control point.
//
// Control-point text: one point a line, u v lon lat (digitiser units, then degrees), separated
// by blanks, tabs or commas; blank lines and everything after a # are skipped. A first line of
// names instead of numbers is a CSV header: the columns are then found by name (u, v, lon or
// longitude, lat or latitude, in any letter case and order; also mapX, mapY, sourceX, sourceY
// and enable, as GIS georeferencers write them, where rows with enable 0 are left out), and
// other columns are skipped.
//
// The fit. Each control point's sheet position is the precise forward transformation of its
// longitude and latitude (any longitude is carried into the map's range). The placement is the
// least-squares solution over both axes at once, found from the singular value decomposition of
// the design matrix on centred and scaled tablet coordinates, its columns equilibrated: the
// ratio of the largest singular value to the smallest (the condition number) tells control
// points that do not determine the model (collinear, repeated, or for a second-order fit on one
// conic) from points that do. The leave-one-out residual of a point is the miss of the fit made
// without it, found from the full fit by the deletion formula (I - H_ii)^-1 r_i with H_ii the
// point's 2 x 2 block of the hat matrix; the RMS of the others in that fit is
// sqrt((RSS - r_i' (I - H_ii)^-1 r_i) / (n - 1)).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "placement.hpp"

namespace tx::cli {

struct ControlPoint {
  TabletXY tablet;
  double lon = 0, lat = 0;  // degrees, as read
  long line = 0;            // the line of the file it stands on
};

// A line of the text that holds no control point, and why.
struct ControlFault {
  long line = 0;
  std::string reason;
};

struct ControlSet {
  std::vector<ControlPoint> points;
  std::vector<ControlFault> faults;
};

// Reads control-point text; `text` is the whole file.
ControlSet parsecontrol(std::string_view text);

// Why no fit is possible.
struct FitError {
  std::string reason;
  std::vector<long> lines;  // the control points it concerns, where it concerns some
  std::vector<std::pair<long, long>> repeats;  // a line, and the earlier line it repeats
};

struct Residual {
  double dx = 0, dy = 0;      // mm: the fitted position less the control point's sheet position
  double ground = 0;          // km on the ground, to first order
  std::optional<double> out;  // mm: the leave-one-out residual, where the others determine a fit
  double others = 0;          // mm: the RMS of the others in the fit without this point
};

struct Fit {
  Placement placement;
  std::vector<SheetPoint> sheet;    // each control point's sheet position
  std::vector<Residual> residuals;  // one per control point
  double rmsground = 0;             // km
  std::optional<double> rmsout;     // mm, the RMS of the leave-one-out residuals
};

// The condition number above which the control points do not determine a model.
inline constexpr double ConditionLimit = 1e6;

// The least-squares placement of the control points; every point must be on the map (see
// sheetpositions). Nothing but the error when no fit is possible.
struct FitResult {
  std::optional<Fit> fit;
  FitError error;
};
FitResult fitplacement(const std::vector<ControlPoint>& points,
                       const std::vector<SheetPoint>& sheet, Model model, const Unit& unit);

// The sheet positions of the control points by the precise forward transformation; the lines
// of those that are off the map (a latitude beyond a pole) in `off`.
std::vector<SheetPoint> sheetpositions(const std::vector<ControlPoint>& points,
                                       std::vector<long>& off);

// A control point is suspect when its leave-one-out residual exceeds three times the RMS of the
// others in the fit without it, and 0.001 mm (the least a digitiser resolves), so that a fit of
// exact points names none.
bool suspect(const Residual& r) noexcept;

}  // namespace tx::cli
