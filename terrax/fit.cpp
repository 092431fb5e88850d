/*
 * Turns a control-point file into a fitted sheet placement, a printed report and, on request, a
 * JSON FIT file. runfit drives the work: parse reads the command line, registration reads, parses,
 * projects and fits the points, then report and reportsuspects print from the same Registration.
 * The numerical work is done by fitplacement; here its failures become messages and exit statuses.
 * Points and residuals are parallel vectors joined by index, so neither may be reordered or
 * filtered alone. A Registration without a fit must not reach report or reportsuspects, which use
 * the fit without testing for it.
 */
#include "fit.hpp"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fitmodel.hpp"
#include "output.hpp"
#include "textinput.hpp"
#include "version.hpp"

namespace tx::cli {
namespace {

constexpr double Degree = 3.141592653589793238462643383279502884 / 180;

// Values start at 256, above every character code, so that these options cannot collide with the
// letters getopt_long returns for the others in the same switch.
enum LongOnly : int { OptHelmert = 256, OptAffine };

// A long option with a short form returns that letter, so one case serves both spellings. The row
// of nulls ends the table; getopt_long has no other way to find its length.
constexpr option LongOptions[] = {
    {"helmert", no_argument, nullptr, OptHelmert}, {"affine", no_argument, nullptr, OptAffine},
    {"order", required_argument, nullptr, 'n'},    {"units", required_argument, nullptr, 'u'},
    {"output", required_argument, nullptr, 'o'},   {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0},
};
// The leading colon makes getopt_long return ':' for a missing value instead of '?', which keeps
// that message apart from the one for an unknown option.
constexpr const char* ShortOptions = ":n:u:o:hV";

void usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: terrax fit [OPTIONS] CONTROL [-o FIT]\n"
               "Fits the placement of a sheet on a digitiser from control points: lines of\n"
               "u v lon lat (tablet units, then degrees), blanks or commas between them, # for\n"
               "comments, or CSV with a header naming the columns. CONTROL - reads standard\n"
               "input. The report goes to standard output, suspect control points to standard\n"
               "error.\n\n"
               "      --helmert        shift, rotation and one scale\n"
               "      --affine         shift, rotation, two scales and shear (the default)\n"
               "  -n, --order N        1 (affine) or 2 (second-order polynomial, warped paper)\n"
               "  -u, --units UNIT     the tablet's unit: mm (the default), cm, in, a length as\n"
               "                       0.01mm or 0.001in, or a scan's resolution as 600dpi\n"
               "  -o, --output FIT     write the placement (JSON) for --fit of inverse, forward\n"
               "                       and plot; - writes it to standard output and the report\n"
               "                       to standard error\n"
               "  -h, --help           this text\n"
               "  -V, --version        the version\n\n"
               "Exit status: 0 for a fit, 1 for a fit with lines skipped that hold no control\n"
               "point, 2 when no fit is possible (too few points, points on one line or\n"
               "repeated, a point off the map) or for a bad command line.\n");
}

// The model has one slot for --helmert, --affine and --order, so the last of them on the command
// line wins.
struct FitOptions {
  Model model = Model::affine;
  Unit unit;
  std::string output;   // empty: no FIT file
  std::string control;  // "-" for standard input
};

// An empty result means that the run ends here with the exit status left in `status`: ExitDone
// after --help or --version, ExitUsage after a bad command line. On success `status` is not
// touched.
std::optional<FitOptions> parse(Arguments args, int& status) {
  FitOptions o;
  auto bad = [&](const char* option, const char* value, const char* why) {
    std::fprintf(stderr, "terrax fit: %s '%s': %s\n", option, value, why);
    std::fprintf(stderr, "Try 'terrax fit --help'.\n");
    status = ExitUsage;
    return std::nullopt;
  };
  // Zero makes glibc restart its scan from scratch, whatever an earlier getopt call left behind;
  // opterr = 0 silences the library's own messages in favour of those below.
  optind = 0;
  opterr = 0;
  const int argc = static_cast<int>(args.size());
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, args.data(), ShortOptions, LongOptions, &index);
    if (c == -1) break;
    switch (c) {
      case OptHelmert:
        o.model = Model::helmert;
        break;
      case OptAffine:
        o.model = Model::affine;
        break;
      case 'n': {
        const std::string_view v = optarg;
        if (v == "1")
          o.model = Model::affine;
        else if (v == "2")
          o.model = Model::order2;
        else
          return bad("--order", optarg, "not 1 or 2");
        break;
      }
      case 'u': {
        const auto unit = parseunit(optarg);
        if (!unit)
          return bad("--units", optarg, "not mm, cm, in, a length such as 0.01mm, or NNNdpi");
        o.unit = *unit;
        break;
      }
      case 'o':
        o.output = optarg;
        break;
      case 'h':
        usage(stdout);
        status = ExitDone;
        return std::nullopt;
      case 'V':
        std::printf("terrax %s\n", VersionText);
        status = ExitDone;
        return std::nullopt;
      case ':':
        // The option that lacks its value is the last argument, and optind has already moved past
        // it, hence the step back by one.
        std::fprintf(stderr, "terrax fit: option '%s' needs a value\n",
                     args[static_cast<std::size_t>(optind - 1)]);
        std::fprintf(stderr, "Try 'terrax fit --help'.\n");
        status = ExitUsage;
        return std::nullopt;
      default:
        std::fprintf(stderr, "terrax fit: unknown option '%s'\n",
                     args[static_cast<std::size_t>(optind - 1)]);
        std::fprintf(stderr, "Try 'terrax fit --help'.\n");
        status = ExitUsage;
        return std::nullopt;
    }
  }
  // getopt_long moves operands behind the options, so what remains from optind on is the operands.
  // For "fit pts.txt -n 2", argc is 4 and optind ends at 3, which leaves one.
  if (argc - optind != 1) {
    std::fprintf(stderr, "terrax fit: %s\nTry 'terrax fit --help'.\n",
                 argc == optind ? "no CONTROL file" : "one CONTROL file only");
    status = ExitUsage;
    return std::nullopt;
  }
  o.control = args[static_cast<std::size_t>(optind)];
  return o;
}

