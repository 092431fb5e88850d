// What a command-line run may touch and what it reports, run against the built program without a
// terminal: no input is replaced, no file outside the job is written, nothing but the data reaches
// a data file, and the exit code tells a script whether every file was converted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;
using support::readfile;
using support::Scratch;
using support::writefile;

const std::string Program = TERRAX_PROGRAM;

constexpr std::string_view XyData = "0 0\r\n100 50\r\n-9999\r\n0 100\r\n-9999\r\n";
constexpr std::string_view OtherXy = "10 20\r\n-9999\r\n";

// Where the program's standard output goes: a pipe the test reads, a full device, or a pipe whose
// reading end is closed.
enum class Output { Read, Full, ClosedPipe };

// How the program is started: its parameters, its current directory, the standard descriptors it
// finds closed, and its standard output.
struct Start {
  std::vector<std::string> args;
  fs::path cwd;
  std::vector<int> closed = {};
  Output output = Output::Read;
};

// Runs the program as a job without a controlling terminal (a session of its own, standard input
// from /dev/null, standard error into a file) with the descriptors of `start` closed.
support::ChildEnd run(const Start& start) {
  std::vector<std::string> args = start.args;
  std::vector<char*> argv{const_cast<char*>(Program.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path errpath = start.cwd / ".stderr";
  support::ChildEnd end = support::runchild([&] {
    ::setsid();
    if (::chdir(start.cwd.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (start.output == Output::Full) {
      const int out = ::open("/dev/full", O_WRONLY);
      if (out < 0) ::_exit(126);
      ::dup2(out, STDOUT_FILENO);
      ::close(out);
    } else if (start.output == Output::ClosedPipe) {
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(126);
      ::close(ends[0]);
      ::dup2(ends[1], STDOUT_FILENO);
      ::close(ends[1]);
    }
    ::close(in);
    ::close(err);
    for (const int fd : start.closed) ::close(fd);
    ::execv(Program.c_str(), argv.data());
    ::_exit(127);
  });
  end.err = readfile(errpath);
  fs::remove(errpath);
  return end;
}

// The names and contents of the files of `dir`, sorted by name.
std::vector<std::pair<std::string, std::string>> contents(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    files.emplace_back(name,
                       e.is_symlink() ? "-> " + fs::read_symlink(e).string() : readfile(e.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

constexpr std::string_view CreateKey = "    Press any key to return to the main menu...";

// What the program writes for `xy` converted alone, in the given format.
std::string reference(std::string_view xy, const std::string& format) {
  const Scratch dir;
  writefile(dir / "ref.xy", xy);
  const support::ChildEnd end = run({{"ref.xy", format}, dir.path()});
  EXPECT_EQ(end.exitcode, 0) << end.err;
  return readfile(dir / "ref.DAT");
}

// A wildcard run whose outputs are files of its own list: a.DAT gives a.NEW and a.NEW gives
// a.DAT; map.0 gives map.DAT, itself an input. Such an output is shown as one that cannot be
// created, so no input is ever replaced, whether it has been read or not; the others convert.
TEST(RunSafety, WildcardOutputsNeverReplaceTheRunsInputs) {
  const struct {
    std::vector<std::pair<std::string, std::string_view>> inputs;
    std::vector<std::string> refused;  // inputs whose output is one of the inputs
    std::string converted;             // the one input converted, if any, into `output`
    std::string output;
  } cases[] = {
      {{{"a.DAT", OtherXy}, {"a.NEW", XyData}}, {"a.DAT", "a.NEW"}, "", ""},
      {{{"map.0", OtherXy}, {"map.DAT", XyData}}, {"map.0"}, "map.DAT", "map.NEW"},
  };
  for (const std::string format : {"-Fasc", "-Fatl"}) {
    for (const auto& c : cases) {
      const Scratch dir;
      fs::create_directory(dir / "d");
      for (const auto& [name, bytes] : c.inputs) writefile(dir / "d" / name, bytes);
      const support::ChildEnd end = run({{"d/*", format}, dir.path()});
      const std::string what = format + " " + c.inputs.front().first;
      EXPECT_EQ(end.exitcode, 1) << what << "\n" << end.err;
      EXPECT_EQ(end.out, "") << what;
      for (const auto& [name, bytes] : c.inputs) {
        EXPECT_EQ(readfile(dir / "d" / name), bytes) << what << ": " << name << " replaced";
      }
      std::size_t boxes = 0;
      for (auto at = end.err.find(CreateKey); at != std::string::npos;
           at = end.err.find(CreateKey, at + 1)) {
        ++boxes;
      }
      EXPECT_EQ(boxes, c.refused.size()) << what << "\n" << end.err;
      const std::size_t files = c.inputs.size() + (c.output.empty() ? 0 : 1);
      EXPECT_EQ(contents(dir / "d").size(), files) << what;
      if (!c.output.empty()) {
        std::string_view bytes;
        for (const auto& [name, b] : c.inputs)
          if (name == c.converted) bytes = b;
        EXPECT_EQ(readfile(dir / "d" / c.output), reference(bytes, format)) << what;
      }
    }
  }
}

// A symbolic link at the output's name is never followed, wherever it points: the output is
// refused as one that cannot be created, and the link and its target stay as they were. A link
// in the directory part of the name is the user's own path and is followed.
TEST(RunSafety, OutputNameThatIsASymbolicLinkIsRefused) {
  const struct {
    std::string what;
    std::string target;  // of the link a.DAT
  } cases[] = {
      {"a file outside the job", "victim.txt"},
      {"a missing file", "created-through-the-link.txt"},
      {"the input itself", "a.xy"},
      {"a device", "/dev/null"},
  };
  for (const auto& c : cases) {
    const Scratch dir;
    writefile(dir / "a.xy", XyData);
    writefile(dir / "victim.txt", "precious\n");
    fs::create_symlink(c.target, dir / "a.DAT");
    const auto before = contents(dir.path());
    const support::ChildEnd end = run({{"a.xy"}, dir.path()});
    EXPECT_EQ(end.exitcode, 1) << c.what << "\n" << end.err;
    EXPECT_TRUE(contains(end.err, "    * I/O-Error ! *")) << c.what << "\n" << end.err;
    EXPECT_TRUE(contains(end.err, CreateKey)) << c.what;
    EXPECT_EQ(contents(dir.path()), before) << c.what;
  }

  const Scratch dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink("real", dir / "via");
  writefile(dir / "real" / "a.xy", XyData);
  const support::ChildEnd end = run({{"via/a.xy"}, dir.path()});
  EXPECT_EQ(end.exitcode, 0) << end.err;
  EXPECT_EQ(readfile(dir / "real" / "a.DAT"), reference(XyData, "-Fasc"));
}

// Started with standard input, output or error closed, the program opens them on /dev/null
// first: the input and the output never take their numbers, so neither the failure report nor
// the screen's text lands in the data file, and the input is not taken for standard input.
TEST(RunSafety, ClosedStandardDescriptorsKeepTheDataFileClean) {
  const std::string good(XyData);
  const std::string before = "1 1\r\n-9999\r\n";
  const std::string bad = before + "1,5 2\r\n-9999\r\n";
  const struct {
    std::vector<int> closed;
    std::string xy;
    int exitcode;
    std::string written;  // the data file holds what this converts to
  } cases[] = {
      {{0, 1, 2}, bad, 106, before}, {{1, 2}, bad, 106, before}, {{1}, bad, 106, before},
      {{0, 1, 2}, good, 0, good},    {{1, 2}, good, 0, good},    {{0}, good, 0, good},
      {{2}, good, 0, good},
  };
  for (const auto& c : cases) {
    const Scratch dir;
    writefile(dir / "f.xy", c.xy);
    std::string what = "closed:";
    for (const int fd : c.closed) what += " " + std::to_string(fd);
    const support::ChildEnd end = run({{"f.xy"}, dir.path(), c.closed});
    EXPECT_EQ(end.exitcode, c.exitcode) << what;
    EXPECT_EQ(readfile(dir / "f.DAT"), reference(c.written, "-Fasc")) << what;
    EXPECT_EQ(readfile(dir / "f.xy"), c.xy) << what;
  }
}

// A relative name is opened as given, however deep the current directory lies: here its full path
// is longer than the system takes in one name (4096 bytes), and the file converts all the same,
// alone and through a wildcard, its output written beside it.
TEST(RunSafety, RelativeNameOpensInADeepDirectory) {
  const Scratch dir;
  const std::string expected = reference(XyData, "-Fasc");
  const std::string level(100, 'd');
  constexpr int Levels = 45;
  for (const std::string pattern : {"f.xy", "*.xy"}) {
    // Everything below the scratch directory is made, used and removed by relative names.
    const support::ChildEnd end = support::runchild([&] {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      for (int k = 0; k < Levels; ++k) {
        if (::mkdir(level.c_str(), 0755) != 0 || ::chdir(level.c_str()) != 0) ::_exit(126);
      }
      writefile("f.xy", XyData);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(Program.c_str(), Program.c_str(), pattern.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      std::printf("exit=%d\n%s", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  readfile("f.DAT").c_str());
      ::unlink("f.DAT");
      ::unlink("f.xy");
      for (int k = 0; k < Levels; ++k) {
        if (::chdir("..") != 0 || ::rmdir(level.c_str()) != 0) ::_exit(125);
      }
    });
    EXPECT_EQ(end.exitcode, 0) << pattern;
    EXPECT_EQ(end.out, "exit=0\n" + expected) << pattern;
  }
}

// The exit code of every kind of command-line run: 0 only when every file asked for was
// converted (or for a help request and a written version line), 1 when some file was not, 2 for a
// bad command line; the run-time failure reports keep their error numbers, also where the report
// itself cannot be written.
TEST(RunSafety, ExitCodes) {
  const struct {
    std::vector<std::string> args;
    int exitcode;
    Output output = Output::Read;
  } cases[] = {
      {{"good.xy"}, 0},
      {{"good.xy", "-Fatl"}, 0},
      {{"g*.xy"}, 1},   // not a wildcard: the file "g*.xy" is missing
      {{"*.xy"}, 106},  // bad.xy, the first in name order, stops the run
      {{"maps/*.xy"}, 0},
      {{"maps/*.none"}, 1},
      {{"missing.xy"}, 1},
      {{"dir.xy"}, 1},
      {{"out/a.xy"}, 1},  // its output out/a.DAT is a directory
      {{"two/*.xy"}, 1},  // two/a.1.xy and two/a.2.xy both give two/a.DAT
      {{"bad.xy"}, 106},
      {{"bad.xy"}, 106, Output::ClosedPipe},
      {{"bad.xy"}, 106, Output::Full},
      {{"a", "b", "c"}, 2},
      {{"good.xy", "-Fxyz"}, 2},
      {{"-Fatl", "good.xy"}, 2},
      {{"data.*"}, 2},
      {{"?"}, 0},
      {{"-h"}, 0},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--version"}, 101, Output::Full},
      {{"--version"}, 32, Output::ClosedPipe},  // EPIPE
  };
  for (const auto& c : cases) {
    const Scratch dir;
    writefile(dir / "good.xy", XyData);
    writefile(dir / "bad.xy", "1,5 2\r\n-9999\r\n");
    fs::create_directory(dir / "dir.xy");
    fs::create_directories(dir / "maps");
    writefile(dir / "maps" / "a.xy", XyData);
    writefile(dir / "maps" / "b.xy", OtherXy);
    fs::create_directories(dir / "out" / "a.DAT");
    writefile(dir / "out" / "a.xy", XyData);
    fs::create_directory(dir / "two");
    writefile(dir / "two" / "a.1.xy", XyData);
    writefile(dir / "two" / "a.2.xy", OtherXy);
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "] ";
    const support::ChildEnd end = run({c.args, dir.path(), {}, c.output});
    EXPECT_EQ(end.exitcode, c.exitcode) << what << static_cast<int>(c.output) << "\n" << end.err;
  }
}

}  // namespace
}  // namespace tx
