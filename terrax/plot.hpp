// terrax plot: a picture of the sheet with the user's lines on it, as SVG at true scale or PNG.
#pragma once

#include "command.hpp"

namespace tx::cli {

int runplot(Arguments args);

}  // namespace tx::cli
