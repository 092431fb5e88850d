#include "convert.hpp"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <terrax/files.hpp>
#include <terrax/pool.hpp>
#include <terrax/projection.hpp>
#include <vector>

#include "batch.hpp"
#include "format.hpp"
#include "gdalio.hpp"
#include "geometry.hpp"
#include "input.hpp"
#include "options.hpp"
#include "output.hpp"
#include "placement.hpp"
#include "progress.hpp"
#include "textinput.hpp"

namespace tx::cli {
namespace {

// The output formats that terrax writes itself; every other one is a GDAL driver.
enum class Format { xy, csv, geojson, ascii, atlas, gis };

// About this many bytes of X/Y text, or features of a GIS source, make one batch. Text batches are
// small enough that the last ones of a run keep every thread busy to nearly its end, and this many
// of them per thread may be under way at once, so that a thread that waits to write has work left
// for the others.
constexpr std::size_t BatchBytes = 1 << 17;
constexpr std::size_t BatchFeatures = 256;
constexpr std::size_t BatchesPerThread = 4;

// Once a batch is formatted as text its features are no longer needed: they are freed on the
// worker that made them, not one by one on the thread that writes the batches in order, where
// the frees of every worker's allocations would be the run's serial part.
void dropfeatures(Batch& batch) noexcept {
  std::vector<Feature>().swap(batch.features);
  std::vector<std::vector<Value>>().swap(batch.rows);
}

// The features of the batches already formatted, for the X/Y reader to fill again: a text of many
// short segments then costs no allocation per segment once the first batches are done. The sets
// are given back and taken on the workers; a few more of them than batches under way are kept.
class FeatureSpares {
 public:
  std::vector<Feature> take() {
    const std::lock_guard lock(mutex_);
    if (sets_.empty()) return {};
    std::vector<Feature> set = std::move(sets_.back());
    sets_.pop_back();
    return set;
  }

  // The batch's features and what is left of its spare ones, its attributes freed.
  void give(Batch& batch) {
    std::vector<Feature> set = std::move(batch.features);
    set.insert(set.end(), std::make_move_iterator(batch.spare.begin()),
               std::make_move_iterator(batch.spare.end()));
    std::vector<Feature>().swap(batch.spare);
    std::vector<std::vector<Value>>().swap(batch.rows);
    const std::lock_guard lock(mutex_);
    if (sets_.size() < MostSets) sets_.push_back(std::move(set));
  }

