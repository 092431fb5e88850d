// The command line of the three conversion subcommands: GNU long and short options, parsed once
// into a value that the rest of the program reads.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

// The value of a numeric option: the whole text one number, as std::from_chars reads it.
template <typename Number>
bool optionnumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace tx::cli
