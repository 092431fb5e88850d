// The X/Y files of digitised map lines and the two data files the programs write from them.
//
// X/Y file: text. Each point line holds x and y in sheet millimetres; anything after y on the line
// is skipped. A line whose first number is -9999 ends the line segment (a y of -9999 is an
// ordinary coordinate). Blank lines are skipped, and a line holding only x takes the first number
// of the next line as its y. A segment holds at most 7999 points: a longer one comes back in
// pieces, each next piece starting again at the last point of the one before, so that the pieces
// meet. A file that ends inside a line (points without a terminator) drops that line: the reader
// gives nothing of a short one, and convert takes back the pieces of a long one.
//
// ASCII data file: per point one line of longitude and latitude, 8 characters with 2 decimals
// each and two blanks between them; after every segment the line "   -9999".
// ATLAS data file (10F8.2): the lines "FORMAT", "(10F8.2)", "READ"; per segment a line with the
// number of value pairs in 4 characters (the points and the fixed pair 1000.0, 0.0), then data
// lines of latitude and longitude pairs, 8 characters with 2 decimals each, the fixed pair and
// points 1 to 4 on the first line and 5 points on each further one; at the end "   0" and an
// empty line. Every line of both ends with CR LF.
//
// Errors: the reader, the writers and convert throw FileError, which names the file, the line and
// (for a bad number) the column, and the reason. Nothing here writes to a terminal or ends the
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "terrax/export.hpp"
#include "terrax/projection.hpp"

namespace terrax {

class Pool;

// An input/output or format error. what() is "file:line:column: reason", without the parts that
// are 0 ("file: reason" when the file could not be opened).
class TERRAX_API FileError : public std::runtime_error {
 public:
  FileError(std::string file, long line, long column, std::string reason);
  const std::string& file() const noexcept { return file_; }
  long line() const noexcept { return line_; }      // 1-based, 0 for the file as a whole
  long column() const noexcept { return column_; }  // 1-based, 0 when not known
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string file_;
  long line_;
  long column_;
  std::string reason_;
};

// One line segment of an X/Y file.
struct Segment {
  std::vector<Sheet> points;
  std::vector<long> lines;  // the line of the file each point's x stands on
  // The segment was cut at 7999 points: the next one goes on from its last point.
  bool continued = false;
};

// Reads an X/Y file segment by segment. The numbers are read with the arithmetic's reader
// (terrax::parse) and kept, in x87 and real48, as the programs keep them: in 6-byte reals.
class TERRAX_API XYReader {
 public:
  // Reads `in`, which must outlive the reader; `name` is the file named in errors.
  XYReader(std::istream& in, std::string name, Arithmetic arithmetic);
  // Opens and reads the file; FileError when it cannot be opened.
  XYReader(const std::filesystem::path& file, Arithmetic arithmetic);
  ~XYReader();
  XYReader(XYReader&&) noexcept;
  XYReader& operator=(XYReader&&) noexcept;

  // The next segment, or nothing at the end of the file. FileError for a token that is not a
  // number (its line and column) and for a read that fails.
  std::optional<Segment> next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

enum class DataFormat : std::uint8_t { ascii, atlas };

// Writes an ASCII or ATLAS data file segment by segment, the numbers in the arithmetic's text
// form (terrax::format, width 8, 2 decimals). An ATLAS writer writes its header when it is made.
class TERRAX_API DataWriter {
 public:
  // Writes to `out`, which must outlive the writer; `name` is the file named in errors.
  DataWriter(std::ostream& out, std::string name, DataFormat format, Arithmetic arithmetic);
  // Creates (or truncates) the file; FileError when it cannot.
  DataWriter(const std::filesystem::path& file, DataFormat format, Arithmetic arithmetic);
  ~DataWriter();
  DataWriter(DataWriter&&) noexcept;
  DataWriter& operator=(DataWriter&&) noexcept;

  // One segment of points, from 0 to 7999 of them (else std::invalid_argument). NaN coordinates
  // are refused with std::invalid_argument: the programs never write a point without numbers.
  void segment(std::span<const Geographic> points);
  // The ATLAS trailer, then a flush; FileError when the data could not all be written. A writer
  // destroyed without finish() writes no trailer.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes an X/Y file segment by segment: per point the line "x y", after every segment the line
// "-9999", every line ended with CR LF as in the programs' files. The numbers are the shortest
// text that XYReader in precise reads back as the same double, or, with `decimals` (0 to 30),
// terrax::format in precise with that many decimals. What the writer writes, XYReader reads back
// segment by segment (a segment of more than 7999 points in pieces).
class TERRAX_API XYWriter {
 public:
  // Writes to `out`, which must outlive the writer; `name` is the file named in errors.
  XYWriter(std::ostream& out, std::string name, std::optional<int> decimals = std::nullopt);
  // Creates (or truncates) the file; FileError when it cannot.
  explicit XYWriter(const std::filesystem::path& file, std::optional<int> decimals = std::nullopt);
  ~XYWriter();
  XYWriter(XYWriter&&) noexcept;
  XYWriter& operator=(XYWriter&&) noexcept;

  // One segment, of any number of points. std::invalid_argument, with nothing of the segment
  // written, for a coordinate that is not finite and for an x whose text reads as -9999 (the
  // reader would take the point for the end of the segment).
  void segment(std::span<const Sheet> points);
  // A flush; FileError when the data could not all be written.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ConversionSummary {
  long segments = 0;
  long points = 0;
  long no_solution = 0;  // points written although they are no solution (x87, real48)
};

// The programs' file conversion: every segment of the X/Y file `in` through inverse(), written to
// `out` as the programs write it (in x87 and real48 byte for byte). The pieces of a line longer
// than a segment reach `out` when the line's terminator has been read. A point whose status is a
// failure (anything but ok and no_solution) stops the conversion with a FileError naming the
// point's line and the status; the segments before it have been written. The segments are read
// and written in order on the calling thread and solved and formatted on the pool's threads,
// several at once (Pool::ordered); the output does not depend on the number of threads.
TERRAX_API ConversionSummary convert(Arithmetic arithmetic, std::istream& in,
                                     const std::string& inname, std::ostream& out,
                                     const std::string& outname, DataFormat format, Pool& pool);
TERRAX_API ConversionSummary convert(Arithmetic arithmetic, std::istream& in,
                                     const std::string& inname, std::ostream& out,
                                     const std::string& outname, DataFormat format,
                                     unsigned threads = 1);

}  // namespace terrax
