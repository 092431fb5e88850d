// The picture of the sheet: the map's outline and graticule, the user's lines in one colour per
// file, failed points in red, and around the map the degree labels, the legend, the title, the
// files, the date and a scale bar.
//
// The page is the map's extent on the sheet with fixed margins around it and a band below for the
// legend; its user unit is one sheet millimetre, so the SVG printed at 100 % is the map at
// 1 : 48 000 000 and lies on the printed atlas sheet.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "controlmarks.hpp"
#include "svg.hpp"

namespace tx::plot {

// What one input file puts on the sheet.
struct Layer {
  std::string name;                       // as the legend names it
  std::vector<std::vector<Point>> lines;  // sheet millimetres
  std::vector<Point> dots;                // point features, sheet millimetres
  std::vector<Point> failed;              // failed points that have a place on the sheet
  std::size_t unplaced = 0;               // failed points without one (not a number)
  std::size_t points = 0;                 // points converted (those of the lines)
  bool broken = false;                    // the input broke off; what came before is drawn
};

struct Style {
  double graticule = 10;  // degrees between graticule lines; 0 draws none
  std::string title = "Orvanta atlas \u00b7 world map";
  std::string date;                  // shown as it is, e.g. "2026-12-22"
  std::optional<Controls> controls;  // --control: control points and their residuals
};

// Margins around the map's extent, in millimetres: room for the degree labels on every side,
// and below them the band that holds the legend, the title and the scale bar.
inline constexpr double SideMargin = 16;
inline constexpr double TopMargin = 14;
inline constexpr double BottomMargin = 14;
// The band's height for n files: a line for each, and room for the title block.
double bandheight(std::size_t files) noexcept;

// The page on the sheet for n files.
Box pagebox(std::size_t files);

// The colour of the n-th file (never the red of the failed points).
std::string layercolour(std::size_t n);
inline constexpr const char* FailedColour = "#e00000";

// The whole SVG document.
std::string drawsvg(const std::vector<Layer>& layers, const Style& style);

}  // namespace tx::plot
