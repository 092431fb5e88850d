// Where a run's output goes, and how it gets there safely.
//
// A regular file, or a name that does not exist yet, is written under a temporary name beside it
// (in a fresh hidden directory in the same directory, so that every file of a format of several
// files, a Shapefile's .shp, .shx, .dbf and .prj, is written there under its final base name) and
// renamed into place when the run has succeeded. A failed or interrupted run removes what it
// wrote and leaves a file of the final name as it was. A device, a FIFO or standard output is
// written directly. An output that is one of the run's inputs is refused.
#pragma once

#include <string>
#include <vector>

namespace tx::cli {

class Target {
 public:
  // Decides how `path` ("-" for standard output) is written; on failure `error` holds the reason
  // and valid() is false.
  Target(const std::string& path, const std::vector<std::string>& inputs);
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool valid() const noexcept { return valid_; }
  const std::string& error() const noexcept { return error_; }
  bool standardoutput() const noexcept { return path_ == "-"; }
  bool direct() const noexcept { return staging_.empty(); }
  // The name given, for messages.
  const std::string& name() const noexcept { return path_; }
  // The path to write to: the temporary name, or the given path when written directly.
  const std::string& working() const noexcept { return working_; }

  // Renames what was written into place; false with error() set when that failed.
  bool commit();

 private:
  std::string path_, working_, staging_, error_;
  std::vector<std::string> inputs_;
  bool valid_ = false;
  bool committed_ = false;
};

// A byte stream on a file descriptor that keeps its first error.
class TextSink {
 public:
  // Opens `path` for writing ("-": standard output). A closed sink has failed().
  explicit TextSink(const std::string& path);
  ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void write(std::string_view bytes);
  // Flushes and closes; false when anything failed.
  bool close();
  bool failed() const noexcept { return error_ != 0; }
  int error() const noexcept { return error_; }

 private:
  void drain();
  void writeall(std::string_view bytes);
  int fd_ = -1;
  bool own_ = false;
  int error_ = 0;
  std::string buffer_;
};

// SIGINT, SIGTERM and SIGHUP ask the run to stop: it ends at the next batch, removes its
// temporary output, and the program then ends by the same signal.
void catchstops();
int stoprequested() noexcept;  // the signal, or 0
[[noreturn]] void endbysignal(int signal);

}  // namespace tx::cli
