// The progress line on standard error: points done, their rate and the time left, redrawn at most
// five times a second, only on a terminal, and only once the run has lasted a second.
#pragma once

#include <chrono>
#include <cstddef>

namespace tx::cli {

class Progress {
 public:
  explicit Progress(bool wanted);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `points` done so far, `fraction` of the whole work done (0 to 1; below 0 when not known).
  void update(std::size_t points, double fraction);
  // Removes the line.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  bool on_;
  bool shown_ = false;
  Clock::time_point start_, last_;
};

}  // namespace tx::cli
