// Whole runs of the built program: in an 80 x 25 tmux window (keys sent with send-keys, the
// screen read with capture-pane) and without any controlling terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numeric/real.hpp"
#include "tests/support/process.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/runpane.hpp"
#include "tests/support/screens.hpp"
#include "tests/support/tmuxpane.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;
using support::Patience;

using support::Pane;

std::vector<std::string> menurows() { return support::menuscreen("\u2265"); }

TEST(EndToEnd, MenuForwardConversionQuit) {
  Pane pane;
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  EXPECT_EQ(pane.rows(), menurows());

  // A resize back and forth leaves no garbled screen.
  pane.tmux("resize-window -x 100 -y 30");
  pane.tmux("resize-window -x 50 -y 12");
  pane.tmux("resize-window -x 80 -y 25");
  pane.keys("x");  // ignored
  EXPECT_TRUE(pane.waitforscreen(menurows()));

  pane.keys("1");
  ASSERT_TRUE(pane.waitfor("Enter longitude:"));
  pane.keys("130 Enter 45 Enter");
  ASSERT_TRUE(pane.waitfor("again [y/n]"));
  const std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[4], "    Enter longitude: 130");
  EXPECT_EQ(rows[5], "    Enter latitude : 45");
  EXPECT_EQ(rows[8], "    x =  149.40 mm relative to central meridian");
  EXPECT_EQ(rows[9], "    y =  111.66 mm relative to Equator");
  EXPECT_EQ(rows[12], "    ....again [y/n]");

  pane.keys("n");
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  pane.keys("5");
  ASSERT_TRUE(pane.waitfor("[modes kept]"));
  const std::vector<std::string> after = pane.rows();
  EXPECT_EQ(after[0], "[exit=0]") << "Quit leaves a cleared screen";
}

TEST(EndToEnd, MenuInverseConversionBackToTheMenu) {
  Pane pane;
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  pane.keys("2");
  ASSERT_TRUE(pane.waitfor("Enter x in [mm]"));
  pane.keys("149.40 Enter 111.66 Enter");
  ASSERT_TRUE(pane.waitfor("again [y/n]"));
  const std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[4], "    Enter x in [mm] relative to central meridian (E -> +): 149.40");
  EXPECT_EQ(rows[5], "    Enter y in [mm] relative to Equator (N -> +)         : 111.66");
  EXPECT_EQ(rows[8], "    lon =  130.00\u00b0");
  EXPECT_EQ(rows[9], "    lat =   45.00\u00b0");
  EXPECT_EQ(rows[12], "    ....again [y/n]");

  pane.keys("n");
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  EXPECT_EQ(pane.rows(), menurows());
  pane.keys("5");
  ASSERT_TRUE(pane.waitfor("[modes kept]"));
  EXPECT_EQ(pane.rows()[0], "[exit=0]");
}

TEST(EndToEnd, PointTheInverseCannotFind) {
  // Far beyond the pole line: the coprocessor build runs out of Newton iterations and stops with
  // the solver's exit code, the standard build overflows first.
  Pane pane;
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  pane.keys("2");
  ASSERT_TRUE(pane.waitfor("Enter x in [mm]"));
  pane.keys("50 Enter 2000 Enter");
  ASSERT_TRUE(pane.waitfor("[modes kept]"));
  const std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[5], "    Enter y in [mm] relative to Equator (N -> +)         : 2000");
  if (CoprocessorBuild) {
    EXPECT_EQ(rows[6], "MAXITS exceeded in newt");
    EXPECT_EQ(rows[7], "[exit=254]");
  } else {
    EXPECT_TRUE(rows[6].starts_with("Runtime error 205 at ")) << rows[6];
    EXPECT_EQ(rows[7], "[exit=205]");
  }
}

TEST(EndToEnd, CtrlCEndsWithExitCode255) {
  {
    Pane pane;
    ASSERT_TRUE(pane.waitfor("5. Quit"));
    pane.keys("C-c");
    ASSERT_TRUE(pane.waitfor("[modes kept]"));
    // The line end after "^C" and the shell's lines may have scrolled the screen.
    const std::vector<std::string> rows = pane.rows();
    const auto at = std::find(rows.begin(), rows.end(), "       5. Quit^C");
    ASSERT_NE(at, rows.end());
    EXPECT_EQ(at[1], "[exit=255]");
  }
  {
    Pane pane;  // in the middle of a typed line
    ASSERT_TRUE(pane.waitfor("5. Quit"));
    pane.keys("1");
    ASSERT_TRUE(pane.waitfor("Enter longitude:"));
    pane.keys("12");
    ASSERT_TRUE(pane.waitfor("Enter longitude: 12"));
    pane.keys("C-c");
    ASSERT_TRUE(pane.waitfor("[modes kept]"));
    const std::vector<std::string> rows = pane.rows();
    EXPECT_EQ(rows[4], "    Enter longitude: 12^C");
    EXPECT_EQ(rows[5], "[exit=255]");
  }
  {
    Pane pane("coast.xy -Fx");  // at a wait for any key
    ASSERT_TRUE(pane.waitfor("Press any key for syntax help."));
    pane.keys("C-c");
    ASSERT_TRUE(pane.waitfor("[modes kept]"));
    const std::vector<std::string> rows = pane.rows();
    const auto at = std::find(rows.begin(), rows.end(), "[exit=255]");
    ASSERT_NE(at, rows.end());
    EXPECT_TRUE(at[-1].ends_with("^C")) << at[-1];
  }
}

