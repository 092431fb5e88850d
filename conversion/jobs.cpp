/*
 * Parses a thread count from text digit by digit, falling back to the core count, itself held
 * within 1 to MaxJobs.
 */
#include "conversion/jobs.hpp"

#include <cstdlib>

#include "terrax/pool.hpp"

namespace tx {

unsigned conversionjobs(const char* text, unsigned cores) noexcept {
  const unsigned all = cores == 0 ? 1 : (cores < MaxJobs ? cores : MaxJobs);
  if (text == nullptr || *text == '\0') return all;
  unsigned long n = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return all;
    n = n * 10 + static_cast<unsigned long>(*p - '0');
    // The loop goes on past the cap so that a later non-digit still counts: "999x" gives the
    // fallback, not MaxJobs.
    if (n > MaxJobs) n = MaxJobs + 1;  // no overflow however long the digits run
  }
  if (n == 0) return all;
  return n > MaxJobs ? MaxJobs : static_cast<unsigned>(n);
}

unsigned conversionjobs() noexcept {
  return conversionjobs(std::getenv("TERRAX_JOBS"), terrax::available_threads());
}

}  // namespace tx
