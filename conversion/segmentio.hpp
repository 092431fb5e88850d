// The point buffers of the file conversion, and the X/Y reader and the data-file writers
// (files/) over the programs' text files.
//
// Every read and write is followed by the check of the pending input/output error, so that a bad
// number (106), a failing read or a failing write (a full disk: 101) ends the program where it
// happens; in the coprocessor build a number beyond the 48-bit range ends it with 205 at the
// store into its buffer slot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "console/textfile.hpp"
#include "files/writers.hpp"
#include "files/xyreader.hpp"
#include "numeric/failure.hpp"
#include "numeric/numtext.hpp"
#include "numeric/real.hpp"

namespace tx {

// One point buffer of MaxPoints values, indexed from 1.
template <typename T>
class PointBuffer {
 public:
  // Takes the block from the heap; a failed allocation ends the program with error 203.
  PointBuffer() : data_(new (std::nothrow) T[MaxPoints]) {
    if (!data_) runerror(err::OutOfMemory);
  }
  T& operator[](int i) noexcept { return data_[static_cast<std::size_t>(i - 1)]; }
  const T& operator[](int i) const noexcept { return data_[static_cast<std::size_t>(i - 1)]; }
  // The values from..to, as one span.
  std::span<T> slots(int from, int to) noexcept {
    return {&data_[static_cast<std::size_t>(from - 1)], static_cast<std::size_t>(to - from + 1)};
  }

 private:
  std::unique_ptr<T[]> data_;
};

// The four buffers of one file conversion, taken in this order and given back together.
struct PointBuffers {
  PointBuffer<Real48> xbuf;
  PointBuffer<Real48> ybuf;
  PointBuffer<Real> latbuf;
  PointBuffer<Real> lonbuf;
};

class FormattedText;

// A text file as the input of readsegment and the output of the writers, each operation checked.
class CheckedTextFile {
 public:
  explicit CheckedTextFile(TextFile& file) noexcept : file_(file) {}

  Real48 readstored() {
    const Real48 v = file_.readreal48();
    iocheck(ReadCheck());
    return v;
  }
  void readln() {
    file_.readln();
    iocheck(ReadlnCheck());
  }
  bool eof() {
    const bool ended = file_.eof();
    iocheck(EofCheck());
    return ended;
  }

  void write(std::string_view s) {
    file_.write(s);
    iocheck(WriteCheck());
  }
  void writeln() {
    file_.writeln();
    iocheck(WritelnCheck());
  }
  void writeint(long i, int w) {
    file_.writeint(i, w);
    iocheck(WriteIntCheck());
  }
  void writereal(Real v, int w, int d) {
    file_.writereal(v, w, d);
    iocheck(WriteRealCheck());
  }

  // Writes text formatted beforehand, piece by piece, each checked as the call that made it is
  // checked above: the same bytes reach the file in the same pieces of the buffer, and a failure
  // is reported at the same place, as when the calls had been made here.
  void write(const FormattedText& text);

  // The places of the checks of the reads, also for a failure met in reading ahead.
  static std::source_location ReadCheck() noexcept { return std::source_location::current(); }
  static std::source_location ReadlnCheck() noexcept { return std::source_location::current(); }
  static std::source_location EofCheck() noexcept { return std::source_location::current(); }

 private:
  static std::source_location WriteCheck() noexcept { return std::source_location::current(); }
  static std::source_location WritelnCheck() noexcept { return std::source_location::current(); }
  static std::source_location WriteIntCheck() noexcept { return std::source_location::current(); }
  static std::source_location WriteRealCheck() noexcept { return std::source_location::current(); }

 private:
  TextFile& file_;
};

// The output of the writers as text in memory: the bytes a TextFile would be given, and for each
// piece the call that gave it. Made on any thread (nothing here touches a file or the pending
// error), written later by CheckedTextFile::write.
class FormattedText {
 public:
  // Empties the text, keeping its memory for the next.
  void clear() noexcept {
    bytes_.clear();
    pieces_.clear();
  }
  void write(std::string_view s) { add(s, Call::Write); }
  void writeln() { add("\r\n", Call::Writeln); }
  void writeint(long i, int w) {
    char text[IntCharsCapacity];
    const int length = intchars(text, i);
    blanks(w - length);
    add({text, static_cast<std::size_t>(length)}, Call::WriteInt);
  }
  void writereal(Real v, int w, int d) {
    char text[RealCharsCapacity];
    const int length = realchars(text, v, d);
    blanks(w - length);
    add({text, static_cast<std::size_t>(length)}, Call::WriteReal);
  }

 private:
  friend class CheckedTextFile;
  enum class Call : std::uint8_t { Write, Writeln, WriteInt, WriteReal };
  struct Piece {
    std::uint32_t end;  // the offset in bytes_ after the piece
    Call call;
  };

