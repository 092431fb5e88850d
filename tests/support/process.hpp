// Child processes and files for the tests: a shell command's output, a whole file, a scratch
// directory, and a piece of code or the built program run in a child process whose end (exit code,
// standard output and standard error) the test then examines.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/failure.hpp"

extern char** environ;

namespace tx::support {

namespace fs = std::filesystem;

// How long a test waits for a child or a screen: generous, as a loaded machine may be slow to
// start a program under the sanitizers.
inline constexpr std::chrono::seconds Patience{60};

// Asks `done` every 50 ms until it says yes; false when the patience has run out first.
template <typename Done>
bool waituntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + Patience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// `s` as one word for the shell, in single quotes.
inline std::string quote(std::string_view s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` as the whole content of a file.
inline void writefile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a child process ended with.
struct ChildEnd {
  int exitcode = -1;  // -1 when the child did not exit normally
  std::string out;    // its standard output
  std::string err;    // its standard error, where it was collected
};

// Runs `command` with /bin/sh; its exit code and standard output.
inline ChildEnd runshell(const std::string& command) {
  ChildEnd end;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) end.out.append(buffer, n);
    const int status = ::pclose(p);
    if (status != -1 && WIFEXITED(status)) end.exitcode = WEXITSTATUS(status);
  }
  return end;
}

// The standard output of `command`.
inline std::string shell(const std::string& command) { return runshell(command).out; }

// A fresh directory under the temporary directory, removed with everything in it at the end.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix = "terrax") {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory " << pattern;
    root_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& path() const { return root_; }
  fs::path operator/(const std::string& name) const { return root_ / name; }

 private:
  fs::path root_;
};

// Runs `body` in a child process, its standard output collected through a pipe; the child ends
// with exit code 0 when `body` returns. A child still running after the patience is killed.
template <typename Body>
ChildEnd runchild(Body body) {
  std::cout.flush();
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    orreport(body);  // an arithmetic failure ends the child as it ends the program
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildEnd end;
  const auto until = std::chrono::steady_clock::now() + Patience;
  for (;;) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the child process ran past the patience and was killed";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    end.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) end.exitcode = WEXITSTATUS(status);
  return end;
}

// The test's own environment as "NAME=value" entries, without the variables named in `except`.
inline std::vector<std::string> environment(std::initializer_list<std::string_view> except = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool kept = true;
    for (const std::string_view name : except) {
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
        kept = false;
    }
    if (kept) env.emplace_back(entry);
  }
  return env;
}

// Runs `program` with the parameters `args` and exactly the environment `env`, in `cwd` (the
// test's own when empty), as a job without a controlling terminal: a session of its own and
// standard input from /dev/null. Both its standard output and its standard error are collected.
inline ChildEnd runprogram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const fs::path& cwd = {}) {
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Standard error goes to a file without a name, read back once the program has ended: two
  // pipes would need reading in turn lest the program block on a full one.
  std::FILE* err = std::tmpfile();
  if (err == nullptr) return {};
  ChildEnd end = runchild([&] {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0)) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  });
  std::rewind(err);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, err)) > 0;)
    end.err.append(buffer, n);
  std::fclose(err);
  return end;
}

}  // namespace tx::support
