/*
 * Converts digitiser coordinates to sheet millimetres and back through a polynomial in two
 * normalised variables, and stores that polynomial as JSON. tosheet evaluates it, totablet inverts
 * it, and parameters restates its affine part as shift, rotation, shrinkage and shear. fitjson
 * writes the coefficients together with those parameters; readfit takes back only the coefficients
 * and their context, checking each member before a Placement is returned. nearoutline stands
 * apart: it finds the point of the map's outline closest to a sheet point.
 */
#include "placement.hpp"

#include <json-c/json.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "projection/precise.hpp"

namespace tx::cli {

// fitjson writes these names and readfit compares against the same spellings, so a change here
// must be made there too. The empty string is reached only by a value outside the enumeration.
std::string_view name(Model model) noexcept {
  switch (model) {
    case Model::helmert:
      return "helmert";
    case Model::affine:
      return "affine";
    case Model::order2:
      return "order2";
  }
  return "";
}

// Each point gives two equations, so these are the counts that just determine the unknowns: 4 for
// helmert, 6 for affine, 12 for order2.
int minimum_points(Model model) noexcept {
  return model == Model::helmert ? 2 : model == Model::affine ? 3 : 6;
}

// The number of coefficients per sheet axis. A helmert placement is held in the same three terms
// as an affine one, so the evaluation code need not tell them apart.
int terms(Model model) noexcept { return model == Model::order2 ? 6 : 3; }

// Reads an optional number followed by a suffix and gives the millimetres in one digitiser unit:
// "cm" is 10, "0.1mm" is 0.1, and "400dpi" is 25.4 / 400 = 0.0635. The text is kept as the unit's
// name.
std::optional<Unit> parseunit(std::string_view text) {
  struct Suffix {
    std::string_view name;
    double mm;  // per unit; dpi: 25.4 divided by the number
  };
  constexpr Suffix Suffixes[] = {{"mm", 1}, {"cm", 10}, {"in", 25.4}, {"dpi", 25.4}};
  for (const Suffix& s : Suffixes) {
    if (!text.ends_with(s.name)) continue;
    const std::string_view number = text.substr(0, text.size() - s.name.size());
    double n = 1;
    if (!number.empty()) {
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
      // The number must fill everything before the suffix, so a space between them or stray
      // characters refuse the text.
      if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    } else if (s.name == "dpi") {
      // A length without a number means one of it, but a resolution without a number has no
      // meaning.
      return std::nullopt;
    }
    if (!(n > 0) || !std::isfinite(n)) return std::nullopt;
    const double mm = s.name == "dpi" ? s.mm / n : s.mm * n;
    // A finite number can still overflow or vanish in the conversion, so the result is tested as
    // well.
    if (!(mm > 0) || !std::isfinite(mm)) return std::nullopt;
    return Unit{std::string(text), mm};
  }
  return std::nullopt;
}

namespace {

// The basis of the polynomial at (p, q).
std::array<double, 6> basis(double p, double q) noexcept { return {1, p, q, p * p, p * q, q * q}; }

// Only the first n products count, which is how a three-term model ignores the quadratic part of
// the basis.
double dot(const std::array<double, 6>& c, const std::array<double, 6>& b, int n) noexcept {
  double sum = 0;
  for (int k = 0; k < n; ++k) sum += c[k] * b[k];
  return sum;
}

// The shortest text that reads back as the same double.
std::string number(double v) {
  // The shortest form of a double needs at most 24 characters, so the buffer holds any value.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("null");
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Without the cast, bytes of UTF-8 text would be negative where char is signed and would be
    // escaped as control characters.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::string list(const double* v, int n) {
  std::string out = "[";
  for (int k = 0; k < n; ++k) out += (k ? ", " : "") + number(v[k]);
  return out + "]";
}

constexpr double Degree = 3.141592653589793238462643383279502884 / 180;

}  // namespace

// The coefficients apply to coordinates taken relative to centre and divided by spread, so spread
// must not be zero. Every user of x and y has to normalise in this same way.
SheetPoint Placement::tosheet(TabletXY t) const noexcept {
  const auto b = basis((t.u - centre.u) / spread, (t.v - centre.v) / spread);
  const int n = terms(model);
  return {dot(x, b, n), dot(y, b, n)};
}

// Gives nothing when the slope matrix is singular, a step leaves the finite range, or the order2
// iteration does not arrive at s.
std::optional<TabletXY> Placement::totablet(SheetPoint s) const noexcept {
  // Newton's method on (p, q); the first step is the exact answer of the affine part.
  double p = 0, q = 0;
  const int iterations = model == Model::order2 ? 30 : 1;
  for (int i = 0; i < iterations; ++i) {
    const auto b = basis(p, q);
    const double rx = s.x - dot(x, b, terms(model));
    const double ry = s.y - dot(y, b, terms(model));
    const bool quadratic = model == Model::order2;
    // The four partial derivatives of the polynomial at (p, q). The residual is then solved
    // against this 2 by 2 matrix by Cramer's rule.
    const double xp = x[1] + (quadratic ? 2 * x[3] * p + x[4] * q : 0);
    const double xq = x[2] + (quadratic ? x[4] * p + 2 * x[5] * q : 0);
    const double yp = y[1] + (quadratic ? 2 * y[3] * p + y[4] * q : 0);
    const double yq = y[2] + (quadratic ? y[4] * p + 2 * y[5] * q : 0);
    const double det = xp * yq - xq * yp;
    // Written as a negation so that a NaN determinant is refused together with zero.
    if (!(std::fabs(det) > 0)) return std::nullopt;
    p += (yq * rx - xq * ry) / det;
    q += (xp * ry - yp * rx) / det;
    if (!std::isfinite(p) || !std::isfinite(q)) return std::nullopt;
  }
  const TabletXY t{centre.u + spread * p, centre.v + spread * q};
  if (model == Model::order2) {
    const SheetPoint back = tosheet(t);
    // A quadratic map may have no tablet point for s, and Newton's method then wanders without an
    // error. Mapping the answer forward again accepts it only within 1e-9 mm on the sheet.
    if (!(std::hypot(back.x - s.x, back.y - s.y) <= 1e-9)) return std::nullopt;
  }
  return t;
}

// The controls are used only for the warp of an order2 model. The determinant of the affine part
// must not be zero, since its inverse is formed here; readfit refuses such files.
Parameters Placement::parameters(std::span<const TabletXY> controls) const {
  Parameters r;
  // The affine part at the centre, sheet millimetres per digitiser unit.
  const double m11 = x[1] / spread, m12 = x[2] / spread;
  const double m21 = y[1] / spread, m22 = y[2] / spread;
  // The affine part carried back from centre to tablet (0, 0). For order2 the quadratic terms are
  // left out, so this differs in general from tosheet at that point.
  r.origin = {x[0] - m11 * centre.u - m12 * centre.v, y[0] - m21 * centre.u - m22 * centre.v};
  // Its inverse in tablet millimetres per sheet millimetre: the sheet's own axes on the tablet.
  const double det = m11 * m22 - m12 * m21;
  // Multiplying by unit.mm turns digitiser units into millimetres, so an undistorted sheet gives
  // columns of length 1 whatever the unit.
  double n11 = unit.mm * m22 / det, n12 = -unit.mm * m12 / det;
  double n21 = -unit.mm * m21 / det, n22 = unit.mm * m11 / det;
  r.mirrored = det < 0;
  // Flipping the tablet's second axis makes the determinant positive, so that what remains is a
  // rotation with stretch and shear. It also keeps py positive and the shear between -90 and 90
  // degrees.
  if (r.mirrored) {
    n21 = -n21;
    n22 = -n22;
  }
  // N = R(rotation) [[px, ps], [0, py]]: the sheet's x axis lies along the first column.
  r.rotation = std::atan2(n21, n11);
  const double c = std::cos(r.rotation), s = std::sin(r.rotation);
  const double px = c * n11 + s * n21;
  const double ps = c * n12 + s * n22;
  const double py = c * n22 - s * n12;
  // px is the length on the tablet of one sheet millimetre along x: 0.998 gives a shrinkage of
  // 0.002, which fitjson writes as 0.2 percent. A stretched sheet gives a negative value.
  r.shrinkx = 1 - px;
  r.shrinky = 1 - std::hypot(ps, py);
  r.shear = std::atan2(ps, py);
  if (model == Model::order2) {
    for (const TabletXY& t : controls) {
      const auto b = basis((t.u - centre.u) / spread, (t.v - centre.v) / spread);
      const double wx = x[3] * b[3] + x[4] * b[4] + x[5] * b[5];
      const double wy = y[3] * b[3] + y[4] * b[4] + y[5] * b[5];
      // The largest displacement in sheet millimetres that the quadratic terms cause at any
      // control point.
      r.warp = std::max(r.warp, std::hypot(wx, wy));
    }
  }
  return r;
}

// Three times the residual of the fit, but at least 0.01: an rms of 0.05 gives 0.15, and an rms of
// 0.002 gives 0.01 rather than 0.006.
double Placement::edgetolerance() const noexcept { return std::max(3 * rms, 0.01); }

// Returns the outline's nearest point, or nothing when it lies farther than tolerance from p; a
// distance equal to the tolerance still counts.
std::optional<SheetPoint> nearoutline(SheetPoint p, double tolerance) {
  // Each edge as a curve of one parameter: the edge meridians by latitude, the pole lines by
  // longitude. The nearest sample of 1 degree, then golden-section search around it.
  struct Edge {
    bool meridian;
    double fixed, from, to;
  };
  constexpr Edge Edges[] = {
      {true, -140, -90, 90}, {true, 220, -90, 90}, {false, 90, -140, 220}, {false, -90, -140, 220}};
  auto at = [](const Edge& e, double t) {
    const tx::precise::SheetXY s =
        e.meridian ? tx::precise::forward(e.fixed, t) : tx::precise::forward(t, e.fixed);
    return SheetPoint{s.x, s.y};
  };
  auto distance = [&](const Edge& e, double t) {
    const SheetPoint s = at(e, t);
    return std::hypot(s.x - p.x, s.y - p.y);
  };
  std::optional<SheetPoint> best;
  // Starting from the tolerance lets one comparison both reject distant edges and keep the closest
  // one.
  double bestdistance = tolerance;
  for (const Edge& e : Edges) {
    double t0 = e.from, d0 = distance(e, e.from);
    for (double t = e.from + 1; t <= e.to; t += 1)
      if (const double d = distance(e, t); d < d0) t0 = t, d0 = d;
    // The bracket is clamped to the edge's ends, so the search cannot run past a corner of the
    // map.
    double a = std::max(e.from, t0 - 1), b = std::min(e.to, t0 + 1);
    constexpr double G = 0.6180339887498949;
    double c = b - G * (b - a), d = a + G * (b - a);
    double fc = distance(e, c), fd = distance(e, d);
    // Each step keeps 0.618 of the bracket, so 2 degrees shrink below 1e-12 in about 59 steps; the
    // count of 80 is only a ceiling.
    for (int i = 0; i < 80 && b - a > 1e-12; ++i) {
      if (fc < fd) {
        // One inner point is reused and only the other is evaluated anew. The assignments depend
        // on their order: d must take the old c before c is recomputed.
        b = d, d = c, fd = fc;
        c = b - G * (b - a), fc = distance(e, c);
      } else {
        a = c, c = d, fc = fd;
        d = a + G * (b - a), fd = distance(e, d);
      }
    }
    const double t = (a + b) / 2;
    if (const double dt = distance(e, t); dt <= bestdistance) {
      bestdistance = dt;
      best = at(e, t);
    }
  }
  return best;
}

// The coefficient lists hold exactly terms(model) numbers, the length readfit demands. The
// "parameters" object is for the reader of the file; readfit does not look at it, so editing it
// changes no placement.
std::string fitjson(const Placement& f, const Parameters& p) {
  const int n = terms(f.model);
  const double shift[2] = {p.origin.x, p.origin.y};
  const double shrink[2] = {100 * p.shrinkx, 100 * p.shrinky};
  const double centre[2] = {f.centre.u, f.centre.v};
  std::ostringstream out;
  out << "{\n"
      << "  \"type\": \"terrax fit\",\n"
      << "  \"version\": 1,\n"
      << "  \"model\": " << quoted(name(f.model)) << ",\n"
      << "  \"units\": " << quoted(f.unit.name) << ",\n"
      << "  \"unit_mm\": " << number(f.unit.mm) << ",\n"
      << "  \"points\": " << f.points << ",\n"
      << "  \"rms_mm\": " << number(f.rms) << ",\n"
      << "  \"centre\": " << list(centre, 2) << ",\n"
      << "  \"spread\": " << number(f.spread) << ",\n"
      << "  \"x\": " << list(f.x.data(), n) << ",\n"
      << "  \"y\": " << list(f.y.data(), n) << ",\n"
      << "  \"parameters\": {\n"
      << "    \"shift_mm\": " << list(shift, 2) << ",\n"
      << "    \"rotation_deg\": " << number(p.rotation / Degree) << ",\n"
      << "    \"shrink_percent\": " << list(shrink, 2) << ",\n"
      << "    \"shear_deg\": " << number(p.shear / Degree) << ",\n"
      << "    \"mirrored\": " << (p.mirrored ? "true" : "false");
  if (f.model == Model::order2) out << ",\n    \"warp_mm\": " << number(p.warp);
  out << "\n  }\n}\n";
  return out.str();
}

namespace {

[[noreturn]] void fault(const std::string& path, const std::string& reason) {
  throw std::runtime_error(path + ": " + reason);
}

// Only the root object is released this way. The pointers that get returns belong to the root and
// must not outlive it or be released themselves.
struct Release {
  void operator()(json_object* o) const noexcept { json_object_put(o); }
  void operator()(json_tokener* t) const noexcept { json_tokener_free(t); }
};

// Integers must pass too, because number writes a whole value such as 25.0 as "25", which the
// parser returns as an integer.
bool isnumber(json_object* o) {
  return json_object_is_type(o, json_type_double) || json_object_is_type(o, json_type_int);
}

json_object* get(const std::string& path, json_object* root, const char* key) {
  json_object* o = nullptr;
  if (!json_object_object_get_ex(root, key, &o))
    fault(path, std::string("no \"") + key + "\" member");
  return o;
}

double member(const std::string& path, json_object* root, const char* key) {
  json_object* o = get(path, root, key);
  if (!isnumber(o) || !std::isfinite(json_object_get_double(o)))
    fault(path, std::string("\"") + key + "\" is not a finite number");
  return json_object_get_double(o);
}

// A missing member and one of another type both give an empty string, leaving the caller to choose
// between a default and a fault.
std::string text(json_object* root, const char* key) {
  json_object* o = nullptr;
  if (!json_object_object_get_ex(root, key, &o) || !json_object_is_type(o, json_type_string))
    return {};
  return {json_object_get_string(o), static_cast<std::size_t>(json_object_get_string_len(o))};
}

// The destination must have room for n values. The length is compared before anything is stored,
// so a file whose lists do not suit its model is refused.
void numbers(const std::string& path, json_object* root, const char* key, double* to, int n) {
  json_object* o = get(path, root, key);
  if (!json_object_is_type(o, json_type_array))
    fault(path, std::string("\"") + key + "\" is not an array");
  const std::size_t size = json_object_array_length(o);
  if (size != static_cast<std::size_t>(n))
    fault(path, std::string("\"") + key + "\" holds " + std::to_string(size) +
                    " numbers instead of " + std::to_string(n));
  for (int k = 0; k < n; ++k) {
    json_object* e = json_object_array_get_idx(o, static_cast<std::size_t>(k));
    if (!isnumber(e) || !std::isfinite(json_object_get_double(e)))
      fault(path, std::string("\"") + key + "\" holds something that is not a finite number");
    to[k] = json_object_get_double(e);
  }
}

// The line of a byte offset, from 1.
long lineat(const std::string& text, std::size_t offset) {
  return 1 + static_cast<long>(std::count(
                 text.begin(),
                 text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

}  // namespace

// Throws std::runtime_error naming the file, and the line for a syntax error, when the content is
// not a usable fit.
Placement readfit(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fault(path, std::error_code(errno, std::generic_category()).message());
  const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) fault(path, "cannot be read");

  const std::unique_ptr<json_tokener, Release> tok(json_tokener_new());
  if (!tok) throw std::bad_alloc();
  const std::unique_ptr<json_object, Release> doc(
      json_tokener_parse_ex(tok.get(), body.data(), static_cast<int>(body.size())));
  const json_tokener_error error = json_tokener_get_error(tok.get());
  const std::size_t end = json_tokener_get_parse_end(tok.get());
  // The parser still waits for input here, as with a truncated file, so the last line is reported.
  if (error == json_tokener_continue)
    fault(path + ":" + std::to_string(lineat(body, body.size())),
          "not JSON: the text ends inside it");
  if (error != json_tokener_success)
    fault(path + ":" + std::to_string(lineat(body, end)),
          std::string("not JSON: ") + json_tokener_error_desc(error));
  // The parser stops after the first complete value, so what follows it has to be checked here;
  // the newline that fitjson ends with is allowed.
  if (body.find_first_not_of(" \t\r\n", end) != std::string::npos)
    fault(path + ":" + std::to_string(lineat(body, end)), "not JSON: more text after its end");

  json_object* root = doc.get();
  if (!json_object_is_type(root, json_type_object) || text(root, "type") != "terrax fit")
    fault(path, "not a fit file of terrax (no \"type\": \"terrax fit\")");
  json_object* version = get(path, root, "version");
  if (!json_object_is_type(version, json_type_int) || json_object_get_int64(version) != 1)
    fault(path, "a fit file of a version other than 1");

  Placement f;
  const std::string model = text(root, "model");
  if (model == "helmert")
    f.model = Model::helmert;
  else if (model == "affine")
    f.model = Model::affine;
  else if (model == "order2")
    f.model = Model::order2;
  else
    fault(path, "\"model\" is not one of helmert, affine, order2");

  f.unit.name = text(root, "units");
  // The name is only a label, so it may be missing; the conversion itself rests on unit_mm, which
  // is required.
  if (f.unit.name.empty()) f.unit.name = "mm";
  f.unit.mm = member(path, root, "unit_mm");
  if (!(f.unit.mm > 0)) fault(path, "\"unit_mm\" is not above 0");
  double centre[2];
  numbers(path, root, "centre", centre, 2);
  f.centre = {centre[0], centre[1]};
  f.spread = member(path, root, "spread");
  if (!(f.spread > 0)) fault(path, "\"spread\" is not above 0");
  // The model has to be known by now, as it sets how many coefficients each list must hold.
  numbers(path, root, "x", f.x.data(), terms(f.model));
  numbers(path, root, "y", f.y.data(), terms(f.model));
  f.points = static_cast<int>(member(path, root, "points"));
  f.rms = member(path, root, "rms_mm");
  const double det = f.x[1] * f.y[2] - f.x[2] * f.y[1];
  // The bound scales with the coefficients, so the test does not depend on their size. Slopes
  // (100, 0) and (0, 100) give 10000 against 2e-8 and pass; (100, 0) and (200, 0) give 0 and are
  // refused, as are slopes that are all zero.
  if (!(std::fabs(det) >
        1e-12 * (f.x[1] * f.x[1] + f.x[2] * f.x[2] + f.y[1] * f.y[1] + f.y[2] * f.y[2])))
    fault(path, "the placement maps the tablet onto a line: it has no inverse");
  return f;
}

// Reports a refused file on errors as program, path and reason, and returns nothing. Only runtime
// errors are turned into a message; std::bad_alloc still reaches the caller.
std::optional<Placement> readfit(const std::string& path, std::FILE* errors,
                                 std::string_view program) {
  try {
    return readfit(path);
  } catch (const std::runtime_error& e) {
    std::fprintf(errors, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), e.what());
    return std::nullopt;
  }
}

}  // namespace tx::cli
