// The coprocessor class of the coprocessor build (shell/startup.hpp finds it once for the run).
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

}  // namespace tx
