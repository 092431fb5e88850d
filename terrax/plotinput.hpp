// The inputs of the plot: each file read and carried to the sheet as one layer of the picture.
#pragma once

#include <cstdio>
#include <string>

#include "picture.hpp"

namespace tx::plot {

enum class Units { sheet, degrees };

// Reads the X/Y file `path` ("-" for standard input): points in sheet millimetres, or longitude
// and latitude in degrees, the segments ended by the -9999 line. Every point that fails is
// reported on `errors` as "FILE:LINE: reason" and marked in the layer; the line is split there.
// Throws std::runtime_error when the file cannot be read.
Layer readxy(const std::string& path, Units units, std::FILE* errors);

}  // namespace tx::plot