TEST(EndToEnd, RuntimeErrorReportAndExitCode) {
  // A longitude whose x overflows the working real.
  const std::string huge = CoprocessorBuild ? "1e200" : "1e30";
  Pane pane;
  ASSERT_TRUE(pane.waitfor("5. Quit"));
  pane.keys("1");
  ASSERT_TRUE(pane.waitfor("Enter longitude:"));
  pane.keys(huge + " Enter 0 Enter");
  ASSERT_TRUE(pane.waitfor("[modes kept]"));
  const std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[5], "    Enter latitude : 0");
  EXPECT_TRUE(rows[6].starts_with("Runtime error 205 at ")) << rows[6];
  EXPECT_EQ(rows[6].size(), std::string("Runtime error 205 at 0000:0000.").size());
  EXPECT_EQ(rows[7], "[exit=205]");
}

TEST(EndToEnd, TerminationSignalsRestoreTheTerminal) {
  for (const int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGRTMIN + 2}) {
    Pane pane;
    ASSERT_TRUE(pane.waitfor("5. Quit"));
    ASSERT_EQ(::kill(pane.programpid(), sig), 0);
    ASSERT_TRUE(pane.waitfor("[modes kept]"));
    // Ended as the signal ends a process.
    EXPECT_TRUE(pane.waitfor("[exit=" + std::to_string(128 + sig) + "]"));
  }
}

// Any parameter at all leads past the menu: here three, which show the syntax help at once and
// end as a bad command line does.
TEST(EndToEnd, WithParametersEndsAtOnce) {
  Pane pane("anything -Fasc more");
  ASSERT_TRUE(pane.waitfor("[modes kept]"));
  const std::vector<std::string> rows = pane.rows();
  EXPECT_EQ(rows[4], std::string("     Syntax: ") + (CoprocessorBuild ? "TERRAX87" : "TERRAXON") +
                         " Filename [-Fasc]");
  EXPECT_EQ(rows[18], "[exit=2]");
}

using support::readuntil;

TEST(EndToEnd, PseudoTerminalModesAndResize) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(TERRAX_PROGRAM, TERRAX_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string out;
  ASSERT_TRUE(readuntil(master, out, "5. Quit", 0));
  termios modes{};
  ASSERT_EQ(::tcgetattr(master, &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u) << "raw while the program runs";
  EXPECT_NE(modes.c_lflag & ISIG, 0u) << "Ctrl-C still signals";
  EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(out.find("\x1b[2J"), out.rfind("\x1b[2J")) << "one clear screen at the menu";

  // A new size: the whole screen is drawn again, from a cleared terminal.
  const std::size_t mark = out.size();
  size.ws_row = 40;
  size.ws_col = 120;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  ASSERT_TRUE(readuntil(master, out, "5. Quit", mark));
  EXPECT_NE(out.find("\x1b[2J", mark), std::string::npos);

  int status = 0;
  ASSERT_EQ(::write(master, "5", 1), 1);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(::tcgetattr(master, &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN),
            tcflag_t{ECHO | ICANON | ISIG | IEXTEN})
      << "the terminal's modes are back";
  EXPECT_EQ(modes.c_iflag & (IXON | ICRNL), tcflag_t{IXON | ICRNL});
  EXPECT_NE(modes.c_oflag & OPOST, 0u);
  EXPECT_NE(modes.c_cc[VSUSP], _POSIX_VDISABLE);
  ::close(master);
}

// Runs the program in a new session (so without a controlling terminal), standard input from
// /dev/null; kills it when it runs past the patience.
support::ChildEnd runwithoutterminal(const std::vector<std::string>& arguments) {
  return support::runprogram(TERRAX_PROGRAM, arguments, support::environment());
}

TEST(EndToEnd, WithoutATerminalNothingHangs) {
  const support::ChildEnd run = runwithoutterminal({});
  EXPECT_EQ(run.exitcode, 255) << "the key read meets the end of input: a break";
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "no escape sequences";
  std::string expected;
  std::vector<std::string> rows = menurows();
  rows[22] += "^C";
  rows.resize(23);
  for (const std::string& r : rows) expected += r + "\n";
  EXPECT_EQ(run.err, expected);

  // A missing file asks "Try again ? [y/n]", which no one can answer: it is taken as "n", and the
  // run ends as one that converted nothing.
  const support::ChildEnd batch = runwithoutterminal({"no-such-file.xy"});
  EXPECT_EQ(batch.exitcode, 1);
  EXPECT_NE(batch.err.find("    Try again ? [y/n]\n"), std::string::npos) << batch.err;
}

}  // namespace
}  // namespace tx
