// The three conversion subcommands: inverse (sheet millimetres to degrees), forward (degrees to
// sheet millimetres) and convert (the format only).
#pragma once

#include "command.hpp"

namespace tx::cli {

int runinverse(Arguments args);
int runforward(Arguments args);
int runconvert(Arguments args);

}  // namespace tx::cli
