// The built program on a pseudo-terminal of its own, as its controlling terminal: output read from
// the master side, keys written to it, the size changed with TIOCSWINSZ, the modes read with
// stty -a. For runs that need more control over timing than a tmux pane gives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.hpp"

namespace tx::support {

// Reads from the terminal's master side until `text` has arrived after `from`; false after
// `patience` or when the program has closed its terminal.
inline bool readuntil(int master, std::string& out, std::string_view text, std::size_t from,
                      std::chrono::milliseconds patience = Patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (out.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

class PtyRun {
 public:
  // Starts `program` with `args` on a new 80 x 25 pseudo-terminal. modesbefore() holds the
  // terminal's modes before the program started.
  explicit PtyRun(const std::string& program, const std::vector<std::string>& args = {}) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master_, &slave, name, nullptr, &size) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    tty_ = name;
    before_ = modes();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      if (::login_tty(slave) != 0) ::_exit(126);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(slave);
  }
  ~PtyRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  std::string& output() { return out_; }
  // Waits until `text` has arrived after offset `from` of the output.
  bool readuntil(std::string_view text, std::size_t from,
                 std::chrono::milliseconds patience = Patience) {
    return support::readuntil(master_, out_, text, from, patience);
  }
  void send(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }
  void resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // The terminal's modes as stty -a shows them now, and as they were before the program.
  std::string modes() const { return shell("stty -a -F " + quote(tty_) + " 2>&1"); }
  const std::string& modesbefore() const { return before_; }
  // The exit code once the program has ended, reading its output meanwhile; -1 when it did not
  // end by itself within `patience` (it is killed) or ended by a signal.
  int wait(std::chrono::milliseconds patience = Patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return -1;
      }
      support::readuntil(master_, out_, "\x01\x02never", out_.size(),
                         std::chrono::milliseconds(10));
    }
    // What it wrote last, up to the end of the terminal's output (EIO once it is all read).
    support::readuntil(master_, out_, "\x01\x02never", out_.size(), std::chrono::seconds(2));
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string tty_;
  std::string before_;
  std::string out_;
};

}  // namespace tx::support
