// The terminal is always given back: whole runs of the built program in a tmux pane, ended or
// stopped by signals, limits and broken outputs, each comparing the terminal's modes (stty -a)
// before and after the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/process.hpp"
#include "tests/support/pty.hpp"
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

// What the process waits for in the kernel ("wait_for_partner": the open of a FIFO).
std::string wchan(pid_t pid) {
  return support::readfile("/proc/" + std::to_string(pid) + "/wchan");
}

// The break key ends the program with exit code 255 in a file operation that would never end: the
// open of a FIFO without a writer or a reader, and the endless read of a device; each with the
// screen as it stands when the wait begins.
TEST(TerminalGivenBack, BreakEndsAnEndlessFileOperation) {
  const std::string example = support::quote(Example.string());
  struct Case {
    std::string arguments, before;
    const char* shown;  // the screen before the break; nullptr: the program waits in an open
  };
  const Case cases[] = {
      {"w.xy", "mkfifo w.xy", nullptr},
      {"o.xy", "cp " + example + " o.xy; mkfifo o.DAT", "Saving transformed data to "},
      {"z.xy", "ln -s /dev/zero z.xy", "Saving transformed data to "},
      {"", "ln -s /dev/zero z.xy", "Saving transformed data to "},  // menu choice 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Pane pane(c.arguments, c.before);
    if (c.arguments.empty()) {
      ASSERT_TRUE(pane.waitfor("5. Quit"));
      pane.keys("3");
      ASSERT_TRUE(pane.waitfor("Enter complete Filename with X/Y-Data:"));
      pane.type("z.xy");
      pane.keys("Enter");
    }
    if (c.shown != nullptr) {
      ASSERT_TRUE(pane.waitfor(c.shown));
    }
    ASSERT_TRUE(support::waituntil([&] { return fs::exists(pane / "pid"); }));
    const pid_t pid = pane.programpid();
    if (c.shown == nullptr || c.before.find("mkfifo o.DAT") != std::string::npos) {
      ASSERT_TRUE(support::waituntil([&] { return wchan(pid) == "wait_for_partner"; }))
          << wchan(pid);
    }
    pane.keys("C-c");
    ASSERT_TRUE(pane.waitfor("[modes kept]"));
    EXPECT_TRUE(pane.waitfor("^C\n[exit=255]"));
  }
}

// The controlling terminal is the screen and the keyboard: a name that leads to it, as input or as
// output, is refused with the I/O-Error box, and the run ends as one that converted nothing.
TEST(TerminalGivenBack, TheTerminalIsNoDataFile) {
  struct Case {
    std::string arguments, before;
    const char* question;
    const char* answer;
  };
  const Case cases[] = {
      {"/dev/tty", "", "Try again ? [y/n]", "n"},
      {"\"$(tty)\"", "", "Try again ? [y/n]", "n"},
      {"t.xy", "cp " + support::quote(Example.string()) + " t.xy; ln -s /dev/tty t.DAT",
       "Press any key to return to the main menu...", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Pane pane(c.arguments, c.before);
    ASSERT_TRUE(pane.waitfor("I/O-Error !"));
    ASSERT_TRUE(pane.waitfor(c.question));
    pane.keys(c.answer);
    ASSERT_TRUE(pane.waitfor("[modes kept]"));
    EXPECT_TRUE(pane.waitfor("[exit=1]"));
  }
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

// Resizes and breaks that arrive at random moments just after a screen update all reach the
// program at once: none waits for the next key. A break ends the program with 255 and the
// terminal's modes as they were.
TEST(TerminalWakes, ResizesAndBreaksJustAfterAScreenUpdate) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> pause(0, 40);  // microseconds after the frame arrived
  // Spins rather than sleeps: a sleep alone takes longer than the moment that matters.
  const auto wait = [&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(pause(random));
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  // Longer than any redraw on a loaded machine; a signal left unseen waits for ever.
  constexpr auto Prompt = std::chrono::seconds(5);
  int lostresizes = 0, lostbreaks = 0;
  {
    support::PtyRun run(TERRAX_PROGRAM);
    ASSERT_TRUE(run.readuntil("5. Quit", 0));
    for (int i = 0; i < 200; ++i) {
      const std::size_t mark = run.output().size();
      wait();
      run.resize(i % 2 == 0 ? 100 : 80, i % 2 == 0 ? 30 : 25);
      if (!run.readuntil("5. Quit", mark, Prompt)) ++lostresizes;
    }
    run.send("5");
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(run.modes(), run.modesbefore());
  }
  for (int i = 0; i < 60; ++i) {
    support::PtyRun run(TERRAX_PROGRAM);
    ASSERT_TRUE(run.readuntil("5. Quit", 0));
    wait();
    run.send("\x03");
    const int code = run.wait(Prompt);
    if (code == -1) {
      ++lostbreaks;  // killed: its modes tell nothing
    } else {
      EXPECT_EQ(code, 255);
      EXPECT_EQ(run.modes(), run.modesbefore());
    }
  }
  EXPECT_EQ(lostresizes, 0);
  EXPECT_EQ(lostbreaks, 0);
}

}  // namespace
}  // namespace tx
