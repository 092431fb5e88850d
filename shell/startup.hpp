// The start of the coprocessor build: the coprocessor class, found once for the whole run.
#pragma once

#include "numeric/coprocessor.hpp"

namespace tx {

// The program-wide class, set once by startcoprocessor and read-only afterwards.
CoprocessorClassValue CoprocessorClass() noexcept;

// The first action of the coprocessor build: determines the class from the environment and the
// processor; class 0 writes "Numeric co-processor required" and CR LF to standard output and ends
// the program with exit code 255.
void startcoprocessor() noexcept;

}  // namespace tx
