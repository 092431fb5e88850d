#include "terrax/files.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/writers.hpp"
#include "files/xyreader.hpp"
#include "lib/arithmetics.hpp"
#include "numeric/real48.hpp"
#include "terrax/pool.hpp"
#include "terrax/text.hpp"

namespace terrax {

namespace {

std::string errortext(const std::string& file, long line, long column, const std::string& reason) {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  if (line > 0 && column > 0) text += ":" + std::to_string(column);
  return text + ": " + reason;
}

std::optional<double> parsestored(Arithmetic arithmetic, std::string_view token) noexcept {
  switch (arithmetic) {
    case Arithmetic::x87:
      return detail::x87::parsestored(token);
    case Arithmetic::real48:
      return detail::real48::parsestored(token);
    case Arithmetic::precise:
      break;
  }
  return detail::precise::parsestored(token);
}

constexpr int CtrlZ = 0x1A;
constexpr std::size_t TokenLength = 64;

}  // namespace

FileError::FileError(std::string file, long line, long column, std::string reason)
    : std::runtime_error(errortext(file, line, column, reason)),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

// ---------------------------------------------------------------------------------------------
// The reader: the programs' text-file reading over a stream. CR LF, CR alone and LF alone end a
// line; a Ctrl-Z or the physical end ends the file; a number is the token of bytes above 20h
// after any bytes of 20h or less, of which the first 64 count.

struct XYReader::Impl {
  Impl(std::istream& stream, std::string filename, Arithmetic a)
      : in(&stream), name(std::move(filename)), arithmetic(a) {}

  std::unique_ptr<std::ifstream> owned;
  std::istream* in;
  std::string name;
  Arithmetic arithmetic;
  long line = 1;
  long column = 1;
  // The points of the segment being read and the line of each x, indexed from 1 as the segment
  // reader fills its buffers; slots MaxPoints - 1 and MaxPoints keep the two points that a Full
  // segment carries into the next.
  std::vector<double> xs = std::vector<double>(tx::MaxPoints + 1);
  std::vector<double> ys = std::vector<double>(tx::MaxPoints + 1);
  std::vector<long> lines = std::vector<long>(tx::MaxPoints + 1);
  bool continued = false;
  bool ended = false;

  int peek() {
    const int c = in->peek();
    if (c == std::char_traits<char>::eof()) {
      if (in->bad()) throw FileError(name, line, 0, "read failed");
      return -1;
    }
    return c == CtrlZ ? -1 : static_cast<unsigned char>(c);
  }
  void next() {
    const int c = in->get();
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c == '\r') {
      if (in->peek() == '\n') in->get();
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }

  // The next number and the line it stands on; 0 at the end of the file before any token.
  double readnumber(long& at) {
    int c = peek();
    while (c >= 0 && c <= 0x20) {
      next();
      c = peek();
    }
    at = line;
    if (c < 0) return 0;
    const long startcolumn = column;
    std::string token;
    while (c > 0x20) {
      if (token.size() < TokenLength) token.push_back(static_cast<char>(c));
      next();
      c = peek();
    }
    const std::optional<double> v = parsestored(arithmetic, token);
    if (!v) throw FileError(name, at, startcolumn, "not a number: \"" + token + "\"");
    return *v;
  }
  void readln() {
    for (int c = peek(); c >= 0; c = peek()) {
      const bool lineend = c == '\n' || c == '\r';
      next();
      if (lineend) return;
    }
  }
  bool eof() { return peek() < 0; }

  // The segment reader's input over the stream. The reader stores x and y alternately, from slot
  // `slot` on; the numbers themselves go to the reader's own slots, so that precise keeps its
  // doubles whole, and the segment reader sees of each only whether it is the terminator.
  struct SegmentInput {
    Impl& r;
    int slot;
    bool atx = true;

