// The inputs of the plot: each file read by the converter's readers and carried to the sheet as
// `terrax forward` carries it, one layer of the picture per file.
#pragma once

#include <cstdio>
#include <string>

#include "picture.hpp"
#include "placement.hpp"

namespace tx::plot {

struct InputOptions {
  bool lonlat = false;      // X/Y and CSV text holds degrees (longitude first), not millimetres
  std::string inputformat;  // -i: xy, csv, ascii, atlas, gis; empty: from the input
  std::string layer;        // -l: the layer of a GIS source
  // --densify DEG: geographic edges are straight in longitude and latitude, and their image on
  // the sheet is curved; a picture follows it within a degree unless told otherwise (0: not).
  double densify = 1;
  const cli::Placement* placement = nullptr;  // --fit: sheet text is the tablet's coordinates
};

// Reads `path` ("-" for standard input): X/Y files and CSV in sheet millimetres (degrees with
// lonlat), the programs' data files and GIS sources in degrees. Geographic lines are carried into
// the map (-140 to 220 degrees) and cut at its edge before the forward series takes them to the
// sheet; sheet points are checked by the inverse. Every point that fails is reported on `errors`
// as "FILE:LINE: reason" and marked in the layer: at its place when it has one on the sheet
// (outside the map), only counted when not (not a number, beyond a pole). The lines are split at
// failed points. Throws std::runtime_error when the input cannot be read at all.
Layer readlayer(const std::string& path, const InputOptions& options, std::FILE* errors);

}  // namespace tx::plot
