// The library's entry into the precise arithmetic: IEEE double.
#include "projection/precise.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "lib/arithmetics.hpp"
#include "projection/precise_series.hpp"

namespace terrax::detail::precise {

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// The token forms that the faithful readers accept: an optional sign; digits, optionally "." and
// digits, or "." and digits; optionally "E" or "e", an optional sign and at least one digit.
bool numberform(std::string_view t) noexcept {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const bool whole = digits();
  bool point = false;
  if (i < t.size() && t[i] == '.') {
    point = true;
    ++i;
    digits();
  }
  if (!whole && !point) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

}  // namespace

// The projection's own calls give NaN for every point that has no result, and only then is the
// status told apart, off the common path.
ForwardResult forward(Geographic point) noexcept {
  using tx::precise::series_detail::East;
  using tx::precise::series_detail::West;
  // A point of the map as it is: the series here, without a call.
  if (point.lon >= West && point.lon <= East && std::fabs(point.lat) <= 90) [[likely]] {
    const auto [x, y] = tx::precise::series_detail::fromdegrees(point.lon, point.lat);
    return {{x, y}, Status::ok};
  }
  const tx::precise::SheetXY xy = tx::precise::forward(point.lon, point.lat);
  if (!std::isnan(xy.x)) [[likely]]
    return {{xy.x, xy.y}, Status::ok};
  const bool finite = std::isfinite(point.lon) && std::isfinite(point.lat);
  return {{Nan, Nan}, finite ? Status::outside_map : Status::invalid_input};
}

namespace {

using tx::precise::series_detail::Pair;

// Whether each lane is a point that the series takes as it is: a longitude in [West, East] and a
// latitude in [-90, 90] (NaN in neither).
bool direct(Pair lon, Pair lat) noexcept {
  using tx::precise::series_detail::East;
  using tx::precise::series_detail::West;
  const auto ok = (lon >= West) & (lon <= East) & (lat >= -90.0) & (lat <= 90.0);
  return (ok[0] & ok[1]) != 0;
}

}  // namespace

// Two points at a time, every lane the one-point series; a pair with a point that the series
// does not take directly (a longitude to carry, a point off the map, a NaN) is done again point
// by point.
void forward(std::span<const Geographic> in, std::span<ForwardResult> out) noexcept {
  const std::size_t n = in.size();
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const Pair lon = {in[i].lon, in[i + 1].lon};
    const Pair lat = {in[i].lat, in[i + 1].lat};
    const auto [x, y] = tx::precise::series_detail::fromdegrees(lon, lat);
    if (direct(lon, lat)) [[likely]] {
      out[i] = {{x[0], y[0]}, Status::ok};
      out[i + 1] = {{x[1], y[1]}, Status::ok};
    } else {
      out[i] = forward(in[i]);
      out[i + 1] = forward(in[i + 1]);
    }
  }
  if (i < n) out[i] = forward(in[i]);
}

namespace {

InverseResult result(Sheet point, const tx::precise::Solve& solve) noexcept {
  if (solve.onmap) [[likely]]
    return {{solve.lon, solve.lat}, Status::ok, solve.iterations};
  const bool finite = std::isfinite(point.x) && std::isfinite(point.y);
  return {{Nan, Nan}, finite ? Status::outside_map : Status::invalid_input, solve.iterations};
}

}  // namespace

InverseResult inverse(Sheet point) noexcept {
  return result(point, tx::precise::inverse(point.x, point.y));
}

// Four points at a time, side by side; each result is the point call's.
void inverse(std::span<const Sheet> in, std::span<InverseResult> out) noexcept {
  const std::size_t n = in.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::array<tx::precise::Solve, 4> solves =
        tx::precise::inverse({{{in[i].x, in[i].y},
                               {in[i + 1].x, in[i + 1].y},
                               {in[i + 2].x, in[i + 2].y},
                               {in[i + 3].x, in[i + 3].y}}});
    for (std::size_t k = 0; k < 4; ++k) out[i + k] = result(in[i + k], solves[k]);
  }
  for (; i < n; ++i) out[i] = inverse(in[i]);
}

std::string format(double value, int width, int decimals) {
  std::string text;
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
  } else {
    char digits[400];  // "-", 309 integer digits, ".", 30 decimals, and room to spare
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                      std::clamp(decimals, 0, 30));
    text.assign(digits, r.ptr);
  }
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::optional<double> parse(std::string_view token) noexcept {
  token = token.substr(0, 64);
  if (!numberform(token)) return std::nullopt;
  if (token.front() == '+') token.remove_prefix(1);
  // from_chars takes neither a leading "+" nor a "." without digits before it, nor "1." alone in
  // every form; a zero put in front of the point keeps the value.
  std::string text(token);
  const std::size_t point = text.find('.');
  if (point != std::string::npos &&
      (point == 0 || text[point - 1] < '0' || text[point - 1] > '9')) {
    text.insert(point, "0");
  }
  double value = 0;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Below the range gives 0, above it nothing.
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string::npos && text[e + 1] == '-') return text.front() == '-' ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parsestored(std::string_view token) noexcept { return parse(token); }

}  // namespace terrax::detail::precise
