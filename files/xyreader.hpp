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
// segment: its points are neither converted nor written. What becomes of a run that is not a
// number is the input's affair: the programs stop with error 106 (conversion/segmentio.hpp), the
// library reports the line and column.
#pragma once

#include "numeric/real48.hpp"

namespace tx {

// Room of each point buffer; a segment holds at most MaxPoints - 1 points.
inline constexpr int MaxPoints = 8000;
inline constexpr int MaxSegmentPoints = MaxPoints - 1;

// The segment terminator in the x position.
inline constexpr Real48 Terminator = Real48(-9999);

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

// Reads one segment of `in` into buf.xbuf and buf.ybuf (each of MaxPoints Real48, indexed from
// 1). After a segment that ended Full, pass continued = true: the new segment then starts with the
// last point of that one and the point that did not fit, which are still in the buffers.
//
// The input gives, each with its own handling of a failure:
//   Real48 readstored();  the next number as its buffer slot holds it
//   void readln();        skips the rest of the line and its line end
//   bool eof();           whether the file has ended
// and may give
//   int commonlines(int i);  the reads of the point lines from slot i on that it can make at
//                            once, for slots before MaxPoints whose x is no terminator; returns
//                            the slot of the first line it left
template <class Input, class Buffers>
SegmentRead readsegment(Input& in, Buffers& buf, bool continued) {
  int i = 1;
  if (continued) {
    // The line goes on from the last point written and the point that did not fit.
    buf.xbuf[1] = buf.xbuf[MaxPoints - 1];
    buf.ybuf[1] = buf.ybuf[MaxPoints - 1];
    buf.xbuf[2] = buf.xbuf[MaxPoints];
    buf.ybuf[2] = buf.ybuf[MaxPoints];
    i = 3;
  }
  for (;;) {
    if constexpr (requires { in.commonlines(i); }) i = in.commonlines(i);
    buf.xbuf[i] = in.readstored();
    if (buf.xbuf[i] == Terminator) {
      in.readln();
      return {i - 1, SegmentEnd::Terminated};
    }
    if (in.eof()) return {0, SegmentEnd::Abandoned};
    buf.ybuf[i] = in.readstored();
    in.readln();
    if (i == MaxPoints) return {MaxSegmentPoints, SegmentEnd::Full};
    ++i;
  }
}

}  // namespace tx
