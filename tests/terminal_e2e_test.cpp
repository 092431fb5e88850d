// The terminal is always given back: whole runs of the built program in a tmux pane, ended or
// stopped by signals, limits and broken outputs, each comparing the terminal's modes (stty -a)
// before and after the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/process.hpp"
#include "tests/support/runpane.hpp"
#include "tests/support/screens.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;
using support::Pane;

const fs::path Example = fs::path(TERRAX_SOURCE_DIR) / "data" / "land110m.xy";

// The words of stty -a's output: "-icanon", "echo", "min", ...
std::set<std::string> words(const std::string& modes) {
  std::set<std::string> out;
  std::istringstream in(modes);
  for (std::string w; in >> w;) {
    if (w.back() == ';') w.pop_back();
    out.insert(w);
  }
  return out;
}

// The process's state letter from /proc: 'T' once it is stopped.
char state(pid_t pid) {
  const std::string stat = support::readfile("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// A write that fails ends the run with the run-time failure report of its error, the terminal's
// modes as they were: a file beyond the size limit is a full disk (101), a pipe whose reader has
// gone is EPIPE (32). Neither signal (SIGXFSZ, SIGPIPE) ends the program.
TEST(TerminalGivenBack, FailedWritesReportTheirError) {
  struct Case {
    const char* before;
    const char* code;
  };
  const Case cases[] = {
      {"ulimit -f 20", "101"},
      {"mkfifo land110m.DAT; (head -c 10 land110m.DAT > /dev/null &)", "032"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Pane pane("land110m.xy", "cp " + support::quote(Example.string()) + " .; " + c.before);
    ASSERT_TRUE(pane.waitfor("[modes kept]")) << pane.screen();
    const std::string screen = pane.screen();
    EXPECT_NE(screen.find(std::string("Runtime error ") + c.code + " at "), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("[exit=" + std::to_string(std::stoi(c.code)) + "]"), std::string::npos)
        << screen;
  }
}

// Stopped by a signal the program cannot catch, then continued after the shell has put the
// terminal back into cooked mode: raw mode returns and the whole screen is drawn again.
TEST(TerminalGivenBack, ContinuedAfterSigstop) {
  Pane pane;
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  const pid_t pid = pane.programpid();
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(support::waituntil([&] { return state(pid) == 'T'; }));
  ASSERT_EQ(support::runshell("stty sane -F " + support::quote(pane.tty())).exitcode, 0);
  ASSERT_EQ(support::runshell("echo scribble > " + support::quote(pane.tty())).exitcode, 0);
  ASSERT_TRUE(pane.waitfor("scribble"));
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  EXPECT_TRUE(pane.waitforscreen(support::menuscreen("\u2265")));
  const std::set<std::string> modes = words(pane.modes());
  EXPECT_TRUE(modes.contains("-icanon") && modes.contains("-echo")) << pane.modes();
  pane.keys("5");
  EXPECT_TRUE(pane.waitfor("[modes kept]"));
  EXPECT_TRUE(pane.waitfor("[exit=0]"));
}

}  // namespace
}  // namespace tx
