// _terrax: the extension under the package terrax. The package's Python layer turns what the
// caller gives into C-contiguous float64 arrays of one shape and picks the thread count; the
// calls here run the library over them with the GIL released and hand back new arrays of the same
// shape. Nothing is kept between calls.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "terrax/terrax.hpp"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Statuses = py::array_t<std::uint8_t>;

terrax::Arithmetic arithmeticnamed(const std::string& name) {
  if (const auto a = terrax::arithmetic_named(name)) return *a;
  throw py::value_error("arithmetic must be 'precise', 'x87' or 'real48', not '" + name + "'");
}

terrax::DataFormat formatnamed(const std::string& name) {
  if (name == "ascii") return terrax::DataFormat::ascii;
  if (name == "atlas") return terrax::DataFormat::atlas;
  throw py::value_error("kind must be 'ascii' or 'atlas', not '" + name + "'");
}

// The threads for n points: as asked (0 for every core), but no more than leave each thread
// `perthread` points, so that a small array is not slowed down by starting threads.
unsigned threadsfor(std::size_t n, unsigned threads, std::size_t perthread) {
  if (threads == 0) threads = terrax::available_threads();
  const std::size_t most = std::max<std::size_t>(1, n / perthread);
  return static_cast<unsigned>(std::min<std::size_t>(threads, most));
}

// body(first, last) over [0, n) on `threads` threads, in ranges small enough that threads which
// meet slow points (long solves) do not hold up the others.
template <class Body>
void share(std::size_t n, unsigned threads, const Body& body) {
  if (threads <= 1) {
    body(std::size_t{0}, n);
    return;
  }
  terrax::Pool pool(threads);
  const std::size_t grain = std::max<std::size_t>(256, n / (std::size_t{threads} * 16));
  pool.for_ranges(n, grain, body);
}

std::vector<py::ssize_t> shapeof(const py::array& a) { return {a.shape(), a.shape() + a.ndim()}; }

void sameshape(const py::array& a, const py::array& b) {
  if (shapeof(a) != shapeof(b)) throw py::value_error("the two coordinate arrays differ in shape");
}

py::tuple forward(const std::string& arithmetic, const Doubles& lon, const Doubles& lat,
                  unsigned threads) {
  const terrax::Arithmetic a = arithmeticnamed(arithmetic);
  sameshape(lon, lat);
  const auto shape = shapeof(lon);
  py::array_t<double> x(shape), y(shape);
  const std::size_t n = static_cast<std::size_t>(lon.size());
  const double* plon = lon.data();
  const double* plat = lat.data();
  double* px = x.mutable_data();
  double* py_ = y.mutable_data();
  {
    py::gil_scoped_release release;
    share(n, threadsfor(n, threads, 32768), [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) {
        const terrax::ForwardResult r = terrax::forward(a, {plon[i], plat[i]});
        px[i] = r.sheet.x;
        py_[i] = r.sheet.y;
      }
    });
  }
  return py::make_tuple(x, y);
}

py::tuple inverse(const std::string& arithmetic, const Doubles& x, const Doubles& y,
                  unsigned threads) {
  const terrax::Arithmetic a = arithmeticnamed(arithmetic);
  sameshape(x, y);
  const auto shape = shapeof(x);
  py::array_t<double> lon(shape), lat(shape);
  Statuses status(shape);
  const std::size_t n = static_cast<std::size_t>(x.size());
  const double* px = x.data();
  const double* py_ = y.data();
  double* plon = lon.mutable_data();
  double* plat = lat.mutable_data();
  std::uint8_t* pstatus = status.mutable_data();
  {
    py::gil_scoped_release release;
    share(n, threadsfor(n, threads, 2048), [&](std::size_t first, std::size_t last) {
      // In blocks through the library's array call, which solves precise points four at a time
      // (with the bits of the point call).
      constexpr std::size_t Block = 256;
      terrax::Pool here(1);
      std::array<terrax::Sheet, Block> in;
      std::array<terrax::InverseResult, Block> out;
      for (std::size_t i = first; i < last; i += Block) {
        const std::size_t m = std::min(Block, last - i);
        for (std::size_t k = 0; k < m; ++k) in[k] = {px[i + k], py_[i + k]};
        terrax::inverse(a, std::span(in).first(m), std::span(out).first(m), here);
        for (std::size_t k = 0; k < m; ++k) {
          plon[i + k] = out[k].point.lon;
          plat[i + k] = out[k].point.lat;
          pstatus[i + k] = static_cast<std::uint8_t>(out[k].status);
        }
      }
    });
  }
  return py::make_tuple(lon, lat, status);
}

// The points of an (n, 2) array of sheet millimetres, as the package's layer checked it.
std::vector<terrax::Sheet> sheetpoints(const Doubles& points) {
  if (points.ndim() != 2 || points.shape(1) != 2)
    throw py::value_error("a segment must be an array of shape (n, 2)");
  const auto u = points.unchecked<2>();
  std::vector<terrax::Sheet> out(static_cast<std::size_t>(u.shape(0)));
  for (py::ssize_t i = 0; i < u.shape(0); ++i)
    out[static_cast<std::size_t>(i)] = {u(i, 0), u(i, 1)};
  return out;
}

