// The point buffers of the file conversion, and the X/Y reader and the data-file writers
// (files/) over the programs' text files.
//
// Every read and write is followed by the check of the pending input/output error, so that a bad
// number (106), a failing read or a failing write (a full disk: 101) ends the program where it
// happens; in the coprocessor build a number beyond the 48-bit range ends it with 205 at the
// store into its buffer slot.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "console/textfile.hpp"
#include "files/writers.hpp"
#include "files/xyreader.hpp"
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

// A text file as the input of readsegment and the output of the writers, each operation checked.
class CheckedTextFile {
 public:
  explicit CheckedTextFile(TextFile& file) noexcept : file_(file) {}

  Real48 readstored() {
    const Real48 v = file_.readreal48();
    iocheck();
    return v;
  }
  void readln() {
    file_.readln();
    iocheck();
  }
  bool eof() {
    const bool ended = file_.eof();
    iocheck();
    return ended;
  }

  void write(std::string_view s) {
    file_.write(s);
    iocheck();
  }
  void writeln() {
    file_.writeln();
    iocheck();
  }
  void writeint(long i, int w) {
    file_.writeint(i, w);
    iocheck();
  }
  void writereal(Real v, int w, int d) {
    file_.writereal(v, w, d);
    iocheck();
  }

 private:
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
