// The programs' answer to an inverse transformation that gave no point.
//
// Each way a solve can end without a point has the message the solver's routines write on the
// console, and every one ends the program with exitcode::SolverStop, for a conversion that could
// not be finished must not look like a success:
//   IterationLimit       "MAXITS exceeded in newt"
//   SingularJacobian     "pause in LUDCMP - singular matrix", a wait for one typed line, then
//                        the same as ConvergenceProblems
//   ConvergenceProblems  "Convergence problems in xy2cnewt"
// each message followed by a line end.
#pragma once

#include "numeric/real.hpp"
#include "projection/inverse.hpp"

namespace tx {

// The pause of a singular Jacobian: the message, then a wait for one typed line, which is taken
// whole and ignored.
void pausesingular();

// Returns for SolveEnd::Solved; ends the program for the others.
void endunsolved(SolveEnd end);

// xy2c as the programs run it: a solve without a point ends the program.
inline void solvepoint(Real x, Real y, Real& lat, Real& lon) { endunsolved(xy2c(x, y, lat, lon)); }

}  // namespace tx
