/*
 * Writes a run's output so that a run which stops early leaves an existing regular file as it was.
 * Target gives out a working path in a staging directory; the output is written there and commit
 * moves it into place, while destruction without a commit removes it. TextSink buffers text on its
 * way to a descriptor and keeps the first error. The stop signal is a process-wide flag, which
 * TextSink reads when a write is interrupted.
 */
#include "output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tx::cli {
namespace fs = std::filesystem;

namespace {

// Both numbers are compared because an inode number is unique only within its own device.
bool sameinode(const struct stat& a, const struct stat& b) noexcept {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` is one of the inputs, by device and inode.
bool isinput(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (::stat(path.c_str(), &out) != 0) return false;
  for (const std::string& in : inputs) {
    // Standard input is looked at through its descriptor, so that a file is also recognised when
    // it came in by redirection.
    struct stat st {};
    if (in == "-" ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(in.c_str(), &st) == 0)
      if (S_ISREG(st.st_mode) && sameinode(st, out)) return true;
  }
  return false;
}

}  // namespace

Target::Target(const std::string& path, const std::vector<std::string>& inputs)
    : path_(path), working_(path), inputs_(inputs) {
  if (path == "-") {
    valid_ = true;
    return;
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error_ = path + ": is a directory";
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    valid_ = true;  // a device or a FIFO: written directly
    return;
  }
  if (exists && isinput(path, inputs)) {
    error_ = path + ": is an input of this run; it is not replaced";
    return;
  }
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Staging beside the target keeps both on one file system, where rename can replace the old file
  // in one step; a directory elsewhere could make it fail with EXDEV.
  std::string pattern = (dir / ".terrax-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  staging_ = pattern;
  working_ = (fs::path(staging_) / target.filename()).string();
  valid_ = true;
}

Target::~Target() {
  if (!staging_.empty()) {
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
  }
}

bool Target::commit() {
  if (staging_.empty()) return true;
  const fs::path dir = fs::path(path_).has_parent_path() ? fs::path(path_).parent_path() : ".";
  std::error_code ec;
  std::vector<fs::path> files;
  // Everything in the directory is moved, since an output may be several files: out.shp and
  // out.dbf go out together.
  for (const auto& entry : fs::directory_iterator(staging_, ec)) files.push_back(entry.path());
  if (ec) {
    error_ = staging_ + ": " + ec.message();
    return false;
  }
  // Nothing is renamed over an input: every destination is checked before the first rename.
  for (const fs::path& f : files) {
    const std::string dest = (dir / f.filename()).string();
    if (isinput(dest, inputs_)) {
      error_ = dest + ": is an input of this run; it is not replaced";
      return false;
    }
  }
  for (const fs::path& f : files) {
    const fs::path dest = dir / f.filename();
    if (::rename(f.c_str(), dest.c_str()) != 0) {
      error_ = dest.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  fs::remove_all(staging_, ec);
  // An empty staging_ makes a second commit succeed at once and leaves the destructor nothing to
  // remove.
  staging_.clear();
  committed_ = true;
  return true;
}

TextSink::TextSink(const std::string& path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0)
    error_ = errno;
  else
    own_ = true;
}

TextSink::~TextSink() {
  if (own_) ::close(fd_);
}

void TextSink::writeall(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && error_ == 0) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal that is no stop is tried again; after a stop, EINTR is
      // kept as the error, which ends this loop and turns later writes away.
      if (errno == EINTR && stoprequested() == 0) continue;
      error_ = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
}

void TextSink::drain() {
  writeall(buffer_);
  buffer_.clear();
}

void TextSink::write(std::string_view bytes) {
  if (error_ != 0) return;
  // A large piece goes out as it is, after what is buffered, without a copy.
  if (bytes.size() >= (1u << 16)) {
    drain();
    writeall(bytes);
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= (1u << 16)) drain();
}

bool TextSink::close() {
  if (error_ == 0) drain();
  if (own_) {
    // Cleared before closing so that the destructor does not close the same descriptor number
    // again.
    own_ = false;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  }
  return error_ == 0;
}

namespace {
// The one program-wide value of the converter: the stop signal a handler has received.
std::atomic<int> StopSignal{0};

// Does no more than store the number, as little else may be done inside a signal handler.
extern "C" void onstop(int signal) { StopSignal.store(signal); }
}  // namespace

void catchstops() {
  struct sigaction sa {};
  sa.sa_handler = onstop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns, and the run can stop
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

int stoprequested() noexcept { return StopSignal.load(); }

void endbysignal(int signal) {
  struct sigaction sa {};
  // With the default action back, raise ends the process as killed by that signal, which a calling
  // shell can tell from a plain exit. _exit is reached only if the signal does not end it, with
  // 128 + 2 = 130 for SIGINT.
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal, &sa, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace tx::cli