    tx::Real48 readstored() {
      long at = 0;
      const double v = r.readnumber(at);
      const auto k = static_cast<std::size_t>(slot);
      if (atx) {
        r.xs[k] = v;
        r.lines[k] = at;
      } else {
        r.ys[k] = v;
        ++slot;
      }
      atx = !atx;
      // In x87 and real48 the number is a Real48 already: equal to -9999 exactly when its Real48
      // is.
      return v == -9999.0 ? tx::Terminator : tx::Real48{};
    }
    void readln() { r.readln(); }
    bool eof() { return r.eof(); }
  };
};

namespace {

// Buffers of one slot for the segment reader: it only compares each x it has just stored.
struct TerminatorTest {
  struct Slot {
    tx::Real48 value;
    tx::Real48& operator[](int) noexcept { return value; }
  };
  Slot xbuf;
  Slot ybuf;
};

std::string pointtext(Sheet p) {
  char text[64];
  char* end = std::to_chars(text, text + 30, p.x).ptr;
  *end++ = ' ';
  end = std::to_chars(end, text + sizeof text, p.y).ptr;
  return std::string(text, end);
}

}  // namespace

XYReader::XYReader(std::istream& in, std::string name, Arithmetic arithmetic)
    : impl_(std::make_unique<Impl>(in, std::move(name), arithmetic)) {}

XYReader::XYReader(const std::filesystem::path& file, Arithmetic arithmetic) {
  auto stream = std::make_unique<std::ifstream>(file, std::ios::binary);
  if (!stream->is_open()) throw FileError(file.string(), 0, 0, "cannot open the file");
  impl_ = std::make_unique<Impl>(*stream, file.string(), arithmetic);
  impl_->owned = std::move(stream);
}

XYReader::~XYReader() = default;
XYReader::XYReader(XYReader&&) noexcept = default;
XYReader& XYReader::operator=(XYReader&&) noexcept = default;

std::optional<Segment> XYReader::next() {
  Impl& r = *impl_;
  if (r.ended) return std::nullopt;
  if (r.continued) {
    // The line goes on from the last point given and the point that did not fit.
    for (const std::size_t from : {std::size_t{tx::MaxPoints} - 1, std::size_t{tx::MaxPoints}}) {
      const std::size_t to = from - (tx::MaxPoints - 2);
      r.xs[to] = r.xs[from];
      r.ys[to] = r.ys[from];
      r.lines[to] = r.lines[from];
    }
  }
  Impl::SegmentInput input{r, r.continued ? 3 : 1};
  TerminatorTest buffers;
  const tx::SegmentRead read = tx::readsegment(input, buffers, r.continued);
  if (read.end == tx::SegmentEnd::Abandoned) {
    r.ended = true;
    return std::nullopt;
  }
  Segment segment;
  segment.continued = read.end == tx::SegmentEnd::Full;
  for (int i = 1; i <= read.count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    segment.points.push_back({r.xs[k], r.ys[k]});
    segment.lines.push_back(r.lines[k]);
  }
  r.continued = segment.continued;
  if (r.eof()) r.ended = true;  // checked after every segment, a cut one too
  return segment;
}

// ---------------------------------------------------------------------------------------------
// The writers: the programs' writers over a string, then a stream.

namespace {

// The writers' output: the text of one segment (or of the header or trailer) in a string.
struct TextOutput {
  std::string& text;
  Arithmetic arithmetic;
  long lines = 0;

  void write(std::string_view s) { text += s; }
  void writeln() {
    text += "\r\n";
    ++lines;
  }
  void writeint(long i, int width) {
    const std::string digits = std::to_string(i);
    if (static_cast<int>(digits.size()) < width) {
      text.append(static_cast<std::size_t>(width) - digits.size(), ' ');
    }
    text += digits;
  }
  void writereal(double v, int width, int decimals) {
    text += terrax::format(arithmetic, v, width, decimals);
  }
};

// A span of points as the writers' buffers, indexed from 1.
struct PointView {
  std::span<const Geographic> points;
  struct Coordinate {
    std::span<const Geographic> points;
    double Geographic::*member;
    double operator[](int i) const { return points[static_cast<std::size_t>(i - 1)].*member; }
  };
  Coordinate latbuf{points, &Geographic::lat};
  Coordinate lonbuf{points, &Geographic::lon};
};

// The text of one segment in the data file's format.
std::string segmenttext(DataFormat format, Arithmetic arithmetic,
                        std::span<const Geographic> points, long& lines) {
  if (points.size() > static_cast<std::size_t>(tx::MaxSegmentPoints)) {
    throw std::invalid_argument("terrax: a segment of a data file holds at most 7999 points");
  }
  for (const Geographic& p : points) {
    if (std::isnan(p.lon) || std::isnan(p.lat)) {
      throw std::invalid_argument("terrax: a point without numbers cannot be written");
    }
  }
  std::string text;
  TextOutput out{text, arithmetic};
  const PointView view{points};
  const int n = static_cast<int>(points.size());
  if (format == DataFormat::ascii) {
    tx::writeasciisegment(out, view, n);
  } else {
    tx::writeatlassegment(out, view, n);
  }
  lines += out.lines;
  return text;
}

// The ATLAS header, or nothing for ASCII.
std::string headertext(DataFormat format, Arithmetic arithmetic, long& lines) {
  std::string text;
  if (format == DataFormat::atlas) {
    TextOutput out{text, arithmetic};
    tx::writeatlasheader(out);
    lines += out.lines;
  }
  return text;
}

// The ATLAS trailer, or nothing for ASCII.
std::string trailertext(DataFormat format, Arithmetic arithmetic, long& lines) {
  std::string text;
  if (format == DataFormat::atlas) {
    TextOutput out{text, arithmetic};
    tx::writeatlastrailer(out);
    lines += out.lines;
  }
  return text;
}

// The stream a data file goes to, and the line its next write begins.
struct Sink {
  std::ostream* out = nullptr;
  std::string name;
  long lines = 0;  // complete lines written

  void put(const std::string& text, long newlines) {
    out->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!*out) throw FileError(name, lines + 1, 0, "write failed");
    lines += newlines;
  }
  void flush() {
    out->flush();
    if (!*out) throw FileError(name, lines, 0, "write failed");
  }
};

}  // namespace

