/*
 * Turns the words of one conversion subcommand into an Options value, or into a status with which
 * the run ends. parseoptions lets getopt_long walk the words, checks each value as it comes and
 * returns at the first one it refuses, after writing the reason to standard error. An option given
 * twice keeps its last value. Where a long option has a short letter, the table maps it to that
 * letter, so both spellings reach the same case.
 */
#include "options.hpp"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "version.hpp"

namespace tx::cli {
namespace {

// Long options without a letter start at 256, above every character code, so that their values
// cannot collide with a letter in the switch.
enum LongOnly : int { OptDensify = 256, OptStrict, OptSheet, OptFit };

constexpr option LongOptions[] = {
    {"arithmetic", required_argument, nullptr, 'a'},
    {"format", required_argument, nullptr, 'f'},
    {"input-format", required_argument, nullptr, 'i'},
    {"output", required_argument, nullptr, 'o'},
    {"layer", required_argument, nullptr, 'l'},
    {"precision", required_argument, nullptr, 'p'},
    {"jobs", required_argument, nullptr, 'j'},
    {"densify", required_argument, nullptr, OptDensify},
    {"strict", no_argument, nullptr, OptStrict},
    {"fit", required_argument, nullptr, OptFit},
    {"sheet", no_argument, nullptr, OptSheet},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes getopt_long return ':' for a missing value instead of '?', which gives
// that mistake a message of its own.
constexpr const char* ShortOptions = ":a:f:i:o:l:p:j:qhV";

const char* name(Direction d) {
  switch (d) {
    case Direction::inverse:
      return "inverse";
    case Direction::forward:
      return "forward";
    case Direction::convert:
      return "convert";
  }
  return "";
}

// The direction decides which options are listed, by the same conditions under which parseoptions
// takes them: --densify for forward and convert, --sheet for convert, --fit for inverse and
// forward.
void usage(std::FILE* to, Direction d) {
  const char* what = d == Direction::inverse   ? "sheet millimetres to longitude and latitude"
                     : d == Direction::forward ? "longitude and latitude to sheet millimetres"
                                               : "from one format into another, no transformation";
  std::fprintf(to, "Usage: terrax %s [OPTIONS] [FILE...]\nConverts %s.\n", name(d), what);
  std::fprintf(to,
               "With no FILE, or when FILE is -, reads standard input.\n\n"
               "  -a, --arithmetic NAME  precise (the default), x87 or real48\n"
               "  -f, --format NAME      output: xy (the default), csv, geojson, ascii, atlas,\n"
               "                         or a GDAL vector driver (GPKG, \"ESRI Shapefile\", ...);\n"
               "                         without it, taken from the extension of -o\n"
               "  -i, --input-format NAME  xy, csv, ascii, atlas, or a GDAL source (the default\n"
               "                         is taken from the input's content)\n"
               "  -o, --output FILE      the output (the default is standard output)\n"
               "  -l, --layer NAME       the layer of a GDAL source\n"
               "  -p, --precision N      N decimals (default: the shortest exact text)\n"
               "  -j, --jobs N           N threads (default: every core)\n");
  if (d != Direction::inverse)
    std::fprintf(to, "      --densify DEG      add points along edges longer than DEG degrees\n");
  if (d == Direction::convert)
    std::fprintf(to, "      --sheet            X/Y and CSV input is in sheet millimetres\n");
  if (d == Direction::inverse)
    std::fprintf(to,
                 "      --fit FIT          the input is tablet coordinates, placed on the sheet\n"
                 "                         by FIT (from terrax fit)\n");
  if (d == Direction::forward)
    std::fprintf(to,
                 "      --fit FIT          write tablet coordinates, placed by FIT (from terrax\n"
                 "                         fit)\n");
  std::fprintf(to,
               "      --strict           stop at the first point that fails\n"
               "  -q, --quiet            no progress line\n"
               "  -h, --help             this text\n"
               "  -V, --version          the version\n\n"
               "Exit status: 0 when every point converted, 1 when a point or an input failed,\n"
               "2 for a bad command line or an output that cannot be created.\n");
}

}  // namespace

Parsed parseoptions(Arguments args, Direction direction) {
  Options o;
  o.direction = direction;
  // Yields a Parsed without options and with ExitUsage, so a case can report and end the parse in
  // one return statement.
  auto bad = [&](const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "terrax %s: %s '%s': %s\n", name(direction), option, value, why);
    std::fprintf(stderr, "Try 'terrax %s --help'.\n", name(direction));
    return Parsed{std::nullopt, ExitUsage};
  };
  // getopt_long keeps its place in globals: start it afresh for this vector.
  optind = 0;
  // getopt_long itself stays silent; the ':' and default cases below write the messages.
  opterr = 0;
  const int argc = static_cast<int>(args.size());
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, args.data(), ShortOptions, LongOptions, &index);
    if (c == -1) break;
    const char* value = optarg;
    switch (c) {
      case 'a': {
        const auto a = terrax::arithmetic_named(value);
        if (!a) return bad("--arithmetic", value, "not one of precise, x87, real48");
        o.arithmetic = *a;
        break;
      }
      case 'f':
        o.format = value;
        break;
      case 'i':
        o.inputformat = value;
        break;
      case 'o':
        o.output = value;
        break;
      case 'l':
        o.layer = value;
        break;
      case 'p': {
        int p = 0;
        // optionnumber wants the whole text to be the number, so 3x and an empty value are
        // refused, and std::from_chars takes no leading plus or space.
        if (!optionnumber(value, p) || p < 0 || p > 17)
          return bad("--precision", value, "not a number of decimals from 0 to 17");
        o.precision = p;
        break;
      }
      case 'j': {
        unsigned j = 0;
        // 0 is refused here although Options::jobs uses it for every core: that meaning is reached
        // by leaving -j out.
        if (!optionnumber(value, j) || j < 1 || j > 1024)
          return bad("--jobs", value, "not a number of threads from 1 to 1024");
        o.jobs = j;
        break;
      }
      case OptDensify: {
        double d = 0;
        if (direction == Direction::inverse)
          return bad("--densify", value, "only forward and convert add points");
        // Negating d > 0 also refuses nan, which std::from_chars reads as a number; inf falls to
        // the upper bound.
        if (!optionnumber(value, d) || !(d > 0) || d > 360)
          return bad("--densify", value, "not a number of degrees above 0 and up to 360");
        o.densify = d;
        break;
      }
      case OptStrict:
        o.strict = true;
        break;
      case OptFit:
        if (direction == Direction::convert)
          return bad("--fit", value, "only inverse and forward take it");
        o.fit = value;
        break;
      case OptSheet:
        // --sheet takes no value, so optarg is null here and bad gets an empty text in its place.
        if (direction != Direction::convert) return bad("--sheet", "", "only convert takes it");
        o.sheet = true;
        break;
      case 'q':
        o.quiet = true;
        break;
      case 'h':
        // Ends the parse at once: words after -h are not looked at, while a bad option before it
        // has already returned ExitUsage.
        usage(stdout, direction);
        return {std::nullopt, ExitDone};
      case 'V':
        std::printf("terrax %s\n", VersionText);
        return {std::nullopt, ExitDone};
      case ':':
        std::fprintf(stderr, "terrax %s: option '%s' needs a value\n", name(direction),
                     args[static_cast<std::size_t>(optind - 1)]);
        std::fprintf(stderr, "Try 'terrax %s --help'.\n", name(direction));
        return {std::nullopt, ExitUsage};
      default:
        // optopt holds the letter of an unknown short option and is 0 for an unknown long one,
        // which is quoted from args instead, at the place before optind.
        if (optopt != 0)
          std::fprintf(stderr, "terrax %s: unknown option '-%c'\n", name(direction), optopt);
        else
          std::fprintf(stderr, "terrax %s: unknown option '%s'\n", name(direction),
                       args[static_cast<std::size_t>(optind - 1)]);
        std::fprintf(stderr, "Try 'terrax %s --help'.\n", name(direction));
        return {std::nullopt, ExitUsage};
    }
  }
  // getopt_long moves the file names behind the options as it goes, so a.xy -p 3 b.xy leaves both
  // names from optind on, in their order. Element 0, the subcommand's name, is not among them.
  for (int i = optind; i < argc; ++i) o.inputs.emplace_back(args[static_cast<std::size_t>(i)]);
  if (o.inputs.empty()) o.inputs.emplace_back("-");
  return {std::move(o), ExitDone};
}

}  // namespace tx::cli
