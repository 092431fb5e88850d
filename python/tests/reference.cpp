// The library's own array calls on points the module's tests give, for comparing bit for bit.
//   terrax_python_reference forward|inverse ARITHMETIC < pairs > results
// Input: pairs of native float64 (lon, lat or x, y). Output per point: forward x, y (float64);
// inverse lon, lat (float64) and the status (float64).
#include <cstdio>
#include <string_view>
#include <vector>

#include "terrax/projection.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view call = argv[1];
  const auto arithmetic = terrax::arithmetic_named(argv[2]);
  if (!arithmetic || (call != "forward" && call != "inverse")) return 2;
  std::vector<double> in;
  double buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, sizeof(double), 4096, stdin)) > 0;)
    in.insert(in.end(), buffer, buffer + got);
  const std::size_t n = in.size() / 2;
  std::vector<double> out;
  if (call == "forward") {
    std::vector<terrax::Geographic> points(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = {in[2 * i], in[2 * i + 1]};
    std::vector<terrax::ForwardResult> results(n);
    terrax::forward(*arithmetic, points, results);
    for (const auto& r : results) out.insert(out.end(), {r.sheet.x, r.sheet.y});
  } else {
    std::vector<terrax::Sheet> points(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = {in[2 * i], in[2 * i + 1]};
    std::vector<terrax::InverseResult> results(n);
    terrax::inverse(*arithmetic, points, results);
    for (const auto& r : results)
      out.insert(out.end(), {r.point.lon, r.point.lat, static_cast<double>(r.status)});
  }
  return std::fwrite(out.data(), sizeof(double), out.size(), stdout) == out.size() ? 0 : 1;
}
