// The coprocessor class of the coprocessor build, determined once at the start of the program.
#pragma once

#include <cstdint>

namespace tx {

// 0 no coprocessor, 1 8087, 2 80287, 3 80387 or later.
using CoprocessorClassValue = std::uint8_t;

// The class as the environment variable `87` forces it, or as the processor has it: an x86-64
// processor always carries the x87 unit, whose extended format the build needs (class 3); a
// processor without 80-bit extended arithmetic has class 0. `env87` is the variable's value, or
// null when the variable is not set.
CoprocessorClassValue detectcoprocessor(const char* env87) noexcept;

// The program-wide class, set once by startcoprocessor and read-only afterwards.
CoprocessorClassValue CoprocessorClass() noexcept;

// The first action of the coprocessor build: determines the class from the environment and the
// processor; class 0 writes "Numeric co-processor required" and CR LF to standard output and ends
// the program with exit code 255.
void startcoprocessor() noexcept;

}  // namespace tx
