// Program entry of TERRAXON and TERRAX87.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "numeric/real.hpp"
#include "shell/commandline.hpp"
#include "shell/menu.hpp"
#include "shell/startup.hpp"

namespace {

// Standard input, output and error, each opened on /dev/null when the program was started with it
// closed. Otherwise the first files the program opens would take their numbers: the X/Y input
// would be read as standard input, and the data file would receive the run-time failure report or
// the screen's text meant for standard output and standard error.
void openstandarddescriptors() noexcept {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free number, which is this one.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      tx::runerror(tx::ioerrorcode(errno));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  tx::reportarithmeticfailures();
  openstandarddescriptors();
  tx::catchoutofmemory();
  // TERRAX87 first finds its coprocessor class and ends without one.
  if constexpr (tx::CoprocessorBuild) tx::startcoprocessor();
  tx::startconsole();
  if constexpr (tx::CoprocessorBuild) {
    constexpr tx::CoprocessorClassValue Class80287 = 2;
    if (tx::CoprocessorClass() < Class80287) {
      tx::writecoprocessormessage();
      tx::endprogram(tx::exitcode::Normal);
    }
  }
  if (argc > 1) {
    // The command-line conversion; the menu is not shown.
    const bool converted = tx::commandline(std::vector<std::string>(argv + 1, argv + argc));
    tx::endprogram(converted ? tx::exitcode::Normal : tx::exitcode::NotAllConverted);
  }
  tx::menuloop();
  tx::endprogram(tx::exitcode::Normal);
}
