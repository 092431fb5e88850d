// terrax fit: the placement of a digitised sheet on its tablet from control points, with the
// report of its residuals and the FIT file that inverse, forward and plot apply with --fit.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "command.hpp"
#include "fitmodel.hpp"

namespace tx::cli {

int runfit(Arguments args);

// A control file read and fitted: its name in messages ("<stdin>" for "-"), its control points,
// and the fit, where one is possible. Every fault is reported on `errors` as terrax fit reports
// it; status is the exit status of terrax fit for this file (ExitUsage when there is no fit).
struct Registration {
  std::string name;
  ControlSet set;
  std::optional<Fit> fit;
  int status = ExitUsage;
};
Registration registration(const std::string& path, Model model, const Unit& unit,
                          std::FILE* errors);

// Names each suspect control point of the fit on `errors`:
// "FILE:LINE: suspect control point (residual N mm)".
void reportsuspects(const Registration& r, std::FILE* errors);

}  // namespace tx::cli
