#include "files/xyreader.hpp"

#include "console/ioerror.hpp"

namespace tx {

namespace {

// Reads one number as its buffer slot holds it: a bad token stops with 106, and in the
// coprocessor build a value beyond the 48-bit range stops with 205 at the store.
Real48 readstored(TextFile& in) {
  const Real48 v = in.readreal48();
  iocheck();
  return v;
}

}  // namespace

SegmentRead readsegment(TextFile& in, PointBuffers& buf, bool continued) {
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
    buf.xbuf[i] = readstored(in);
    if (buf.xbuf[i] == Terminator) {
      in.readln();
      iocheck();
      return {i - 1, SegmentEnd::Terminated};
    }
    const bool ended = in.eof();
    iocheck();
    if (ended) return {0, SegmentEnd::Abandoned};
    buf.ybuf[i] = readstored(in);
    in.readln();
    iocheck();
    if (i == MaxPoints) return {MaxSegmentPoints, SegmentEnd::Full};
    ++i;
  }
}

}  // namespace tx
