// terrax fit: the placement of a digitised sheet on its tablet from control points, with the
// report of its residuals and the FIT file that inverse, forward and plot apply with --fit.
#pragma once

#include "command.hpp"

namespace tx::cli {

int runfit(Arguments args);

}  // namespace tx::cli
