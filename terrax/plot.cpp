/*
 * Turns the arguments of the plot command into one picture file and an exit status. The option
 * loop in runplot fills a PlotOptions and checks each value's range as it goes; draw then does the
 * work on it. There the placement comes first, because both the control marks and the layers
 * depend on it, then each input becomes a layer, the layers become SVG text, and a PNG is rendered
 * from that same text. Faults in the data are remembered and change only the final status, while a
 * fault of the command line, placement or output ends the run at once.
 */
#include "plot.hpp"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fit.hpp"
#include "options.hpp"
#include "output.hpp"
#include "picture.hpp"
#include "placement.hpp"
#include "plotinput.hpp"
#include "raster.hpp"
#include "version.hpp"

namespace tx::cli {
namespace {

enum class Picture { svg, png };

struct PlotOptions {
  std::string output;
  // Empty until -f is read or draw takes it from the extension; draw settles it before anything
  // reads its value.
  std::optional<Picture> format;
  plot::InputOptions input;
  plot::Style style;
  double dpi = 150;
  std::vector<std::string> inputs;
  std::string fit;      // --fit FIT
  std::string control;  // --control CONTROL
  double magnify = 0;   // --magnify N; 0: chosen from the residuals
};

// The values start at 256, above any character code, so an option with no short form cannot be
// mistaken for a letter returned by getopt_long.
enum LongOnly : int {
  OptLonlat = 256,
  OptGraticule,
  OptDpi,
  OptTitle,
  OptDensify,
  OptFit,
  OptControl,
  OptMagnify
};

constexpr option LongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, 'f'},
    {"lonlat", no_argument, nullptr, OptLonlat},
    {"input-format", required_argument, nullptr, 'i'},
    {"layer", required_argument, nullptr, 'l'},
    {"densify", required_argument, nullptr, OptDensify},
    {"graticule", required_argument, nullptr, OptGraticule},
    {"dpi", required_argument, nullptr, OptDpi},
    {"title", required_argument, nullptr, OptTitle},
    {"fit", required_argument, nullptr, OptFit},
    {"control", required_argument, nullptr, OptControl},
    {"magnify", required_argument, nullptr, OptMagnify},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading colon makes getopt_long return ':' for a missing value and '?' for an unknown
// option, which lets runplot word the two messages differently.
constexpr const char* ShortOptions = ":o:f:i:l:hV";  // options may follow the files

void usage(std::FILE* to) {
  std::fprintf(
      to,
      "Usage: terrax plot [OPTIONS] FILE... -o PICTURE\n"
      "Draws the sheet of the world map at true scale with the lines of the FILEs on it,\n"
      "one colour per file, failed points in red.\n"
      "With no FILE, or when FILE is -, reads standard input.\n\n"
      "  -o, --output FILE      the picture: .svg (true scale in millimetres) or .png\n"
      "  -f, --format NAME      svg or png (the default is taken from the extension)\n"
      "      --lonlat           X/Y input is longitude and latitude in degrees, not sheet\n"
      "                         millimetres\n"
      "      --graticule DEG    degrees between graticule lines (default 10; 0: none)\n"
      "      --dpi N            pixels per inch of a PNG (default 150)\n"
      "      --title TEXT       the title in the corner\n"
      "      --fit FIT          X/Y and CSV input is the tablet's coordinates, placed on the\n"
      "                         sheet by FIT (from terrax fit)\n"
      "      --control CONTROL  the control points of terrax fit, each with its residual as\n"
      "                         an arrow (with the model of --fit's FIT, else affine)\n"
      "      --magnify N        the arrows N times the residuals (default: the RMS residual\n"
      "                         drawn about 8 mm long)\n"
      "  -h, --help             this text\n"
      "  -V, --version          the version\n\n"
      "The date shown is today's, or that of SOURCE_DATE_EPOCH where it is set.\n"
      "Exit status: 0 when every point was drawn, 1 when a point or an input failed,\n"
      "2 for a bad command line or a picture that cannot be written.\n");
}

// Returns the usage status so that a caller can report a bad value and leave in one statement.
int bad(const char* option, const char* value, const char* why) {
  std::fprintf(stderr, "terrax plot: %s '%s': %s\nTry 'terrax plot --help'.\n", option, value, why);
  return ExitUsage;
}

// Only `s` is folded to lower case, so `tail` must be given in lower case: "MAP.SVG" ends with
// ".svg", but no text ends with ".SVG".
bool endswith(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// Today's date, or that of SOURCE_DATE_EPOCH (reproducible pictures), as YYYY-MM-DD in UTC.
std::string today() {
  std::time_t t = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    long long v = 0;
    const std::string_view e = epoch;
    // A value that does not begin with a number, or is too large for long long, leaves the clock's
    // time in place; "0" gives 1970-01-01.
    if (std::from_chars(e.data(), e.data() + e.size(), v).ec == std::errc())
      t = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Reads the inputs, draws the picture and writes it.
int draw(PlotOptions& o) {
  if (o.output.empty()) {
    std::fprintf(stderr, "terrax plot: the picture needs a name: -o FILE.svg or -o FILE.png\n");
    return ExitUsage;
  }
  // The picture is staged beside its final name and renamed there once it is whole.
  Target target(o.output, o.inputs);
  if (!target.valid()) {
    std::fprintf(stderr, "terrax plot: %s\n", target.error().c_str());
    return ExitUsage;
  }
  // A format named with -f wins over the extension, so "-f png -o map.svg" writes a PNG under that
  // name.
  if (!o.format) {
    if (endswith(o.output, ".svg"))
      o.format = Picture::svg;
    else if (endswith(o.output, ".png"))
      o.format = Picture::png;
    else
      return bad("--output", o.output.c_str(),
                 "the extension is not .svg or .png; name the format with -f");
  }
  o.style.date = today();

  // InputOptions keeps a bare pointer to this value, so it has to stay alive and in place until
  // the last readlayer call below.
  std::optional<Placement> placement;
  if (!o.fit.empty()) {
    // readfit has already printed the reason when it returns nothing.
    if (!(placement = readfit(o.fit, stderr, "terrax plot"))) return ExitUsage;
    o.input.placement = &*placement;
  }
  bool controlfaults = false;
  if (!o.control.empty()) {
    // Without --fit the control points are fitted afresh with an affine model and the default
    // unit, millimetres.
    const Registration r = registration(o.control, placement ? placement->model : Model::affine,
                                        placement ? placement->unit : Unit{}, stderr);
    if (!r.fit) return ExitUsage;
    reportsuspects(r, stderr);
    // A fit with a fault in it is still drawn; the fault is carried into the exit status instead
    // of ending the run.
    controlfaults = r.status != ExitDone;
    plot::Controls c;
    c.name = r.name;
    // 0 can stand for "not given" because the option itself accepts nothing below 1.
    c.magnify = o.magnify > 0 ? o.magnify : plot::automagnify(r.fit->placement.rms);
    // Point i, its sheet position and its residual share one index, so the fit's two arrays must
    // run parallel to the set's points.
    for (std::size_t i = 0; i < r.set.points.size(); ++i) {
      const SheetPoint s = r.fit->sheet[i];
      const Residual& e = r.fit->residuals[i];
      // The arrow's end is stored at the residual's true size, with the factor kept apart in
      // `magnify`: a point at (100, 50) with residual (0.2, -0.1) gets the end (100.2, 49.9).
      c.marks.push_back({{s.x, s.y}, {s.x + e.dx, s.y + e.dy}, suspect(e)});
    }
    o.style.controls = std::move(c);
  }

  std::vector<plot::Layer> layers;
  bool failed = controlfaults;
  for (const std::string& in : o.inputs) {
    try {
      // An input that cannot be read throws before anything is added, so it leaves no layer and
      // the remaining inputs are still read and drawn.
      layers.push_back(plot::readlayer(in, o.input, stderr));
      const plot::Layer& l = layers.back();
      // A layer counts as failed when it has a marked point, a point without a place, or an input
      // that broke off midway.
      failed = failed || !l.failed.empty() || l.unplaced > 0 || l.broken;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "terrax plot: %s\n", e.what());
      failed = true;
    }
  }
  std::size_t placed = 0, unplaced = 0;
  for (const auto& l : layers) {
    placed += l.failed.size();
    unplaced += l.unplaced;
  }
  // The total is the sum of both kinds: 3 marked and 2 without a place are reported as 5 points
  // failed.
  if (placed + unplaced > 0)
    std::fprintf(stderr,
                 "terrax plot: %zu points failed (%zu marked in red, %zu without a place)\n",
                 placed + unplaced, placed, unplaced);

  // A stop is looked for before the drawing and again before the writing. Returning here leaves
  // the picture uncommitted, and runplot then ends by the signal, so this status is not the one
  // the caller of the program sees.
  if (stoprequested() != 0) return ExitFailed;
  std::string bytes;
  try {
    bytes = plot::drawsvg(layers, o.style);
    // The renderer module is loaded by this call, so a module that cannot be loaded is caught
    // below like any failure to draw.
    if (*o.format == Picture::png) bytes = plot::encodepng(bytes, o.dpi);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terrax plot: %s: %s\n", o.output.c_str(), e.what());
    return ExitUsage;
  }
  if (stoprequested() != 0) return ExitFailed;
  // The bytes go to the working name; the final name is touched only by commit, after close has
  // shown that the writing succeeded.
  TextSink sink(target.working());
  sink.write(bytes);
  if (!sink.close()) {
    std::fprintf(stderr, "terrax plot: %s: %s\n", target.name().c_str(),
                 std::strerror(sink.error()));
    return ExitUsage;
  }
  if (!target.commit()) {
    std::fprintf(stderr, "terrax plot: %s\n", target.error().c_str());
    return ExitUsage;
  }
  // The picture has been written by now even when points or inputs failed; status 1 tells a script
  // that it is incomplete.
  return failed ? ExitFailed : ExitDone;
}

}  // namespace

int runplot(Arguments args) {
  PlotOptions o;
  // Zero rather than 1 makes the GNU getopt start afresh, dropping any state left by an earlier
  // scan of other arguments.
  optind = 0;
  // Silences getopt's own messages, since the cases below print theirs.
  opterr = 0;
  const int argc = static_cast<int>(args.size());
  for (;;) {
    const int c = getopt_long(argc, args.data(), ShortOptions, LongOptions, nullptr);
    if (c == -1) break;
    // Null for options that take no value, so only the cases of options with a required argument
    // may use it.
    const char* value = optarg;
    switch (c) {
      case 'o':
        o.output = value;
        break;
      case 'f': {
        const std::string_view v = value;
        if (v == "svg")
          o.format = Picture::svg;
        else if (v == "png")
          o.format = Picture::png;
        else
          return bad("--format", value, "not one of svg, png");
        break;
      }
      case OptLonlat:
        o.input.lonlat = true;
        break;
      case 'i':
        o.input.inputformat = value;
        break;
      case 'l':
        o.input.layer = value;
        break;
      case OptDensify: {
        double d = 0;
        // Written as !(d >= 0) rather than d < 0 so that a NaN is refused too; the range checks
        // below do the same.
        if (!optionnumber(value, d) || !(d >= 0) || d > 360)
          return bad("--densify", value, "not 0 or a number of degrees up to 360");
        o.input.densify = d;
        break;
      }
      case OptGraticule: {
        double d = 0;
        // 0 turns the graticule off, while steps between 0 and 0.1 are refused: 0.05 would mean
        // 7200 meridians around the globe.
        if (!optionnumber(value, d) || !(d >= 0) || d > 90 || (d > 0 && d < 0.1))
          return bad("--graticule", value, "not 0 or a number of degrees from 0.1 to 90");
        o.style.graticule = d;
        break;
      }
      case OptDpi: {
        double d = 0;
        if (!optionnumber(value, d) || !(d >= 10) || d > 2400)
          return bad("--dpi", value, "not a number of pixels per inch from 10 to 2400");
        o.dpi = d;
        break;
      }
      case OptTitle:
        o.style.title = value;
        break;
      case OptFit:
        o.fit = value;
        break;
      case OptControl:
        o.control = value;
        break;
      case OptMagnify: {
        double d = 0;
        if (!optionnumber(value, d) || !(d >= 1) || d > 1e6)
          return bad("--magnify", value, "not a number from 1 to 1000000");
        o.magnify = d;
        break;
      }
      case 'h':
        usage(stdout);
        return ExitDone;
      case 'V':
        std::printf("terrax %s\n", VersionText);
        return ExitDone;
      // An option lacks its value only when it is the last argument, and getopt has already
      // stepped past it, so optind - 1 finds it.
      case ':':
        std::fprintf(stderr, "terrax plot: option '%s' needs a value\nTry 'terrax plot --help'.\n",
                     args[static_cast<std::size_t>(optind - 1)]);
        return ExitUsage;
      default:
        if (optopt != 0)
          std::fprintf(stderr, "terrax plot: unknown option '-%c'\n", optopt);
        else
          std::fprintf(stderr, "terrax plot: unknown option '%s'\n",
                       args[static_cast<std::size_t>(optind - 1)]);
        std::fprintf(stderr, "Try 'terrax plot --help'.\n");
        return ExitUsage;
    }
  }
  // getopt_long has moved the file names behind the options, so they run from optind to the end in
  // their given order.
  for (int i = optind; i < argc; ++i) o.inputs.emplace_back(args[static_cast<std::size_t>(i)]);
  // With --control alone the control points are picture enough, and standard input is not waited
  // for.
  if (o.inputs.empty() && o.control.empty()) o.inputs.emplace_back("-");
  // A stop signal ends the run once its staged picture is removed, by that signal.
  catchstops();
  const int status = draw(o);
  if (const int signal = stoprequested(); signal != 0) endbysignal(signal);
  return status;
}

}  // namespace tx::cli
