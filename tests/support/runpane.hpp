// One program run in its own tmux server, in a scratch directory. The pane's shell records the
// terminal's modes (stty -a) before and after the run and the exit code, then stays so that the
// screen can still be read: "[exit=N]" and "[modes kept]" or "[modes changed]" follow the run.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

#include "tests/support/process.hpp"
#include "tests/support/tmuxpane.hpp"

namespace tx::support {

class Pane : private Scratch, public TmuxPane {
 public:
  // `arguments` follow the program on its command line, as the shell reads them; `before` is a
  // shell line run first in the same shell (a resource limit, a file to make), in the directory.
  explicit Pane(const std::string& arguments = "", const std::string& before = "")
      : Scratch("terrax-e2e"), TmuxPane(path(), script(path(), arguments, before)) {}

  using Scratch::path;
  using Scratch::operator/;
  pid_t programpid() const { return std::stoi(readfile(path() / "pid")); }
  // The terminal's modes as stty -a shows them now.
  std::string modes() const { return shell("stty -a -F " + quote(tty()) + " 2>&1"); }
  std::string tty() const {
    std::string name = tmux("display-message -p '#{pane_tty}'");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

 private:
  // Writes run.sh into `dir`; the command that runs it. The directory comes first: it outlives
  // the server.
  static std::string script(const fs::path& dir, const std::string& arguments,
                            const std::string& before) {
    const std::string d = dir.string();
    // The shell shares the program's process group: it must outlive a Ctrl-C.
    std::ofstream out(dir / "run.sh");
    out << "trap : INT\n"
        << "cd '" << d << "'\n"
        << "stty -a > '" << d << "/before'\n"
        << before << "\n"
        << "sh -c 'echo $$ > \"" << d << "/pid\"; exec \"$0\" \"$@\"' '" << TERRAX_PROGRAM << "' "
        << arguments << "\n"
        << "echo \"[exit=$?]\"\n"
        << "stty -a > '" << d << "/after'\n"
        << "if cmp -s '" << d << "/before' '" << d << "/after'; then echo '[modes kept]';"
        << " else echo '[modes changed]'; fi\n"
        << "exec sleep 600\n";
    return "sh '" + d + "/run.sh'";
  }
};

}  // namespace tx::support