struct DataWriter::Impl {
  std::unique_ptr<std::ofstream> owned;
  Sink sink;
  DataFormat format = DataFormat::ascii;
  Arithmetic arithmetic = Arithmetic::precise;

  void start() {
    long lines = 0;
    const std::string text = headertext(format, arithmetic, lines);
    sink.put(text, lines);
  }
};

DataWriter::DataWriter(std::ostream& out, std::string name, DataFormat format,
                       Arithmetic arithmetic)
    : impl_(std::make_unique<Impl>()) {
  impl_->sink = Sink{&out, std::move(name)};
  impl_->format = format;
  impl_->arithmetic = arithmetic;
  impl_->start();
}

DataWriter::DataWriter(const std::filesystem::path& file, DataFormat format, Arithmetic arithmetic)
    : impl_(std::make_unique<Impl>()) {
  impl_->owned = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
  if (!impl_->owned->is_open()) throw FileError(file.string(), 0, 0, "cannot create the file");
  impl_->sink = Sink{impl_->owned.get(), file.string()};
  impl_->format = format;
  impl_->arithmetic = arithmetic;
  impl_->start();
}

DataWriter::~DataWriter() = default;
DataWriter::DataWriter(DataWriter&&) noexcept = default;
DataWriter& DataWriter::operator=(DataWriter&&) noexcept = default;

void DataWriter::segment(std::span<const Geographic> points) {
  long lines = 0;
  const std::string text = segmenttext(impl_->format, impl_->arithmetic, points, lines);
  impl_->sink.put(text, lines);
}

void DataWriter::finish() {
  long lines = 0;
  const std::string text = trailertext(impl_->format, impl_->arithmetic, lines);
  impl_->sink.put(text, lines);
  impl_->sink.flush();
}

// ---------------------------------------------------------------------------------------------
// The conversion: segments read in order on the calling thread, solved and formatted on the
// pool's threads, written in order on the calling thread.

ConversionSummary convert(Arithmetic arithmetic, std::istream& in, const std::string& inname,
                          std::ostream& out, const std::string& outname, DataFormat format,
                          Pool& pool) {
  XYReader reader(in, inname, arithmetic);
  Sink sink{&out, outname};
  {
    long lines = 0;
    const std::string text = headertext(format, arithmetic, lines);
    sink.put(text, lines);
  }
  ConversionSummary summary;
  // The pieces of a line longer than a segment wait here until the line's terminator: a file that
  // ends inside such a line drops it whole, as it drops a shorter one.
  std::string pending;
  long pendinglines = 0;
  ConversionSummary pendingcount;

  struct Chunk {
    Segment segment;
    std::vector<InverseResult> results;
    std::size_t failed = 0;  // the first point without numbers, or the number of points
    std::string text;
    long lines = 0;
  };
  pool.ordered(
      [&]() -> std::optional<Chunk> {
        std::optional<Segment> segment = reader.next();
        if (!segment) return std::nullopt;
        Chunk chunk;
        chunk.segment = std::move(*segment);
        return chunk;
      },
      [&](Chunk& chunk) {
        const std::vector<Sheet>& points = chunk.segment.points;
        chunk.results.resize(points.size());
        std::vector<Geographic> solved(points.size());
        chunk.failed = points.size();
        for (std::size_t i = 0; i < points.size(); ++i) {
          chunk.results[i] = inverse(arithmetic, points[i]);
          const Status status = chunk.results[i].status;
          if (status != Status::ok && status != Status::no_solution) {
            chunk.failed = i;
            return;
          }
          solved[i] = chunk.results[i].point;
        }
        chunk.text = segmenttext(format, arithmetic, solved, chunk.lines);
      },
      [&](Chunk& chunk) {
        if (chunk.failed < chunk.segment.points.size()) {
          const std::size_t i = chunk.failed;
          throw FileError(inname, chunk.segment.lines[i], 0,
                          "the point " + pointtext(chunk.segment.points[i]) + " has no solution: " +
                              std::string(describe(chunk.results[i].status)));
        }
        pending += chunk.text;
        pendinglines += chunk.lines;
        ++pendingcount.segments;
        for (const InverseResult& r : chunk.results) {
          ++pendingcount.points;
          if (r.status == Status::no_solution) ++pendingcount.no_solution;
        }
        if (chunk.segment.continued) return;
        sink.put(pending, pendinglines);
        summary.segments += pendingcount.segments;
        summary.points += pendingcount.points;
        summary.no_solution += pendingcount.no_solution;
        pending.clear();
        pendinglines = 0;
        pendingcount = {};
      });
  long lines = 0;
  const std::string text = trailertext(format, arithmetic, lines);
  sink.put(text, lines);
  sink.flush();
  return summary;
}

ConversionSummary convert(Arithmetic arithmetic, std::istream& in, const std::string& inname,
                          std::ostream& out, const std::string& outname, DataFormat format,
                          unsigned threads) {
  Pool pool(threads);
  return convert(arithmetic, in, inname, out, outname, format, pool);
}

}  // namespace terrax
