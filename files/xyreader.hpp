// The X/Y file reader: digitised map lines, one line segment at a time.
//
// An X/Y file is text. Each point line holds x and y in sheet millimetres (x from the central
// meridian, east positive; y from the Equator, north positive); anything after y is skipped. A
// line whose first number is -9999 ends the segment; the test is on the x position alone and on
// the value as stored in the buffer, so "-9999.00" ends a segment too, while a y of -9999 is an
// ordinary coordinate. A number may stand on a later line than the one being read: blank lines are
// skipped, and a line holding only x takes the first number of the next line as its y.
//
// The points of a segment go into xbuf and ybuf, indexed from 1, as Real48 in both builds (the
// coprocessor build reads the number at its own precision and stores the 48-bit form). The slot
// after the last point receives the terminator's x, so a segment holds at most 7999 points. A
// longer line is not cut short: its first 7999 points come back as one segment and the line goes
// on in the next, which starts again at point 7999, so that the two pieces meet and no point is
// lost.
//
// A file that ends inside a segment (after a point line, without a terminator) abandons that
// segment: its points are neither converted nor written. A run that is not a number stops the
// program with the run-time failure report for error 106.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "console/failure.hpp"
#include "console/textfile.hpp"
#include "numeric/real.hpp"

namespace tx {

// Room of each point buffer; a segment holds at most MaxPoints - 1 points.
inline constexpr int MaxPoints = 8000;
inline constexpr int MaxSegmentPoints = MaxPoints - 1;

// The segment terminator in the x position.
inline constexpr Real48 Terminator = Real48(-9999);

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

// How reading a segment ended.
enum class SegmentEnd {
  Terminated,  // by a terminator line
  Full,        // the buffers are full: the line goes on in the next segment
  Abandoned,   // the file ended inside the segment: nothing of it is to be written
};

struct SegmentRead {
  int count;  // points in slots 1 to count (0 when abandoned)
  SegmentEnd end;
};

// Reads one segment of `in` into buf.xbuf and buf.ybuf. After a segment that ended Full, pass
// continued = true: the new segment then starts with the last point of that one and the point that
// did not fit, which are still in the buffers.
SegmentRead readsegment(TextFile& in, PointBuffers& buf, bool continued);

}  // namespace tx
