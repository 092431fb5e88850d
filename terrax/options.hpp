// The command line of the three conversion subcommands: GNU long and short options, parsed once
// into a value that the rest of the program reads.
#pragma once

#include <optional>
#include <string>
#include <terrax/projection.hpp>
#include <vector>

#include "command.hpp"

namespace tx::cli {

enum class Direction { inverse, forward, convert };

struct Options {
  Direction direction = Direction::inverse;
  terrax::Arithmetic arithmetic = terrax::Arithmetic::precise;
  std::string format;            // -f; empty: from the output's extension, else xy
  std::string inputformat;       // -i; empty: from the input (X/Y text, CSV or a GDAL source)
  std::string output = "-";      // -o
  std::string layer;             // -l
  std::optional<int> precision;  // -p: decimals; none: the shortest text that reads back
  unsigned jobs = 0;             // -j; 0: every core
  double densify = 0;            // --densify DEG; 0: none
  std::string fit;               // --fit FIT: the tablet's placement (inverse, forward)
  bool strict = false;
  bool quiet = false;
  bool sheet = false;               // convert: the coordinates are sheet millimetres, not degrees
  std::vector<std::string> inputs;  // "-" for standard input
};

// What parsing the command line came to: options to run with, or an end with this status
// (--help and --version end with 0 after writing their text, errors with ExitUsage).
struct Parsed {
  std::optional<Options> options;
  int status = ExitDone;
};

Parsed parseoptions(Arguments args, Direction direction);

}  // namespace tx::cli
