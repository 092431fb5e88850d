// Runs a piece of code in a child process and collects what the process ends with: its exit code
// and what it wrote to standard output. For the ends of the program (failure reports, stops).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace tx::testing {

struct ChildEnd {
  int exitcode = -1;  // -1 when the child did not exit normally
  std::string out;    // its standard output
};

template <typename Body>
ChildEnd runchild(Body body) {
  std::cout.flush();
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    body();
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    end.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) end.exitcode = WEXITSTATUS(status);
  return end;
}

}  // namespace tx::testing
