// The placement of a sheet on a digitiser: the map from the tablet's coordinates (u, v, in the
// digitiser's units) to sheet millimetres (x, y), as `terrax fit` finds it and as inverse,
// forward and plot apply it with --fit.
//
// The map is a polynomial in the tablet's coordinates centred on the control points and scaled
// by their spread, so that its coefficients stay well conditioned whatever the digitiser's
// origin and units:
//   p = (u - u0) / s,  q = (v - v0) / s,
//   x = X0 + X1 p + X2 q [+ X3 p^2 + X4 p q + X5 q^2],  and y the same with Y0 ... Y5.
// Helmert and affine placements have three terms per axis (a Helmert one with X1 = Y2 and
// X2 = -Y1, or X1 = -Y2 and X2 = Y1 when the tablet's axes are mirrored), second-order ones six.
//
// The FIT file is this value in JSON (see terrax(1)); reading one checks every member and names
// the file and the reason of a fault.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tx::cli {

enum class Model { helmert, affine, order2 };

// "helmert", "affine", "order2".
std::string_view name(Model model) noexcept;
// The number of control points the model needs at least: 2, 3 or 6.
int minimum_points(Model model) noexcept;
// The number of polynomial terms per axis: 3 or 6.
int terms(Model model) noexcept;

struct TabletXY {
  double u = 0, v = 0;
};

struct SheetPoint {
  double x = 0, y = 0;
};

// A digitiser unit: its name as the user gave it (mm, 0.01mm, in, 600dpi, ...) and its length.
struct Unit {
  std::string name = "mm";
  double mm = 1;
};

// A unit of the forms mm, cm, in, NUMBERmm, NUMBERcm, NUMBERin and NUMBERdpi; nothing for any
// other text or a length that is not above 0.
std::optional<Unit> parseunit(std::string_view text);

// The parameters of a placement in the terms of the paper on the tablet: the sheet is shrunk by
// `shrink` (a fraction, negative where it has swelled) along its own x and y, its axes are out of
// square by `shear` (radians, positive when the angle between them on the tablet is below 90
// degrees), it is turned by `rotation` (radians, anticlockwise from the tablet's u axis to the
// sheet's x axis), and the tablet's origin lies at `origin` on the sheet. For a second-order
// placement these are of its affine part at the centre of the control points, and `warp` is the
// largest shift of the second-order terms at the control points (mm).
struct Parameters {
  SheetPoint origin;
  double rotation = 0;
  double shrinkx = 0, shrinky = 0;
  double shear = 0;
  bool mirrored = false;  // the tablet's v axis is mirrored against the sheet's y
  double warp = 0;
};

struct Placement {
  Model model = Model::affine;
  Unit unit;
  TabletXY centre;                 // u0, v0
  double spread = 1;               // s, digitiser units
  std::array<double, 6> x{}, y{};  // X0..X5, Y0..Y5; the second-order ones 0 unless order2
  int points = 0;                  // control points of the fit
  double rms = 0;                  // mm

  // The sheet position of a tablet point.
  SheetPoint tosheet(TabletXY t) const noexcept;
  // The tablet point of a sheet position: exact for Helmert and affine placements, by Newton's
  // method for second-order ones; nothing where that finds no tablet point within 1e-9 mm (far
  // outside the control points, where a second-order placement folds over).
  std::optional<TabletXY> totablet(SheetPoint s) const noexcept;

  Parameters parameters(std::span<const TabletXY> controls = {}) const;

  // How far off the map a placed point may lie and still be taken as a point of its edge: three
  // times the fit's RMS (a point digitised on the edge is off it by its own error and the fit's),
  // and at least 0.01 mm, the least a digitiser resolves.
  double edgetolerance() const noexcept;
};

// The point of the map's outline (the edge meridian on both sides, the two pole lines) nearest
// to `p`, where it is within `tolerance` mm; nothing where it is farther.
std::optional<SheetPoint> nearoutline(SheetPoint p, double tolerance);

// The FIT file's text (JSON, ending with a newline).
std::string fitjson(const Placement& placement, const Parameters& parameters);

// Reads a FIT file; std::runtime_error with "FILE: reason" when it cannot be read or is not one.
Placement readfit(const std::string& path);
// The same for --fit: the fault reported on `errors` after `program` ("terrax plot: ..."), and
// nothing returned.
std::optional<Placement> readfit(const std::string& path, std::FILE* errors,
                                 std::string_view program);

}  // namespace tx::cli