py::list readxy(const std::string& path, const std::string& arithmetic) {
  const terrax::Arithmetic a = arithmeticnamed(arithmetic);
  std::vector<terrax::Segment> segments;
  {
    py::gil_scoped_release release;
    terrax::XYReader reader(std::filesystem::path(path), a);
    while (auto s = reader.next()) segments.push_back(std::move(*s));
  }
  py::list out;
  for (const terrax::Segment& s : segments) {
    py::array_t<double> points({static_cast<py::ssize_t>(s.points.size()), py::ssize_t{2}});
    auto m = points.mutable_unchecked<2>();
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      m(static_cast<py::ssize_t>(i), 0) = s.points[i].x;
      m(static_cast<py::ssize_t>(i), 1) = s.points[i].y;
    }
    out.append(std::move(points));
  }
  return out;
}

void writexy(const std::string& path, const std::vector<Doubles>& segments,
             std::optional<int> decimals) {
  std::vector<std::vector<terrax::Sheet>> points;
  points.reserve(segments.size());
  for (const Doubles& s : segments) points.push_back(sheetpoints(s));
  py::gil_scoped_release release;
  terrax::XYWriter writer(std::filesystem::path(path), decimals);
  for (std::size_t k = 0; k < points.size(); ++k) {
    try {
      writer.segment(points[k]);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("segment " + std::to_string(k) + ": " + e.what());
    }
  }
  writer.finish();
}

// The segments through inverse, then into the data file. Every point is converted before the
// file is created, so that a point without a solution leaves no file behind (and an existing one
// as it was).
void writedata(const std::string& path, const std::vector<Doubles>& segments,
               const std::string& kind, const std::string& arithmetic, unsigned threads) {
  const terrax::Arithmetic a = arithmeticnamed(arithmetic);
  const terrax::DataFormat format = formatnamed(kind);
  std::vector<std::vector<terrax::Sheet>> points;
  points.reserve(segments.size());
  std::size_t total = 0;
  for (const Doubles& s : segments) {
    points.push_back(sheetpoints(s));
    if (points.back().size() > 7999)
      throw py::value_error("segment " + std::to_string(points.size() - 1) + " has " +
                            std::to_string(points.back().size()) +
                            " points: a data file's segment holds at most 7999");
    total += points.back().size();
  }
  py::gil_scoped_release release;
  std::vector<std::vector<terrax::Geographic>> converted(points.size());
  terrax::Pool pool(threadsfor(total, threads, 2048));
  for (std::size_t k = 0; k < points.size(); ++k) {
    std::vector<terrax::InverseResult> results(points[k].size());
    terrax::inverse(a, points[k], results, pool);
    converted[k].resize(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
      const terrax::InverseResult& r = results[i];
      if (r.status != terrax::Status::ok && r.status != terrax::Status::no_solution) {
        const terrax::Sheet& p = points[k][i];
        throw std::domain_error("segment " + std::to_string(k) + ", point " + std::to_string(i) +
                                " (x " + terrax::format(terrax::Arithmetic::precise, p.x, 0, 2) +
                                ", y " + terrax::format(terrax::Arithmetic::precise, p.y, 0, 2) +
                                "): " + std::string(terrax::describe(r.status)));
      }
      converted[k][i] = r.point;
    }
  }
  terrax::DataWriter writer(std::filesystem::path(path), format, a);
  for (const auto& segment : converted) writer.segment(segment);
  writer.finish();
}

// Each status: its Python name, its value and its description.
py::list statuses() {
  struct Named {
    const char* name;
    terrax::Status status;
  };
  constexpr Named table[] = {
      {"OK", terrax::Status::ok},
      {"OUTSIDE_MAP", terrax::Status::outside_map},
      {"NO_SOLUTION", terrax::Status::no_solution},
      {"OVERFLOW", terrax::Status::overflow},
      {"DIVISION_BY_ZERO", terrax::Status::division_by_zero},
      {"INVALID_OPERATION", terrax::Status::invalid_operation},
      {"ITERATION_LIMIT", terrax::Status::iteration_limit},
      {"CONVERGENCE_PROBLEMS", terrax::Status::convergence_problems},
      {"SINGULAR_JACOBIAN", terrax::Status::singular_jacobian},
      {"INVALID_INPUT", terrax::Status::invalid_input},
  };
  py::list out;
  for (const Named& n : table)
    out.append(py::make_tuple(n.name, static_cast<int>(n.status),
                              std::string(terrax::describe(n.status)),
                              terrax::runtime_error_number(n.status)));
  return out;
}

}  // namespace

PYBIND11_MODULE(_terrax, m) {
  m.doc() = "The compiled calls under the package terrax; use the package's functions.";

  // A FileError of the library becomes terrax.FileError (an OSError) with its parts as attributes;
  // std::invalid_argument and std::domain_error become ValueError, as pybind11 has them.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const terrax::FileError& e) {
      const py::object type = py::module_::import("terrax").attr("FileError");
      const py::object error = type(e.what());
      error.attr("path") = e.file();
      error.attr("line") = e.line();
      error.attr("column") = e.column();
      error.attr("reason") = e.reason();
      PyErr_SetObject(type.ptr(), error.ptr());
    }
  });

  m.def("forward", &forward, py::arg("arithmetic"), py::arg("lon"), py::arg("lat"),
        py::arg("threads"));
  m.def("inverse", &inverse, py::arg("arithmetic"), py::arg("x"), py::arg("y"), py::arg("threads"));
  m.def("read_xy", &readxy, py::arg("path"), py::arg("arithmetic"));
  m.def("write_xy", &writexy, py::arg("path"), py::arg("segments"), py::arg("decimals"));
  m.def("write_data", &writedata, py::arg("path"), py::arg("segments"), py::arg("kind"),
        py::arg("arithmetic"), py::arg("threads"));
  m.def("statuses", &statuses);
  m.def("version", [] { return std::string(terrax::version()); });
  m.def("hardware_threads", &terrax::available_threads);
}
