// Program entry of TERRAXON and TERRAX87.
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "numeric/coprocessor.hpp"
#include "numeric/real.hpp"
#include "shell/commandline.hpp"
#include "shell/menu.hpp"

int main(int argc, char** argv) {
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
    tx::commandline(std::vector<std::string>(argv + 1, argv + argc));
    tx::endprogram(tx::exitcode::Normal);
  }
  tx::menuloop();
  tx::endprogram(tx::exitcode::Normal);
}
