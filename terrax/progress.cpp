/*
 * Draws one status line over itself on standard error, keeping in `shown_` whether there is a line
 * to erase.
 */
#include "progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace tx::cli {

Progress::Progress(bool wanted)
    : on_(wanted && ::isatty(STDERR_FILENO) == 1), start_(Clock::now()), last_(start_) {}

Progress::~Progress() { finish(); }

void Progress::update(std::size_t points, double fraction) {
  if (!on_) return;
  const auto now = Clock::now();
  if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
    return;
  last_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = static_cast<double>(points) / seconds;
  char left[32] = "";
  if (fraction > 0 && fraction <= 1) {
    // Assumes the rest runs at the pace so far, rounded to whole seconds: 10 s at fraction 0.25
    // gives 30, shown as "0:30 left".
    const long s = static_cast<long>(seconds * (1 - fraction) / fraction + 0.5);
    std::snprintf(left, sizeof left, ", %ld:%02ld left", s / 60, s % 60);
  }
  std::fprintf(stderr, "\r\033[Kterrax: %zu points, %.0f points/s%s", points, rate, left);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::finish() {
  // Clearing the flag makes a second call, such as the destructor's, write nothing.
  if (shown_) std::fprintf(stderr, "\r\033[K");
  shown_ = false;
}

}  // namespace tx::cli
