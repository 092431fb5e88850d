#include "convert.hpp"

#include <cstdio>

#include "options.hpp"

namespace tx::cli {
namespace {

int run(Arguments args, Direction direction) {
  Parsed parsed = parseoptions(args, direction);
  if (!parsed.options) return parsed.status;
  std::fprintf(stderr, "terrax: not built yet\n");
  return ExitFailed;
}

}  // namespace

int runinverse(Arguments args) { return run(args, Direction::inverse); }
int runforward(Arguments args) { return run(args, Direction::forward); }
int runconvert(Arguments args) { return run(args, Direction::convert); }

}  // namespace tx::cli
