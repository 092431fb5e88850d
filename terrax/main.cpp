// terrax: the converter for scripts and GIS. The first word names the subcommand; everything
// after it belongs to that subcommand.

#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "command.hpp"
#include "convert.hpp"
#include "fit.hpp"
#include "plot.hpp"
#include "version.hpp"

namespace {

using tx::cli::Subcommand;

// One row per subcommand.
constexpr Subcommand Subcommands[] = {
    {"inverse", "sheet millimetres -> longitude, latitude", tx::cli::runinverse},
    {"forward", "longitude, latitude -> sheet millimetres", tx::cli::runforward},
    {"convert", "the format only, no transformation", tx::cli::runconvert},
    {"plot", "a picture of the sheet with the lines on it (SVG or PNG)", tx::cli::runplot},
    {"fit", "the placement of a digitised sheet from control points", tx::cli::runfit},
};

// Takes the stream so that a request for help goes to standard output and a misuse to standard
// error. The views need not end in a null byte, so each is printed with its length as the
// precision.
void overview(std::FILE* to) {
  std::fprintf(to, "Usage: terrax COMMAND [OPTIONS] [FILE...]\n\nCommands:\n");
  for (const Subcommand& s : Subcommands)
    std::fprintf(to, "  %-10.*s %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                 static_cast<int>(s.summary.size()), s.summary.data());
  std::fprintf(to,
               "\n'terrax COMMAND --help' shows the options of a command; 'man terrax' tells "
               "more.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    overview(stderr);
    return tx::cli::ExitUsage;
  }
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h" || word == "help") {
    overview(stdout);
    return tx::cli::ExitDone;
  }
  if (word == "--version" || word == "-V") {
    std::printf("terrax %s\n", tx::cli::VersionText);
    return tx::cli::ExitDone;
  }
  // Only a whole name matches, so fore does not stand for forward.
  for (const Subcommand& s : Subcommands) {
    if (s.name == word) {
      // The subcommand receives its own name as element 0, where getopt_long expects a program
      // name and starts reading after it. For terrax forward -p 3 a.xy, argc is 5 and rest holds
      // the four words forward, -p, 3 and a.xy.
      const std::span<char*> rest(argv + 1, static_cast<std::size_t>(argc - 1));
      return s.run(rest);
    }
  }
  std::fprintf(stderr, "terrax: '%s' is not a command\n", argv[1]);
  overview(stderr);
  return tx::cli::ExitUsage;
}