 private:
  static constexpr std::size_t MostSets = 64;
  std::mutex mutex_;
  std::vector<std::vector<Feature>> sets_;
};

// Thrown by a batch's end when --strict meets a failed point, or when a stop signal came.
struct Stopped {};

// Everything a batch's work needs to know, the same for every batch of a run.
struct Plan {
  Direction direction;
  terrax::Arithmetic arithmetic;
  Format format;
  bool gisoutput;  // geojson or GDAL: longitudes in -180..180, lines cut at the antimeridian
  double densify;
  NumberText numbers;
  std::vector<Field> schema;           // the attributes written (GeoJSON)
  std::optional<Placement> placement;  // --fit: inverse reads, forward writes tablet points
};

// The work of one batch on a worker: transformation, geometry, and the text of the batch.
// The attribute rows of a GIS source whose fields are not those of the output's first source,
// in the output's fields by name (a field the output does not have is left, one the source does
// not have is null).
void remap(Batch& batch, const std::vector<Field>& from, const std::vector<Field>& to) {
  if (from.size() == to.size() &&
      std::equal(from.begin(), from.end(), to.begin(),
                 [](const Field& a, const Field& b) { return a.name == b.name; }))
    return;
  std::vector<std::size_t> source(to.size(), from.size());
  for (std::size_t i = 0; i < to.size(); ++i)
    for (std::size_t k = 0; k < from.size(); ++k)
      if (from[k].name == to[i].name) source[i] = k;
  for (auto& row : batch.rows) {
    std::vector<Value> out(to.size());
    for (std::size_t i = 0; i < to.size(); ++i)
      if (source[i] < row.size()) out[i] = std::move(row[source[i]]);
    row = std::move(out);
  }
}

void work(Batch& batch, const Plan& plan, const Input& in) {
  if (in.gis) remap(batch, in.gis->schema(), plan.schema);
  // The precise inverse of the whole batch at once (the tablet points taken to the sheet first).
  std::optional<Solved> solved;
  if (plan.direction == Direction::inverse && plan.arithmetic == terrax::Arithmetic::precise) {
    if (plan.placement)
      for (Feature& f : batch.features) tosheetall(f, *plan.placement);
    solved = solveall(batch);
  }
  // About 40 bytes a point in every text format; room for the batch at once. X/Y text is written
  // feature by feature, each as soon as it is converted, while its points are still in the cache.
  batch.text.reserve(batch.points * 44 + 64);
  std::optional<XYText> xy;
  if (plan.format == Format::xy) xy.emplace(batch.text, plan.numbers);
  for (Feature& f : batch.features) {
    switch (plan.direction) {
      case Direction::forward:
        checklatitudes(batch, in, f);
        intoframe(batch, in, f, MapFrame, plan.densify);
        forwardall(batch, in, f, plan.arithmetic);
        if (plan.placement) totabletall(batch, in, f, *plan.placement);
        break;
      case Direction::inverse:
        if (plan.placement && !solved) tosheetall(f, *plan.placement);
        inverseall(batch, in, f, plan.arithmetic,
                   plan.placement ? plan.placement->edgetolerance() : 0,
                   solved ? &*solved : nullptr);
        if (plan.gisoutput) intoframe(batch, in, f, GisFrame, 0);
        break;
      case Direction::convert:
        if (!in.sheet) {
          checklatitudes(batch, in, f);
          if (plan.gisoutput) {
            intoframe(batch, in, f, GisFrame, plan.densify);
            break;
          }
        }
        if (plan.densify > 0 && f.shape != Shape::point)
          for (Part& p : f.parts)
            for (Path& r : p.rings) densify(r, plan.densify);
        break;
    }
    // CSV rows are points: each longitude in -180..180, nothing cut.
    if (plan.format == Format::csv && plan.direction != Direction::forward && !in.sheet)
      for (Part& p : f.parts)
        for (Path& r : p.rings)
          for (Vertex& v : r)
            if (v.mark != Mark::failed) v.a = carry(v.a, GisFrame);
    if (xy) xy->add(f);
  }
  xy.reset();
  std::stable_sort(batch.messages.begin(), batch.messages.end(),
                   [](const Message& x, const Message& y) {
                     return x.key != y.key ? x.key < y.key : x.vertex < y.vertex;
                   });
  switch (plan.format) {
    case Format::csv:
      formatcsv(batch, plan.numbers, batch.text);
      break;
    case Format::geojson:
      formatgeojson(batch, plan.schema, plan.numbers, batch.text);
      break;
    default:
      break;
  }
}

// The pieces of a line as the line formats write them: split at every start of a piece, and an
// empty piece where a failed vertex stood first or after another (so that each failed point
// leaves a terminator in its place).
std::vector<std::vector<terrax::Geographic>> datapieces(const Path& path) {
  std::vector<std::vector<terrax::Geographic>> out(1);
  bool broken = false;
  for (const Vertex& v : path) {
    if (v.mark == Mark::failed) {
      out.emplace_back();
      broken = true;
      continue;
    }
    if (v.start && !broken) out.emplace_back();
    broken = false;
    out.back().push_back({v.a, v.b});
  }
  return out;
}

// A segment of the data files holds at most 7999 points: a longer piece goes on in the next
// segment from its last point, as the programs' reader gives it back.
void writedata(terrax::DataWriter& writer, const std::vector<terrax::Geographic>& piece) {
  constexpr std::size_t Most = 7999;
  if (piece.size() <= Most) {
    writer.segment(piece);
    return;
  }
  for (std::size_t first = 0; first + 1 < piece.size(); first += Most - 1) {
    const std::size_t n = std::min(Most, piece.size() - first);
    writer.segment(std::span(piece).subspan(first, n));
  }
}

// What a run came to.
struct Outcome {
  int status = ExitDone;
  int signal = 0;  // the stop signal that ended it, to be raised once everything is cleaned up
};

// Closes a data file written through a stream (standard output has none to close); FileError
// when its data did not all get out.
void closefile(std::ofstream& file, const Target& target) {
  if (!file.is_open()) return;
  file.close();
  if (!file) throw terrax::FileError(target.name(), 0, 0, std::strerror(errno));
}

// The end of a run whose output is complete: the output renamed into place, the count of the
// failed points, and the status.
Outcome finish(Target& target, std::size_t failed, std::size_t points, bool inputfailed) {
  if (!target.commit()) {
    std::fprintf(stderr, "terrax: %s\n", target.error().c_str());
    return {ExitUsage};
  }
  if (failed > 0) std::fprintf(stderr, "terrax: %zu of %zu points failed\n", failed, points);
  return {failed > 0 || inputfailed ? ExitFailed : ExitDone};
}

// A read-only stream over bytes in memory, without a copy.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// A message about a line of the input, to be written in the order of the lines.
struct LineMessage {
  long line;
  std::string text;
};

// The programs' reader stops the whole conversion at a run that is not a number. To report it and
// go on, each line that holds one is taken as a terminator line in its place: the points before
// it stay a segment of their own, and the reading goes on after it as after any terminator (the
// reader is started afresh there, with the line numbers carried on). The text to convert is
// returned; with `strict` it ends at the first such line.
std::string mendbadlines(const TextSource& source, terrax::Arithmetic a, bool strict,
                         std::vector<LineMessage>& messages) {
  std::string text(source.bytes);
  std::size_t pos = 0;  // where the reader starts
  long base = 0;        // the lines before it
  for (;;) {
    MemoryBuffer buffer(std::string_view(text).substr(pos));
    std::istream in(&buffer);
    terrax::XYReader reader(in, source.name, a);
    try {
      while (reader.next()) {
      }
      return text;
    } catch (const terrax::FileError& e) {
      if (e.line() < 1) throw;
      const long line = base + e.line();
      std::string where = source.name + ":" + std::to_string(line);
      if (e.column() > 0) where += ":" + std::to_string(e.column());
      messages.push_back({line, where + ": " + e.reason()});
      // The bad line, found from where this reader started.
      std::size_t start = pos;
      for (long k = 1; k < e.line() && start < text.size(); ++k) {
        const std::size_t nl = text.find('\n', start);
        start = nl == std::string::npos ? text.size() : nl + 1;
      }
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::size_t content = end > start && text[end - 1] == '\r' ? end - 1 : end;
      text.replace(start, content - start, "-9999");
      end = text.find('\n', start);
      pos = end == std::string::npos ? text.size() : end + 1;
      base = line;
      if (strict) {
        text.resize(pos);
        return text;
      }
    }
  }
}

// The programs' own conversion for `-a x87|real48 -f ascii|atlas`: the programs' reader and
// writers, every point that the program converts written as it writes it; where the program would
// stop, the point is reported and the segment split there.
Outcome faithful(const Options& o, terrax::Pool& pool, Target& target, Format format) {
  const terrax::Arithmetic a = o.arithmetic;
  std::ofstream file;
  std::ostream* out = &std::cout;
  if (!target.standardoutput()) {
    file.open(target.working(), std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "terrax: %s: %s\n", target.name().c_str(), std::strerror(errno));
      return {ExitUsage};
    }
    out = &file;
  }
  std::size_t failed = 0, points = 0;
  bool inputfailed = false;
  std::vector<LineMessage> messages;  // of the input being converted
  // The messages of an input in the order of its lines; with --strict the first one only.
  auto flush = [&] {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const LineMessage& x, const LineMessage& y) { return x.line < y.line; });
    for (const LineMessage& m : messages) {
      std::fprintf(stderr, "%s\n", m.text.c_str());
      if (o.strict) break;
    }
    messages.clear();
  };
  try {
    terrax::DataWriter writer(
        *out, target.name(),
        format == Format::ascii ? terrax::DataFormat::ascii : terrax::DataFormat::atlas, a);
    for (const std::string& path : o.inputs) {
      TextSource source;
      if (!readsource(path, source)) {
        std::fprintf(stderr, "terrax: %s: %s\n", source.name.c_str(), std::strerror(errno));
        inputfailed = true;
        if (o.strict) throw Stopped{};
        continue;
      }
      const std::string text = mendbadlines(source, a, o.strict, messages);
      failed += messages.size();
      points += messages.size();
      MemoryBuffer buffer(text);
      std::istream in(&buffer);
      terrax::XYReader reader(in, source.name, a);
      while (std::optional<terrax::Segment> segment = reader.next()) {
        if (stoprequested() != 0) throw Stopped{};
        std::vector<terrax::InverseResult> results(segment->points.size());
        terrax::inverse(a, segment->points, results, pool);
        points += results.size();
        std::vector<terrax::Geographic> piece;
        for (std::size_t i = 0; i < results.size(); ++i) {
          const terrax::InverseResult& r = results[i];
          const bool kept =
              r.status == terrax::Status::ok || r.status == terrax::Status::no_solution;
          if (r.status != terrax::Status::ok) {
            messages.push_back(
                {segment->lines[i], source.name + ":" + std::to_string(segment->lines[i]) + ": (" +
                                        number(segment->points[i].x) + ", " +
                                        number(segment->points[i].y) + "): " + reason(r.status)});
            ++failed;
          }
          if (kept) {
            piece.push_back(r.point);
            continue;
          }
          if (o.strict) throw Stopped{};
          writer.segment(piece);
          piece.clear();
        }
        if (o.strict && failed > 0) throw Stopped{};
        writer.segment(piece);
      }
      if (o.strict && failed > 0) throw Stopped{};
      flush();
    }
    writer.finish();
    closefile(file, target);
  } catch (const Stopped&) {
    flush();
    return {ExitFailed, stoprequested()};
  } catch (const terrax::FileError& e) {
    flush();
    std::fprintf(stderr, "terrax: %s\n", e.what());
    return {ExitUsage};
  }
  return finish(target, failed, points, inputfailed);
}

