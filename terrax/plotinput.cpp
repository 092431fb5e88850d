#include "plotinput.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "input.hpp"

namespace tx::plot {

namespace {

using cli::Mark;
using cli::Path;

constexpr std::size_t SpanBytes = 1 << 20;  // X/Y text is parsed in pieces of about this size
constexpr std::size_t GisFeatures = 1024;   // features of a GIS source read at a time

// Reads every feature of the opened input into the batch; false (with the message printed) when
// the input breaks off, keeping what came before.
bool readfeatures(cli::Input& in, cli::Batch& batch, std::FILE* errors) {
  std::string error;
  switch (in.kind) {
    case cli::InputKind::xy: {
      for (const cli::TextSpan& span : cli::cutspans(in.text.bytes, SpanBytes))
        cli::parsexy(in.text.bytes, span, in.name, batch);
      return true;
    }
    case cli::InputKind::csv:
    case cli::InputKind::atlas: {
      const bool ok = in.kind == cli::InputKind::csv ? cli::parsecsv(in.text, batch, error)
                                                     : cli::parseatlas(in.text, batch, error);
      if (!ok) std::fprintf(errors, "%s\n", error.c_str());
      return ok;
    }
    case cli::InputKind::gis:
      while (in.gis->read(batch, GisFeatures)) {
      }
      return true;
  }
  return true;
}

// A sheet feature checked by the inverse: the converter's inverse runs on a copy, and each vertex
// it fails fails here too, keeping its place on the sheet.
void checkonsheet(cli::Batch& batch, const cli::Input& in, cli::Feature& f, double snap) {
  cli::Feature solved = f;
  cli::inverseall(batch, in, solved, terrax::Arithmetic::precise, snap);
  for (std::size_t p = 0; p < f.parts.size(); ++p)
    for (std::size_t r = 0; r < f.parts[p].rings.size(); ++r)
      for (std::size_t v = 0; v < f.parts[p].rings[r].size(); ++v) {
        const cli::Vertex& s = solved.parts[p].rings[r][v];
        cli::Vertex& t = f.parts[p].rings[r][v];
        if (t.mark != Mark::failed && s.mark != Mark::ok) {
          t.mark = Mark::failed;
          t.why = s.why;
        }
      }
}

// The vertices of one ring into the layer: the pieces between failed vertices and cuts as lines,
// each failed vertex at its place when it has one.
void addring(Layer& layer, const Path& ring, bool sheet) {
  std::vector<Point> line;
  auto end = [&] {
    if (!line.empty()) layer.lines.push_back(std::move(line));
    line.clear();
  };
  for (const cli::Vertex& v : ring) {
    if (v.mark == Mark::failed) {
      end();
      // Only a sheet point that was read but is off the map has a place to be marked at.
      const bool placed =
          sheet && (v.why == cli::Why::outside_map || v.why == cli::Why::no_solution);
      if (placed && std::isfinite(v.a) && std::isfinite(v.b))
        layer.failed.push_back({v.a, v.b});
      else
        ++layer.unplaced;
      continue;
    }
    if (v.start) end();
    line.push_back({v.a, v.b});
    if (v.mark != Mark::cut && v.mark != Mark::added) ++layer.points;
  }
  end();
}

}  // namespace

Layer readlayer(const std::string& path, const InputOptions& options, std::FILE* errors) {
  cli::Options o;
  o.direction = cli::Direction::forward;
  o.inputformat = options.inputformat;
  o.layer = options.layer;
  cli::Input in;
  in.path = path;
  std::string error;
  if (!cli::openinput(in, o, error)) throw std::runtime_error(error);
  if (in.gis && !in.gis->note().empty())
    std::fprintf(errors, "terrax plot: %s\n", in.gis->note().c_str());
  // Text holds sheet millimetres unless told otherwise; the data files and GIS sources say what
  // they hold.
  if (in.kind == cli::InputKind::xy || in.kind == cli::InputKind::csv) in.sheet = !options.lonlat;

  cli::Batch batch;
  Layer layer;
  layer.name = path == "-" ? "standard input" : path;
  const bool whole = readfeatures(in, batch, errors);
  for (cli::Feature& f : batch.features) {
    if (in.sheet) {
      if (options.placement) cli::tosheetall(f, *options.placement);
      checkonsheet(batch, in, f, options.placement ? options.placement->edgetolerance() : 0);
    } else {
      cli::checklatitudes(batch, in, f);
      cli::intoframe(batch, in, f, cli::MapFrame, options.densify);
      cli::forwardall(batch, in, f, terrax::Arithmetic::precise);
    }
    for (const cli::Part& part : f.parts)
      for (const Path& ring : part.rings) {
        if (f.shape == cli::Shape::point) {
          for (const cli::Vertex& v : ring) {
            Layer one;
            addring(one, Path{v}, in.sheet);
            layer.points += one.points;
            layer.unplaced += one.unplaced;
            layer.failed.insert(layer.failed.end(), one.failed.begin(), one.failed.end());
            if (!one.lines.empty()) layer.dots.push_back(one.lines.front().front());
          }
          continue;
        }
        addring(layer, ring, in.sheet);
      }
  }
  std::stable_sort(batch.messages.begin(), batch.messages.end(),
                   [](const cli::Message& x, const cli::Message& y) {
                     return x.key != y.key ? x.key < y.key : x.vertex < y.vertex;
                   });
  for (const cli::Message& m : batch.messages) std::fprintf(errors, "%s\n", m.text.c_str());
  if (!whole) layer.broken = true;
  return layer;
}

}  // namespace tx::plot
