// The number of threads that convert the points of a file.
//
// TERRAX_JOBS=N in the environment chooses N threads, the program's own included; 1 converts
// every point on the program's own thread, one after the other. Unset, empty, or anything but a
// whole number from 1 up, it is every core the process may run on (its affinity mask). Beyond
// MaxJobs it is MaxJobs.
//
// The number never shows in what the program does: the screen's counters, the data file, its
// flushes, every stop and the exit code are the same for every N.
#pragma once

namespace tx {

inline constexpr unsigned MaxJobs = 256;

// The threads for the value `text` of TERRAX_JOBS (nullptr when unset), on a machine of `cores`
// cores (0 when unknown, taken as 1).
unsigned conversionjobs(const char* text, unsigned cores) noexcept;

// The same for this process's environment and processors.
unsigned conversionjobs() noexcept;

}  // namespace tx