// A number with `decimals` decimals in a field of `width`; a value that rounds to zero has no sign.
std::string fixed(double v, int width, int decimals) {
  // The sign is blanked, not erased, so the field keeps its width: -0.0004 with width 9 and 3
  // decimals prints as "-0.000" padded to nine, and becomes "0.000" padded to the same nine.
  char text[64];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, v);
  std::string s = text;
  const auto minus = s.find('-');
  if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos)
    s[minus] = ' ';
  return s;
}

// Needs one residual in `fit` for each point, in the same order. The parameter `name` hides the
// function of that name, which is why the model's name is fetched as tx::cli::name.
void report(std::FILE* to, const std::string& name, const std::vector<ControlPoint>& points,
            const Fit& fit) {
  const Placement& p = fit.placement;
  std::fprintf(to, "terrax fit: %s, %d control points, %s placement, tablet units %s\n\n",
               name.c_str(), p.points, std::string(tx::cli::name(p.model)).c_str(),
               p.unit.name.c_str());
  std::vector<std::string> labels;
  // Starting from the heading's own length keeps the table aligned when every FILE:LINE label is
  // shorter than the heading.
  std::size_t width = std::strlen("control point");
  for (const ControlPoint& c : points) {
    labels.push_back(name + ":" + std::to_string(c.line));
    width = std::max(width, labels.back().size());
  }
  const int w = static_cast<int>(width);
  std::fprintf(to, "%-*s %9s %9s %9s %9s %12s\n", w, "control point", "dx mm", "dy mm", "length mm",
               "ground km", "left out mm");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Residual& r = fit.residuals[i];
    std::fprintf(to, "%-*s %s %s %s %s %12s\n", w, labels[i].c_str(), fixed(r.dx, 9, 3).c_str(),
                 fixed(r.dy, 9, 3).c_str(), fixed(std::hypot(r.dx, r.dy), 9, 3).c_str(),
                 fixed(r.ground, 9, 2).c_str(), r.out ? fixed(*r.out, 12, 3).c_str() : "-");
  }
  // The RMS stands under the length column, with dx and dy blank, because it is the root of the
  // summed dx² + dy² over the number of points, not a figure per axis.
  std::fprintf(to, "%-*s %9s %9s %s %s %12s\n\n", w, "RMS", "", "", fixed(p.rms, 9, 3).c_str(),
               fixed(fit.rmsground, 9, 2).c_str(),
               fit.rmsout ? fixed(*fit.rmsout, 12, 3).c_str() : "-");

  std::vector<TabletXY> tablet;
  for (const ControlPoint& c : points) tablet.push_back(c.tablet);
  const Parameters q = p.parameters(tablet);
  std::fprintf(to, "shift     the tablet's origin lies at x %s mm, y %s mm of the sheet\n",
               fixed(q.origin.x, 0, 3).c_str(), fixed(q.origin.y, 0, 3).c_str());
  std::fprintf(to,
               "rotation  %.4f degrees, the sheet's x axis anticlockwise from the tablet's u "
               "axis\n",
               q.rotation / Degree);
  // A Helmert fit has one scale for both axes, so shrinkx speaks for both. The shrinkages are
  // fractions, printed as percentages: 0.002 gives 0.200 %.
  if (p.model == Model::helmert)
    std::fprintf(to, "shrink    %.3f %% along both axes of the sheet\n", 100 * q.shrinkx);
  else
    std::fprintf(to, "shrink    %.3f %% along the sheet's x, %.3f %% along its y\n",
                 100 * q.shrinkx, 100 * q.shrinky);
  // Helmert keeps the axes at right angles, so there is no shear to print. For the other models a
  // shear of 0.05 degrees leaves the axes 89.95 degrees apart.
  if (p.model != Model::helmert)
    std::fprintf(to, "shear     %.4f degrees, the sheet's axes %.4f degrees apart on the tablet\n",
                 q.shear / Degree, 90 - q.shear / Degree);
  if (q.mirrored)
    std::fprintf(to, "mirrored  the tablet's v axis runs against the sheet's y axis\n");
  if (p.model == Model::order2)
    std::fprintf(to, "warp      the second-order terms move the control points by up to %.3f mm\n",
                 q.warp);
  // rmsout stays empty when no point got a left-out residual, as happens when the count is just
  // the model's minimum: removing one would leave too few to fit.
  if (!fit.rmsout)
    std::fprintf(to,
                 "\nWith %d control points the %s fit has none to spare, and none can be left "
                 "out to check it: add more.\n",
                 p.points, std::string(tx::cli::name(p.model)).c_str());
}

}  // namespace