  // Blanks before a field join the field's piece.
  void blanks(int count) {
    if (count > 0) bytes_.append(static_cast<std::size_t>(count), ' ');
  }
  void add(std::string_view s, Call call) {
    bytes_ += s;
    pieces_.push_back({static_cast<std::uint32_t>(bytes_.size()), call});
  }

  std::string bytes_;
  std::vector<Piece> pieces_;
};

inline void CheckedTextFile::write(const FormattedText& text) {
  const std::string_view bytes = text.bytes_;
  const auto& pieces = text.pieces_;
  std::uint32_t start = 0;
  auto piece = pieces.begin();
  while (piece != pieces.end()) {
    // The pieces that end before the buffer is full go in as one copy: nothing is written out
    // while they are copied, so nothing can fail. The piece that fills it is written alone and
    // checked as the call that made it.
    const std::uint64_t full = std::uint64_t{start} + file_.room();
    const auto filling = std::lower_bound(
        piece, pieces.end(), full,
        [](const FormattedText::Piece& p, std::uint64_t end) { return p.end < end; });
    if (filling != piece) {
      const std::uint32_t end = std::prev(filling)->end;
      file_.write(bytes.substr(start, end - start));
      start = end;
      piece = filling;
      continue;
    }
    file_.write(bytes.substr(start, piece->end - start));
    start = piece->end;
    switch (piece->call) {
      case FormattedText::Call::Write:
        iocheck(WriteCheck());
        break;
      case FormattedText::Call::Writeln:
        iocheck(WritelnCheck());
        break;
      case FormattedText::Call::WriteInt:
        iocheck(WriteIntCheck());
        break;
      case FormattedText::Call::WriteReal:
        iocheck(WriteRealCheck());
        break;
    }
    ++piece;
  }
}

// A failure met in reading a segment ahead of its turn, kept until the segments before it are
// written: an input/output error with the place of the check that found it, or an arithmetic
// failure (in the coprocessor build, a number beyond the range of its buffer slot).
class ReadFailure {
 public:
  static ReadFailure io(std::uint16_t error, std::source_location where) noexcept {
    ReadFailure f;
    f.error_ = error;
    f.where_ = where;
    return f;
  }
  static ReadFailure arithmetic(const ArithmeticFailure& failure) noexcept {
    ReadFailure f;
    f.arithmetic_ = failure;
    return f;
  }

  // Ends the program as the failure ended it where it happened: the error is pending again and
  // its check reports it, or the arithmetic failure goes its way.
  [[noreturn]] void raise() const {
    if (arithmetic_) throw *arithmetic_;
    PendingIoError = error_;
    runerror(error_, where_);
  }

 private:
  std::uint16_t error_ = 0;
  std::source_location where_;
  std::optional<ArithmeticFailure> arithmetic_;
};

// The input of readsegment for reading ahead: the reads of CheckedTextFile, but a failure is
// taken from the pending error and thrown as a ReadFailure, so that the program goes on with
// the segments before it.
class ReadAheadInput {
 public:
  explicit ReadAheadInput(TextFile& file) noexcept : file_(file) {}

  Real48 readstored() {
    const Real48 v = stored();
    check(CheckedTextFile::ReadCheck());
    return v;
  }
  void readln() {
    file_.readln();
    check(CheckedTextFile::ReadlnCheck());
  }
  bool eof() { return eof(CheckedTextFile::EofCheck()); }
  // The end-of-file test of a check at `where`.
  bool eof(std::source_location where) {
    const bool ended = file_.eof();
    check(where);
    return ended;
  }

 private:
  Real48 stored() {
    try {
      return file_.readreal48();
    } catch (const ArithmeticFailure& failure) {
      throw ReadFailure::arithmetic(failure);
    }
  }
  void check(std::source_location where) {
    if (PendingIoError != 0) throw ReadFailure::io(takeioerror(), where);
  }

  TextFile& file_;
};

inline SegmentRead readsegment(TextFile& in, PointBuffers& buf, bool continued) {
  CheckedTextFile input(in);
  return readsegment(input, buf, continued);
}

inline void writeatlasheader(TextFile& out) {
  CheckedTextFile output(out);
  writeatlasheader(output);
}
// Points 1 to n of buf.latbuf and buf.lonbuf (degrees), n from 0 to MaxSegmentPoints.
inline void writeasciisegment(TextFile& out, const PointBuffers& buf, int n) {
  CheckedTextFile output(out);
  writeasciisegment(output, buf, n);
}
inline void writeatlassegment(TextFile& out, const PointBuffers& buf, int n) {
  CheckedTextFile output(out);
  writeatlassegment(output, buf, n);
}
inline void writeatlastrailer(TextFile& out) {
  CheckedTextFile output(out);
  writeatlastrailer(output);
}

}  // namespace tx