struct Chunk {
  TextSpan span;
  Batch batch;
  std::shared_ptr<const std::string> text{};  // the piece of a stream that holds the span
};

// The run, on threads of a pool made in `threads` (which the caller keeps to the process's end).
Outcome convertall(const Options& o, std::optional<terrax::Pool>& threads) {
  // The output format.
  std::string f = lower(o.format);
  std::optional<GisDriver> driver;
  if (f.empty()) {
    const std::string ext = extension(o.output);
    if (o.output == "-" || ext.empty() || ext == "xy" || ext == "txt")
      f = "xy";
    else if (ext == "csv")
      f = "csv";
    else if (ext == "geojson" || ext == "json")
      f = "geojson";
    else if (gis() != nullptr && (driver = gis()->finddriver("", o.output)))
      f = "gis";
    else {
      std::fprintf(stderr,
                   "terrax: no format writes .%s files; name the format with -f (see terrax "
                   "--help)\n",
                   ext.c_str());
      return {ExitUsage};
    }
  }
  Format format = Format::gis;
  if (f == "xy")
    format = Format::xy;
  else if (f == "csv")
    format = Format::csv;
  else if (f == "geojson")
    format = Format::geojson;
  else if (f == "ascii")
    format = Format::ascii;
  else if (f == "atlas")
    format = Format::atlas;
  else if (std::string why; !driver && gis(why) == nullptr) {
    std::fprintf(stderr, "terrax: the format '%s' needs GDAL: %s\n", o.format.c_str(), why.c_str());
    return {ExitUsage};
  } else if (!driver && !(driver = gis()->finddriver(o.format, ""))) {
    std::fprintf(stderr,
                 "terrax: '%s' is not a format: xy, csv, geojson, ascii, atlas, or a GDAL vector "
                 "driver that writes (ogrinfo --formats lists them)\n",
                 o.format.c_str());
    return {ExitUsage};
  }
  if (format == Format::gis && o.output == "-" && !driver->stream) {
    std::fprintf(stderr,
                 "terrax: %s cannot be written to standard output; name the output file with -o\n",
                 driver->name.c_str());
    return {ExitUsage};
  }
  auto refusesheet = [&]() -> bool {
    if (format == Format::geojson) {
      std::fprintf(stderr,
                   "terrax: GeoJSON (RFC 7946) holds WGS 84 longitudes and latitudes only; sheet "
                   "millimetres go to xy, csv, or a GDAL format such as GPKG, \"ESRI Shapefile\", "
                   "FlatGeobuf or DXF\n");
      return true;
    }
    if (format == Format::ascii || format == Format::atlas) {
      std::fprintf(stderr,
                   "terrax: the ASCII and ATLAS data files hold longitudes and latitudes; sheet "
                   "millimetres go to xy, csv, or a GDAL format\n");
      return true;
    }
    return false;
  };
  if (o.direction == Direction::forward && refusesheet()) return {ExitUsage};

  Target target(o.output, o.inputs);
  if (!target.valid()) {
    std::fprintf(stderr, "terrax: %s\n", target.error().c_str());
    return {ExitUsage};
  }
  terrax::Pool& pool = threads.emplace(o.jobs);
  std::optional<Placement> placement;
  if (!o.fit.empty() && !(placement = readfit(o.fit, stderr, "terrax"))) return {ExitUsage};
  if (o.direction == Direction::inverse && o.arithmetic != terrax::Arithmetic::precise &&
      (format == Format::ascii || format == Format::atlas) && !placement)
    return faithful(o, pool, target, format);

  Plan plan{o.direction, o.arithmetic,
            format,      format == Format::geojson || format == Format::gis,
            o.densify,   NumberText(o.precision),
            {},          std::move(placement)};
  std::unique_ptr<TextSink> sink;
  const bool text = format == Format::xy || format == Format::csv || format == Format::geojson;
  if (text) {
    sink = std::make_unique<TextSink>(target.working());
    if (sink->failed()) {
      std::fprintf(stderr, "terrax: %s: %s\n", target.name().c_str(), std::strerror(sink->error()));
      return {ExitUsage};
    }
  }
  std::vector<Batch> kept;  // for the outputs written at the end
  FeatureSpares spares;
  Progress progress(!o.quiet);
  std::size_t points = 0, failed = 0;
  bool inputfailed = false, firstfeature = true, stopped = false;
  std::optional<bool> sheet;
  bool textsource = false;
  for (std::size_t i = 0; i < o.inputs.size() && !stopped; ++i) {
    Input in;
    in.path = o.inputs[i];
    std::string error;
    if (!openinput(in, o, error, &pool, true)) {
      if (stoprequested() != 0) break;
      std::fprintf(stderr, "terrax: %s\n", error.c_str());
      inputfailed = true;
      if (o.strict) break;
      continue;
    }
    if (in.gis && !in.gis->note().empty())
      std::fprintf(stderr, "terrax: %s\n", in.gis->note().c_str());
    const bool insheet = o.direction == Direction::inverse   ? false
                         : o.direction == Direction::forward ? true
                                                             : in.sheet;
    if (!sheet) {
      sheet = insheet;
      if (*sheet && refusesheet()) return {ExitUsage};
      if (in.gis) plan.schema = in.gis->schema();
      textsource = !in.gis;
      if (format == Format::csv) sink->write(csvheader(*sheet));
      if (format == Format::geojson) sink->write(geojsonhead());
    } else if (*sheet != insheet) {
      std::fprintf(stderr,
                   "terrax: %s: holds %s, the inputs before it %s; convert them one by one\n",
                   in.name.c_str(), insheet ? "sheet millimetres" : "degrees",
                   *sheet ? "sheet millimetres" : "degrees");
      inputfailed = true;
      continue;
    }
    const double share = 1.0 / static_cast<double>(o.inputs.size());
    auto done = [&](Chunk& c, double fraction) {
      Batch& b = c.batch;
      for (const Message& m : b.messages) {
        std::fprintf(stderr, "%s\n", m.text.c_str());
        if (o.strict) break;
      }
      points += b.points;
      failed += b.failed;
      if (o.strict && b.failed > 0) throw Stopped{};
      if (text) {
        std::string_view t = b.text;
        if (format == Format::geojson && firstfeature && !t.empty()) {
          t.remove_prefix(1);
          firstfeature = false;
        }
        sink->write(t);
        if (sink->failed()) throw Stopped{};
      } else {
        b.text.clear();
        kept.push_back(std::move(b));
      }
      progress.update(points, (static_cast<double>(i) + fraction) * share);
      if (stoprequested() != 0) throw Stopped{};
    };
    // An X/Y chunk read and converted on a worker, into the features of batches already written.
    const auto convertxy = [&](std::string_view source, Chunk& c) {
      if (text) c.batch.spare = spares.take();
      parsexy(source, c.span, in.name, c.batch);
      work(c.batch, plan, in);
      if (text) spares.give(c.batch);
    };
    try {
      if (in.kind == InputKind::xy && in.stream) {
        // A stream, a piece at a time: each chunk holds on to its piece of the text.
        TextStream::Piece piece;
        std::size_t next = 0;
        pool.ordered(
            [&]() -> std::optional<Chunk> {
              while (next == piece.spans.size()) {
                if (!in.stream->next(piece, BatchBytes, &pool)) return std::nullopt;
                next = 0;
              }
              return Chunk{piece.spans[next++], {}, piece.text};
            },
            [&](Chunk& c) { convertxy(*c.text, c); }, [&](Chunk& c) { done(c, -1); },
            pool.threads() * BatchesPerThread);
        if (in.stream->error() != 0 && stoprequested() == 0) {
          std::fprintf(stderr, "terrax: %s: %s\n", in.name.c_str(),
                       std::strerror(in.stream->error()));
          inputfailed = true;
          if (o.strict) stopped = true;
        }
      } else if (in.kind == InputKind::xy) {
        const std::vector<TextSpan> spans = cutspans(in.text.bytes, BatchBytes, &pool);
        const double size = std::max<double>(1, static_cast<double>(in.text.bytes.size()));
        std::size_t next = 0;
        pool.ordered(
            [&]() -> std::optional<Chunk> {
              if (next == spans.size()) return std::nullopt;
              return Chunk{spans[next++], {}};
            },
            [&](Chunk& c) { convertxy(in.text.bytes, c); },
            [&](Chunk& c) { done(c, static_cast<double>(c.span.end) / size); },
            pool.threads() * BatchesPerThread);
      } else if (in.kind == InputKind::gis) {
        bool ended = false;
        pool.ordered(
            [&]() -> std::optional<Chunk> {
              if (ended) return std::nullopt;
              Chunk c;
              ended = !in.gis->read(c.batch, BatchFeatures);
              if (ended && c.batch.features.empty() && c.batch.messages.empty())
                return std::nullopt;
              return c;
            },
            [&](Chunk& c) {
              work(c.batch, plan, in);
              if (text) dropfeatures(c.batch);
            },
            [&](Chunk& c) { done(c, -1); });
      } else {
        Chunk c;
        std::string error2;
        const bool ok = in.kind == InputKind::csv ? parsecsv(in.text, c.batch, error2)
                                                  : parseatlas(in.text, c.batch, error2);
        if (!ok) {
          std::fprintf(stderr, "%s\n", error2.c_str());
          inputfailed = true;
          // An ATLAS file that breaks off keeps the segments before the break.
          if (o.strict) break;
        }
        work(c.batch, plan, in);
        done(c, 1);
      }
    } catch (const Stopped&) {
      stopped = true;
    }
    // The run ends with its last input: the process's exit lets its text go.
    if (i + 1 == o.inputs.size()) leavetoexit(in.text);
  }
  progress.finish();
  if (stoprequested() != 0) return {ExitFailed, stoprequested()};
  if (text && sink->failed()) {
    std::fprintf(stderr, "terrax: %s: %s\n", target.name().c_str(), std::strerror(sink->error()));
    return {ExitUsage};
  }
  if (stopped) return {ExitFailed};  // --strict: nothing is kept under the output's name
  if (!sheet) sheet = o.direction == Direction::forward;
  if (text) {
    if (format == Format::geojson) sink->write(geojsontail());
    if (!sink->close()) {
      std::fprintf(stderr, "terrax: %s: %s\n", target.name().c_str(), std::strerror(sink->error()));
      return {ExitUsage};
    }
  } else if (format == Format::gis) {
    std::string layer = target.standardoutput() ? std::string("terrax")
                                                : std::filesystem::path(o.output).stem().string();
    const auto out =
        gis()->sink(*driver, target.standardoutput() ? "/vsistdout/" : target.working(), layer,
                    *sheet, plan.schema, textsource);
    if (!out->write(kept) || !out->close()) {
      std::fprintf(stderr, "terrax: %s: %s\n", target.name().c_str(), out->error().c_str());
      return {ExitUsage};
    }
  } else {
    // The data files, in the arithmetic's text form of the numbers.
    std::ofstream file;
    std::ostream* out = &std::cout;
    if (!target.standardoutput()) {
      file.open(target.working(), std::ios::binary | std::ios::trunc);
      out = &file;
    }
    try {
      terrax::DataWriter writer(
          *out, target.name(),
          format == Format::ascii ? terrax::DataFormat::ascii : terrax::DataFormat::atlas,
          plan.arithmetic);
      for (const Batch& b : kept)
        for (const Feature& feature : b.features) {
          bool any = false;
          for (const Part& p : feature.parts)
            for (const Path& r : p.rings) {
              any = true;
              for (const auto& piece : datapieces(r)) writedata(writer, piece);
            }
          if (!any) writer.segment({});
        }
      writer.finish();
      closefile(file, target);
    } catch (const terrax::FileError& e) {
      std::fprintf(stderr, "terrax: %s\n", e.what());
      return {ExitUsage};
    }
  }
  return finish(target, failed, points, inputfailed);
}

// The batches' buffers are allocated and freed by the hundred on every thread. They are kept in
// the heap, neither mapped afresh for each nor given back to the system after each, so that their
// pages are not faulted in again for every batch.
void keepbatchmemory() noexcept {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

int run(Arguments args, Direction direction) {
  Parsed parsed = parseoptions(args, direction);
  if (!parsed.options) return parsed.status;
  catchstops();
  keepbatchmemory();
  std::optional<terrax::Pool> pool;
  const Outcome outcome = convertall(*parsed.options, pool);
  if (outcome.signal != 0) endbysignal(outcome.signal);
  // The process ends here, its pool's workers waiting for work: the exit ends them all at once,
  // where stopping and joining them one by one took a few tenths of a millisecond of every run
  // (a few milliseconds at times on a busy machine).
  std::exit(outcome.status);
}

}  // namespace

int runinverse(Arguments args) { return run(args, Direction::inverse); }
int runforward(Arguments args) { return run(args, Direction::forward); }
int runconvert(Arguments args) { return run(args, Direction::convert); }

}  // namespace tx::cli
