// The two data files written from converted line segments.
//
// ASCII data file: for every point of a segment one line of longitude and latitude, each in 8
// characters with 2 decimals and two blanks between them; after the points of every segment, also
// of one without points, the line "   -9999". Nothing comes before the first segment or after the
// last.
//
// ATLAS data file, record layout (10F8.2): the header lines "FORMAT", "(10F8.2)", "READ"; per
// segment a count line with the number of value pairs in 4 characters (the points and one fixed
// pair 1000.0, 0.0), a first data line holding the fixed pair and points 1 to 4, and further data
// lines of 5 points each; the trailer "   0" and an empty line. A point is latitude, then
// longitude, 8 characters with 2 decimals each and no separator.
//
// Every line ends with CR LF. Every write is followed by the check of the pending input/output
// error, so a failing write (a full disk: 101) ends the program where it happens.
#pragma once

#include "console/textfile.hpp"
#include "files/xyreader.hpp"

namespace tx {

void writeatlasheader(TextFile& out);
// Points 1 to n of buf.latbuf and buf.lonbuf (degrees), n from 0 to MaxSegmentPoints.
void writeasciisegment(TextFile& out, const PointBuffers& buf, int n);
void writeatlassegment(TextFile& out, const PointBuffers& buf, int n);
void writeatlastrailer(TextFile& out);

}  // namespace tx
