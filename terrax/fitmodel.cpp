#include "fitmodel.hpp"

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "projection/precise.hpp"

namespace tx::cli {
namespace {

constexpr double Pi = 3.141592653589793238462643383279502884;
constexpr double Degree = Pi / 180;

// The radius of the globe of the map: the sheet's scale along the central meridian at the
// Equator (132.64 mm per radian) times 48 000 000, in km.
constexpr double GlobeRadius = 6366.927995;

// ---------------------------------------------------------------------------------------------
// The control-point text.

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// The fields of a line: comma-separated where it holds a comma, else separated by blanks.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  if (line.find(',') != std::string_view::npos) {
    for (;;) {
      const auto comma = line.find(',');
      out.push_back(trim(line.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    return out;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<double> tonumber(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The columns of a header line: u, v, lon, lat and enable (-1 where it has none).
struct Columns {
  int at[5] = {-1, -1, -1, -1, -1};
  bool complete() const { return at[0] >= 0 && at[1] >= 0 && at[2] >= 0 && at[3] >= 0; }
};

Columns header(const std::vector<std::string_view>& names) {
  struct Name {
    std::string_view text;
    int column;
  };
  constexpr Name Names[] = {{"u", 0},       {"sourcex", 0}, {"pixelx", 0},   {"v", 1},
                            {"sourcey", 1}, {"pixely", 1},  {"lon", 2},      {"longitude", 2},
                            {"mapx", 2},    {"lat", 3},     {"latitude", 3}, {"mapy", 3},
                            {"enable", 4}};
  Columns c;
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    const std::string n = lower(names[static_cast<std::size_t>(i)]);
    for (const Name& known : Names)
      if (n == known.text && c.at[known.column] < 0) c.at[known.column] = i;
  }
  return c;
}

constexpr const char* ColumnNames[] = {"u", "v", "lon", "lat", "enable"};

}  // namespace

ControlSet parsecontrol(std::string_view text) {
  ControlSet set;
  std::optional<Columns> columns;
  bool first = true;
  long number = 0;
  while (!text.empty()) {
    ++number;
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    const auto f = fields(line);
    if (f.empty() || (f.size() == 1 && f[0].empty())) continue;

    if (first) {
      first = false;
      const bool numeric = std::all_of(f.begin(), f.end(),
                                       [](std::string_view s) { return tonumber(s).has_value(); });
      if (!numeric) {
        const Columns c = header(f);
        if (c.complete()) {
          columns = c;
          continue;
        }
      }
    }

    if (!columns) {
      double v[4];
      bool ok = f.size() == 4;
      for (std::size_t k = 0; ok && k < 4; ++k) {
        const auto n = tonumber(f[k]);
        ok = n.has_value();
        if (ok) v[k] = *n;
      }
      if (!ok) {
        set.faults.push_back({number, "not four numbers (u v lon lat)"});
        continue;
      }
      set.points.push_back({{v[0], v[1]}, v[2], v[3], number});
      continue;
    }

    double v[5] = {0, 0, 0, 0, 1};
    std::string fault;
    for (int k = 0; k < 5 && fault.empty(); ++k) {
      const int at = columns->at[k];
      if (at < 0) continue;
      if (at >= static_cast<int>(f.size()) || f[static_cast<std::size_t>(at)].empty()) {
        fault = std::string("no value in column ") + ColumnNames[k];
        break;
      }
      const auto n = tonumber(f[static_cast<std::size_t>(at)]);
      if (!n)
        fault = std::string("column ") + ColumnNames[k] + " is not a number";
      else
        v[k] = *n;
    }
    if (!fault.empty()) {
      set.faults.push_back({number, fault});
      continue;
    }
    if (v[4] == 0) continue;  // a control point the georeferencer has switched off
    set.points.push_back({{v[0], v[1]}, v[2], v[3], number});
  }
  return set;
}

// ---------------------------------------------------------------------------------------------
// The sheet positions.

namespace {

std::optional<SheetPoint> sheetof(double lon, double lat) {
  const tx::precise::SheetXY s = tx::precise::forward(lon, lat);
  if (!std::isfinite(s.x) || !std::isfinite(s.y)) return std::nullopt;
  return SheetPoint{s.x, s.y};
}

// A residual on the sheet as a distance on the globe, to first order: the forward
// transformation's Jacobian at the control point (by differences of 1e-5 degrees taken towards
// the map's centre, so that they stay on the map at its edges and poles) turns (dx, dy) into
// changes of longitude and latitude, and these into km east and north.
double groundkm(const ControlPoint& c, SheetPoint at, double dx, double dy) {
  constexpr double H = 1e-5;
  double lon = c.lon;
  if (lon < -140 || lon > 220) {  // carried into the map as the forward transformation does
    lon = std::fmod(lon, 360);
    if (lon > 220) lon -= 360;
    if (lon < -140) lon += 360;
  }
  const double hl = lon > 40 ? -H : H;
  const double hf = c.lat > 0 ? -H : H;
  const auto pl = sheetof(lon + hl, c.lat);
  const auto pf = sheetof(c.lon, c.lat + hf);
  if (!pl || !pf) return std::nan("");
  const double xl = (pl->x - at.x) / hl, yl = (pl->y - at.y) / hl;  // mm per degree
  const double xf = (pf->x - at.x) / hf, yf = (pf->y - at.y) / hf;
  const double det = xl * yf - xf * yl;
  const double dlon = (yf * dx - xf * dy) / det;  // degrees
  const double dlat = (xl * dy - yl * dx) / det;
  const double east = GlobeRadius * std::cos(c.lat * Degree) * dlon * Degree;
  const double north = GlobeRadius * dlat * Degree;
  return std::hypot(east, north);
}

}  // namespace

std::vector<SheetPoint> sheetpositions(const std::vector<ControlPoint>& points,
                                       std::vector<long>& off) {
  std::vector<SheetPoint> out;
  out.reserve(points.size());
  for (const ControlPoint& c : points) {
    const auto s = sheetof(c.lon, c.lat);
    if (!s) off.push_back(c.line);
    out.push_back(s.value_or(SheetPoint{std::nan(""), std::nan("")}));
  }
  return out;
}

bool suspect(const Residual& r) noexcept {
  return r.out && r.others > 0 && *r.out > 3 * r.others && *r.out > 0.001;
}

// ---------------------------------------------------------------------------------------------
// The least-squares fit.

namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

// The tablet coordinates centred on their mean and scaled by their RMS distance from it (per
// axis), so that every column of the design matrix is of order 1.
struct Frame {
  TabletXY centre;
  double spread = 1;
};

Frame frameof(const std::vector<ControlPoint>& points) {
  double su = 0, sv = 0;
  for (const ControlPoint& c : points) {
    su += c.tablet.u;
    sv += c.tablet.v;
  }
  const double n = static_cast<double>(points.size());
  Frame f{{su / n, sv / n}, 1};
  double ss = 0;
  for (const ControlPoint& c : points)
    ss += (c.tablet.u - f.centre.u) * (c.tablet.u - f.centre.u) +
          (c.tablet.v - f.centre.v) * (c.tablet.v - f.centre.v);
  f.spread = std::sqrt(ss / (2 * n));
  if (!(f.spread > 0)) f.spread = 1;
  return f;
}

// The design matrix over both axes, rows 2i (x) and 2i + 1 (y) for point i. Helmert's unknowns
// are X0, Y0, a, b (x = X0 + a p -+ b q, y = Y0 + b p +- a q); the others' are X0.. then Y0...
Matrix design(const std::vector<ControlPoint>& points, const Frame& f, Model model, bool mirrored) {
  const Eigen::Index n = static_cast<Eigen::Index>(points.size());
  const int t = terms(model);
  const Eigen::Index k = model == Model::helmert ? 4 : 2 * t;
  Matrix a = Matrix::Zero(2 * n, k);
  for (Eigen::Index i = 0; i < n; ++i) {
    const ControlPoint& c = points[static_cast<std::size_t>(i)];
    const double p = (c.tablet.u - f.centre.u) / f.spread;
    const double q = (c.tablet.v - f.centre.v) / f.spread;
    if (model == Model::helmert) {
      const double m = mirrored ? -1 : 1;
      a.row(2 * i) << 1, 0, p, -m * q;
      a.row(2 * i + 1) << 0, 1, m * q, p;
      continue;
    }
    const double b[6] = {1, p, q, p * p, p * q, q * q};
    for (int j = 0; j < t; ++j) {
      a(2 * i, j) = b[j];
      a(2 * i + 1, t + j) = b[j];
    }
  }
  return a;
}

struct Solution {
  Vector c;  // the unknowns
  Vector r;  // fitted less observed, per row
  Matrix u;  // the left singular vectors: the hat matrix is u u'
  double condition = 0;
  double rss = 0;
};

Solution solve(const Matrix& a, const Vector& b) {
  Solution s;
  // Columns equilibrated to unit length, so that the condition number measures the geometry of
  // the points and not the sizes of the basis functions.
  const Vector norms = a.colwise().norm().transpose();
  Vector inv(norms.size());
  for (Eigen::Index j = 0; j < norms.size(); ++j) inv(j) = norms(j) > 0 ? 1 / norms(j) : 0;
  const Matrix scaled = a * inv.asDiagonal();
  const Eigen::JacobiSVD<Matrix> svd(scaled, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Vector& sigma = svd.singularValues();
  const double smallest = sigma(sigma.size() - 1);
  s.condition = smallest > 0 ? sigma(0) / smallest : std::numeric_limits<double>::infinity();
  if (!(s.condition <= ConditionLimit)) return s;
  s.c = inv.asDiagonal() * svd.solve(b);
  s.r = a * s.c - b;
  s.u = svd.matrixU();
  s.rss = s.r.squaredNorm();
  return s;
}

Vector observations(const std::vector<SheetPoint>& sheet) {
  Vector b(2 * static_cast<Eigen::Index>(sheet.size()));
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    b(2 * static_cast<Eigen::Index>(i)) = sheet[i].x;
    b(2 * static_cast<Eigen::Index>(i) + 1) = sheet[i].y;
  }
  return b;
}

double condition(const std::vector<ControlPoint>& points, const Frame& f, Model model) {
  return solve(design(points, f, model, false),
               Vector::Zero(2 * static_cast<Eigen::Index>(points.size())))
      .condition;
}

// Why the tablet positions do not determine the model.
FitError degenerate(const std::vector<ControlPoint>& points, const Frame& f, Model model) {
  FitError e;
  std::map<std::pair<double, double>, long> seen;  // tablet position, its first line
  for (const ControlPoint& c : points) {
    const auto [at, fresh] = seen.insert({{c.tablet.u, c.tablet.v}, c.line});
    if (!fresh) e.repeats.emplace_back(c.line, at->second);
  }
  const int need = minimum_points(model);
  if (static_cast<int>(seen.size()) < need) {
    e.reason = "only " + std::to_string(seen.size()) + " different tablet position" +
               (seen.size() == 1 ? "" : "s") + " among " + std::to_string(points.size()) +
               " control points; the " + std::string(name(model)) + " fit needs " +
               std::to_string(need);
    return e;
  }
  for (const ControlPoint& c : points) e.lines.push_back(c.line);
  if (model == Model::helmert || condition(points, f, Model::affine) > ConditionLimit)
    e.reason = "the control points lie on one line: a fit needs them spread over the sheet";
  else
    e.reason =
        "the control points lie on one conic (a pair of lines, an ellipse, a hyperbola): the "
        "second-order fit needs them spread over the sheet";
  return e;
}

}  // namespace

FitResult fitplacement(const std::vector<ControlPoint>& points,
                       const std::vector<SheetPoint>& sheet, Model model, const Unit& unit) {
  FitResult result;
  const int need = minimum_points(model);
  const int n = static_cast<int>(points.size());
  if (n < need) {
    result.error.reason = std::to_string(n) + " control point" + (n == 1 ? "" : "s") + "; the " +
                          std::string(name(model)) + " fit needs at least " + std::to_string(need);
    return result;
  }
  const Frame frame = frameof(points);
  const Vector b = observations(sheet);
  bool mirrored = false;
  Solution s = solve(design(points, frame, model, false), b);
  if (model == Model::helmert && s.c.size() > 0) {
    Solution m = solve(design(points, frame, model, true), b);
    if (m.c.size() > 0 && m.rss + 1e-12 * n < s.rss) {
      s = std::move(m);
      mirrored = true;
    }
  }
  if (s.c.size() == 0) {
    result.error = degenerate(points, frame, model);
    return result;
  }

  Fit fit;
  fit.sheet = sheet;
  Placement& p = fit.placement;
  p.model = model;
  p.unit = unit;
  p.centre = frame.centre;
  p.spread = frame.spread;
  p.points = n;
  if (model == Model::helmert) {
    const double m = mirrored ? -1 : 1;
    p.x = {s.c(0), s.c(2), -m * s.c(3), 0, 0, 0};
    p.y = {s.c(1), s.c(3), m * s.c(2), 0, 0, 0};
  } else {
    const int t = terms(model);
    for (int j = 0; j < t; ++j) {
      p.x[static_cast<std::size_t>(j)] = s.c(j);
      p.y[static_cast<std::size_t>(j)] = s.c(t + j);
    }
  }

  // A placement that maps the tablet onto a line: the control points' map positions are
  // collinear or repeated while their tablet positions are not.
  const double det = p.x[1] * p.y[2] - p.x[2] * p.y[1];
  const double size = p.x[1] * p.x[1] + p.x[2] * p.x[2] + p.y[1] * p.y[1] + p.y[2] * p.y[2];
  if (!(std::fabs(det) > 1e-6 * size)) {
    result.error.reason =
        "the control points' longitudes and latitudes lie on one line of the map: a fit needs "
        "them spread over the sheet";
    for (const ControlPoint& c : points) result.error.lines.push_back(c.line);
    return result;
  }

  p.rms = std::sqrt(s.rss / n);
  fit.residuals.resize(points.size());
  double groundsum = 0, outsum = 0;
  int outs = 0;
  const bool redundant = n - 1 > need;  // the fit without one point still has residuals
  for (int i = 0; i < n; ++i) {
    Residual& r = fit.residuals[static_cast<std::size_t>(i)];
    const Eigen::Index row = 2 * i;
    r.dx = s.r(row);
    r.dy = s.r(row + 1);
    r.ground = groundkm(points[static_cast<std::size_t>(i)], sheet[static_cast<std::size_t>(i)],
                        r.dx, r.dy);
    groundsum += r.ground * r.ground;
    if (n - 1 < need) continue;
    // I - H_ii, the point's 2 x 2 block of the complement of the hat matrix.
    const Eigen::Matrix2d block =
        Eigen::Matrix2d::Identity() - s.u.middleRows(row, 2) * s.u.middleRows(row, 2).transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> eig(block);
    if (!(eig.eigenvalues()(0) > 1e-8)) continue;  // the others do not determine the fit
    const Eigen::Vector2d ri(r.dx, r.dy);
    const Eigen::Vector2d out = block.ldlt().solve(ri);
    r.out = out.norm();
    outsum += *r.out * *r.out;
    ++outs;
    if (redundant) r.others = std::sqrt(std::max(0.0, s.rss - ri.dot(out)) / (n - 1));
  }
  fit.rmsground = std::sqrt(groundsum / n);
  if (outs > 0) fit.rmsout = std::sqrt(outsum / outs);
  result.fit = std::move(fit);
  return result;
}

}  // namespace tx::cli
