/*
 * Settles what an input holds, then rewrites the features read from it in place, one pass over
 * parts, rings and vertices at a time. The passes share the pair v.a and v.b, which holds
 * longitude and latitude, sheet x and y or tablet u and v according to the pass that ran last, so
 * their order decides what the numbers mean. Failures of a vertex go through one helper that
 * appends a message, raises the batch's count and marks the vertex. The passes that transform
 * vertices skip those marked failed and leave the numbers of a newly failing one alone.
 */
#include "input.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "format.hpp"

namespace tx::cli {
namespace {

// Folds the library's statuses into the causes a vertex carries: overflow, division by zero and
// invalid operation all become arithmetic, and a status without a case here counts as solver.
Why why(terrax::Status s) {
  switch (s) {
    case terrax::Status::ok:
      return Why::none;
    case terrax::Status::outside_map:
      return Why::outside_map;
    case terrax::Status::no_solution:
      return Why::no_solution;
    case terrax::Status::invalid_input:
      return Why::not_finite;
    case terrax::Status::overflow:
    case terrax::Status::division_by_zero:
    case terrax::Status::invalid_operation:
      return Why::arithmetic;
    default:
      return Why::solver;
  }
}

// Where a vertex stands in its input, as messages begin.
std::string where(const Input& in, const Feature& f, const Vertex& v) {
  if (in.kind == InputKind::gis)
    return in.name + ": feature " + std::to_string(f.fid) + ", vertex " + std::to_string(v.line);
  return in.name + ":" + std::to_string(v.line);
}

// Each call adds one to batch.failed whatever the mark, so suspect vertices count there too. The
// message's two leading numbers are segment and vertex for a GIS input, line and 0 for text.
void fault(Batch& batch, const Input& in, const Feature& f, Vertex& v, Mark mark, Why w,
           const std::string& text) {
  batch.messages.push_back({in.kind == InputKind::gis ? f.segment : v.line,
                            in.kind == InputKind::gis ? v.line : 0, where(in, f, v) + ": " + text});
  ++batch.failed;
  v.mark = mark;
  v.why = w;
}

}  // namespace

std::string extension(const std::string& path) {
  // The directory is dropped first so that a dot in it is not taken for the name's: data.v2/points
  // has no extension, a.tar.GZ gives gz, and .xy has none because its only dot leads the name.
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : lower(name.substr(dot + 1));
}

std::string reason(terrax::Status s) { return std::string(terrax::describe(s)); }

std::string number(double v) {
  std::string s;
  NumberText(std::nullopt).append(s, v);
  return s;
}

// The range test is negated so that a NaN, for which both comparisons are false, fails too;
// exactly 90 and -90 pass.
void checklatitudes(Batch& batch, const Input& in, Feature& f) {
  for (Part& p : f.parts)
    for (Path& r : p.rings)
      for (Vertex& v : r)
        if (v.mark != Mark::failed && !(v.b >= -90 && v.b <= 90))
          fault(batch, in, f, v, Mark::failed, Why::latitude,
                "latitude " + number(v.b) + " is beyond the poles");
}

void forwardall(Batch& batch, const Input& in, Feature& f, terrax::Arithmetic a) {
  for (Part& p : f.parts)
    for (Path& r : p.rings)
      for (Vertex& v : r) {
        if (v.mark == Mark::failed) continue;
        const terrax::ForwardResult res = terrax::forward(a, {v.a, v.b});
        if (res.status == terrax::Status::ok) {
          v.a = res.sheet.x, v.b = res.sheet.y;
        } else {
          const std::string text =
              "(" + number(v.a) + ", " + number(v.b) + "): " + reason(res.status);
          fault(batch, in, f, v, Mark::failed, why(res.status), text);
        }
      }
}

// Failed vertices take no slot: with five vertices of which the second has failed there are four
// results, and the third vertex owns results[1]. inverseall skips by the same test and walks in
// the same nesting, so no vertex may change to or from failed, and none be added, between the two
// calls.
Solved solveall(const Batch& batch) {
  Solved solved;
  std::vector<terrax::Sheet> targets;
  targets.reserve(batch.points);
  for (const Feature& f : batch.features)
    for (const Part& p : f.parts)
      for (const Path& r : p.rings)
        for (const Vertex& v : r)
          if (v.mark != Mark::failed) targets.push_back({v.a, v.b});
  solved.results.resize(targets.size());
  terrax::inverse(terrax::Arithmetic::precise, targets, solved.results, 1);
  return solved;
}

void inverseall(Batch& batch, const Input& in, Feature& f, terrax::Arithmetic a, double snap,
                Solved* solved) {
  for (Part& p : f.parts)
    for (Path& r : p.rings)
      for (Vertex& v : r) {
        if (v.mark == Mark::failed) continue;
        terrax::InverseResult res =
            solved ? solved->results[solved->next++] : terrax::inverse(a, {v.a, v.b});
        // The retry replaces the whole result, so its status decides from here on; when
        // nearoutline finds nothing, the outside_map result stands and the vertex fails.
        if (res.status == terrax::Status::outside_map && snap > 0)
          if (const auto edge = nearoutline({v.a, v.b}, snap))
            res = terrax::inverse(a, {edge->x, edge->y});
        if (res.status == terrax::Status::ok) {
          v.a = res.point.lon, v.b = res.point.lat;
          continue;
        }
        // The message is built only for a point that has one.
        const std::string text =
            "(" + number(v.a) + ", " + number(v.b) + "): " + reason(res.status);
        if (res.status == terrax::Status::no_solution) {
          fault(batch, in, f, v, Mark::suspect, Why::no_solution, text);
          // A suspect vertex still takes the point the solver came back with and goes on as
          // degrees, unlike a failed one, which keeps its sheet position. The text had to be built
          // before this, as it quotes the sheet coordinates.
          v.a = res.point.lon, v.b = res.point.lat;
        } else {
          fault(batch, in, f, v, Mark::failed, why(res.status), text);
        }
      }
}

void tosheetall(Feature& f, const Placement& placement) {
  for (Part& p : f.parts)
    for (Path& r : p.rings)
      for (Vertex& v : r) {
        if (v.mark == Mark::failed) continue;
        const SheetPoint s = placement.tosheet({v.a, v.b});
        v.a = s.x, v.b = s.y;
      }
}

void totabletall(Batch& batch, const Input& in, Feature& f, const Placement& placement) {
  for (Part& p : f.parts)
    for (Path& r : p.rings)
      for (Vertex& v : r) {
        if (v.mark == Mark::failed) continue;
        if (const auto t = placement.totablet({v.a, v.b})) {
          v.a = t->u, v.b = t->v;
        } else {
          fault(batch, in, f, v, Mark::failed, Why::outside_map,
                "sheet (" + number(v.a) + ", " + number(v.b) +
                    "): beyond the reach of the fit's second-order placement");
        }
      }
}

void intoframe(Batch& batch, const Input& in, Feature& f, Frame frame, double step) {
  if (f.shape == Shape::polygon) {
    std::vector<Part> parts;
    for (const Part& p : f.parts)
      if (!cutpolygon(p, frame, parts)) {
        batch.messages.push_back({f.segment, 0,
                                  in.name + ": feature " + std::to_string(f.fid) +
                                      ": the polygon crosses the edge at " + number(frame.east) +
                                      " degrees and this GDAL has no GEOS to cut it"});
        ++batch.failed;
        // A polygon is cut whole or not at all: the pieces of earlier parts are dropped too, and
        // the feature goes on without parts, counted as one failure with no vertex marked.
        parts.clear();
        break;
      }
    for (Part& p : parts)
      for (Path& r : p.rings) densify(r, step);
    f.parts = std::move(parts);
    return;
  }
  for (Part& p : f.parts)
    for (Path& r : p.rings) {
      // A point has no edge to cut or densify, so only its longitude is carried into the frame.
      if (f.shape == Shape::point) {
        for (Vertex& v : r)
          if (v.mark != Mark::failed) v.a = carry(v.a, frame);
      } else {
        // The cut line is built in the batch's spare buffer, which then keeps the line's old one.
        cutline(r, frame, batch.cut);
        r.swap(batch.cut);
        densify(r, step);
      }
    }
}

bool openinput(Input& in, const Options& o, std::string& error, terrax::Pool* pool, bool pieces) {
  in.name = in.path == "-" ? "<stdin>" : in.path;
  std::string kind = lower(o.inputformat);
  // An inverse run without -i takes its input as X/Y text: extension, content and GDAL are not
  // consulted, so a GIS source has to be asked for.
  if (o.direction == Direction::inverse && kind.empty()) kind = "xy";
  const std::string ext = extension(in.path);
  if (kind.empty()) {
    if (ext == "xy" || ext == "txt" || ext == "lonlat" || ext == "dat" || ext == "new")
      kind = "text";
    else if (ext == "csv")
      kind = "csv";
    else if (in.path == "-")
      kind = "sniff";
    else
      kind = "any";
  }
  if (kind == "any") {
    // A file that GDAL recognises is its source; any other is read as text.
    std::string gdalmessage;
    // Without the module, or when it cannot open the file, the run goes on quietly with text;
    // gdalmessage is not passed on.
    if (const GisModule* module = gis(); module != nullptr) {
      in.gis = module->open(in.path, o.layer, gdalmessage);
      if (in.gis) {
        in.kind = InputKind::gis;
        in.sheet = in.gis->sheet() || o.sheet;
        return true;
      }
    }
    kind = "text";
  }
  if (kind == "gis" || kind == "gdal") {
    const GisModule* module = gis(error);
    if (module == nullptr) return false;
    in.gis = module->open(in.path, o.layer, error);
    if (!in.gis) return false;
    in.kind = InputKind::gis;
    in.sheet = in.gis->sheet() || o.sheet;
    return true;
  }
  if (!readsource(in.path, in.text, pool, pieces ? &in.stream : nullptr)) {
    error = in.name + ": " + std::strerror(errno);
    return false;
  }
  in.sheet = o.direction == Direction::inverse || o.sheet;
  if (kind == "sniff" || kind == "text") {
    // With `pieces` this may be the first piece alone, so the kind is judged by how the text
    // begins. A leading brace or angle bracket counts only for standard input; a named file of
    // unknown extension has been offered to GDAL by now.
    const std::string_view t = in.text.bytes;
    if (looksatlas(t))
      kind = "atlas";
    else if (kind == "sniff" && (t.starts_with("{") || t.starts_with("<")))
      kind = "gis-text";
    else if (lookscsv(t))
      kind = "csv";
    else
      kind = "xy";
  }
  // Only X/Y text is read in pieces: every other text is read whole first.
  if (in.stream && kind != "xy" && kind != "ascii") {
    const bool read = in.stream->whole(in.text, pool);
    in.stream.reset();
    if (!read) {
      error = in.name + ": " + std::strerror(errno);
      return false;
    }
  }
  if (kind == "gis-text") {
    // A GeoJSON or GML text on standard input: GDAL reads it from memory.
    const GisModule* module = gis(error);
    if (module == nullptr) return false;
    in.gis = module->openbytes(in.text.bytes, in.name, o.layer, error);
    if (!in.gis) return false;
    in.kind = InputKind::gis;
    in.sheet = in.gis->sheet() || o.sheet;
    return true;
  }
  if (kind == "xy" || kind == "ascii")
    in.kind = InputKind::xy;
  else if (kind == "csv")
    in.kind = InputKind::csv;
  else if (kind == "atlas")
    in.kind = InputKind::atlas;
  else {
    error = "'" + o.inputformat + "' is not an input format (xy, csv, ascii, atlas, gis)";
    return false;
  }
  if (in.kind == InputKind::atlas && o.direction == Direction::inverse) {
    error = in.name + ": an ATLAS data file holds degrees; inverse reads sheet millimetres";
    return false;
  }
  return true;
}

}  // namespace tx::cli