// The status keeps its initial ExitUsage through every early return and changes only once a fit
// exists, so callers can test either the status or `fit`.
Registration registration(const std::string& path, Model model, const Unit& unit,
                          std::FILE* errors) {
  Registration r;
  TextSource source;
  if (!readsource(path, source)) {
    r.name = source.name;
    std::fprintf(errors, "%s: %s\n", source.name.c_str(), std::strerror(errno));
    return r;
  }
  r.name = source.name;
  r.set = parsecontrol(source.bytes);
  const char* name = r.name.c_str();
  for (const ControlFault& f : r.set.faults)
    std::fprintf(errors, "%s:%ld: %s; line skipped\n", name, f.line, f.reason.c_str());

  // Unlike a malformed line, which is skipped, a single point off the map stops the fit.
  // sheetpositions stores NaN coordinates for such a point to keep the indices matched, and those
  // must not enter the least squares.
  std::vector<long> off;
  const std::vector<SheetPoint> sheet = sheetpositions(r.set.points, off);
  for (const long line : off)
    std::fprintf(errors, "%s:%ld: outside the map: a latitude beyond 90 degrees\n", name, line);
  if (!off.empty()) return r;

  FitResult result = fitplacement(r.set.points, sheet, model, unit);
  if (!result.fit) {
    for (const auto& [line, first] : result.error.repeats)
      std::fprintf(errors, "%s:%ld: the same tablet position as line %ld\n", name, line, first);
    std::string lines;
    for (const long line : result.error.lines)
      lines += (lines.empty() ? " (lines " : ", ") + std::to_string(line);
    if (!lines.empty()) lines += ")";
    std::fprintf(errors, "%s: %s%s\n", name, result.error.reason.c_str(), lines.c_str());
    return r;
  }
  r.fit = std::move(result.fit);
  // Skipped lines do not prevent a fit, but they show in the exit status.
  r.status = r.set.faults.empty() ? ExitDone : ExitFailed;
  return r;
}

// `r.fit` must hold a value. Reading `out` needs no test of its own, since suspect() is true only
// where it is present: with the other points at 0.1 mm, a left-out residual of 0.35 mm is named
// and one of 0.25 mm is not.
void reportsuspects(const Registration& r, std::FILE* errors) {
  for (std::size_t i = 0; i < r.set.points.size(); ++i)
    if (suspect(r.fit->residuals[i]))
      std::fprintf(errors, "%s:%ld: suspect control point (residual %.3f mm)\n", r.name.c_str(),
                   r.set.points[i].line, *r.fit->residuals[i].out);
}

int runfit(Arguments args) {
  int status = ExitDone;
  const auto options = parse(args, status);
  if (!options) return status;
  // Checked before the control file is read, so an unusable output path ends the run before any
  // fitting or reporting.
  std::optional<Target> target;
  if (!options->output.empty()) {
    target.emplace(options->output, std::vector<std::string>{options->control});
    if (!target->valid()) {
      std::fprintf(stderr, "terrax fit: %s\n", target->error().c_str());
      return ExitUsage;
    }
  }

  const Registration r = registration(options->control, options->model, options->unit, stderr);
  if (!r.fit) return ExitUsage;
  const Fit& fit = *r.fit;
  // When the JSON takes standard output the report moves to standard error, so that a reader of
  // the pipe receives JSON alone.
  std::FILE* to = target && target->standardoutput() ? stderr : stdout;
  report(to, r.name, r.set.points, fit);
  // Standard output may be buffered while standard error is not; without the flush the suspect
  // lines could appear ahead of the report on a shared terminal.
  std::fflush(to);
  reportsuspects(r, stderr);

  if (target) {
    std::vector<TabletXY> tablet;
    for (const ControlPoint& c : r.set.points) tablet.push_back(c.tablet);
    const Parameters q = fit.placement.parameters(tablet);
    TextSink sink(target->working());
    sink.write(fitjson(fit.placement, q));
    // commit runs only after a successful close, so a failed write is never committed. The message
    // then takes its reason from whichever of the two failed.
    if (!sink.close() || !target->commit()) {
      std::fprintf(stderr, "terrax fit: %s: %s\n", target->name().c_str(),
                   sink.failed() ? std::strerror(sink.error()) : target->error().c_str());
      return ExitUsage;
    }
  }
  // Still ExitFailed when control lines were skipped, even though the FIT file has been written.
  return r.status;
}

}  // namespace tx::cli
