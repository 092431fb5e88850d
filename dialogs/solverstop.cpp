/*
 * Maps how a solve ended to a plain return or to console messages followed by the end of the
 * program.
 */
#include "dialogs/solverstop.hpp"

#include "console/console.hpp"
#include "console/failure.hpp"

namespace tx {

void pausesingular() {
  writestr("pause in LUDCMP - singular matrix");
  writeln();
  readln();  // waits for a typed line and ignores it
}

void endunsolved(SolveEnd end) {
  switch (end) {
    case SolveEnd::Solved:
      return;
    case SolveEnd::IterationLimit:
      writestr("MAXITS exceeded in newt");
      writeln();
      // No break is needed, because endprogram ends the program; if it returned, control would run
      // into the singular matrix case.
      endprogram(exitcode::SolverStop);
    case SolveEnd::SingularJacobian:
      pausesingular();
      [[fallthrough]];
    case SolveEnd::ConvergenceProblems:
      writestr("Convergence problems in xy2cnewt");
      writeln();
      endprogram(exitcode::SolverStop);
  }
}

}  // namespace tx
