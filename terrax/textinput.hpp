// The text inputs: X/Y files (sheet millimetres, or degrees with the longitude first, which is
// also the layout of the programs' ASCII data files), CSV and the programs' ATLAS data files.
//
// An X/Y file here is read one line at a time: a point line holds two numbers (anything after
// them is skipped), a terminator line -9999 (or another text of that value) ends a segment, a
// blank line is skipped, and every other line is an error of that line. A last segment without
// its terminator is kept. Lines end with LF or CR LF (CR alone in a text without any LF); a
// Ctrl-Z ends the text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch.hpp"

namespace terrax {
class Pool;
}

namespace tx::cli {

// A whole input, with the name its messages carry.
struct TextSource {
  std::string name;                    // as given; "<stdin>" for standard input
  std::string_view bytes;              // up to a Ctrl-Z
  std::shared_ptr<const void> hold{};  // what holds the bytes: the file's mapping, or a copy
};

// Reads a file, or standard input for "-"; false (with errno set) when it cannot be read. A
// regular file is mapped into memory rather than copied; a pool, where one is given, looks for
// the Ctrl-Z in pieces on all its threads.
bool readsource(const std::string& path, TextSource& source, terrax::Pool* pool = nullptr);

// A piece of an X/Y text that holds whole segments.
struct TextSpan {
  std::size_t begin = 0, end = 0;
  long firstline = 1;     // the line number at `begin`
  long firstsegment = 1;  // the segment number at `begin`
};

// Cuts an X/Y text into spans of about `target` bytes, each ending after a terminator line (or at
// the end of the text), so that no segment is cut between two spans. The text is looked at in
// blocks of `target` bytes, on every thread of the pool where one is given: each block counts the
// lines and terminators that start in it and finds its first terminator line, where a span ends.
std::vector<TextSpan> cutspans(std::string_view text, std::size_t target,
                               terrax::Pool* pool = nullptr);

// The segments of one span as line features (one ring each) appended to the batch; bad lines are
// failed vertices with their messages. `points` counts every point line, good or bad.
void parsexy(std::string_view text, const TextSpan& span, const std::string& name, Batch& batch);

// A number of the text forms "12", "-3.5", ".5", "+1e-3"; the reason when it is none.
Why parsenumber(std::string_view token, double& value) noexcept;

// s with its ASCII letters in lower case (file extensions, format and field names).
std::string lower(std::string_view s);

// The message text for a vertex that failed while it was read.
std::string readfault(const std::string& name, long line, Why why, std::string_view token);

// A CSV file with a header line: the coordinates from the columns named lon/longitude/x and
// lat/latitude/y (any letter case), the segments from a column named segment where there is one
// (else one segment), a row with empty coordinates or status other than ok, cut or added as a
// failed point. The other columns are left. False with `error` set when the header names no
// coordinate columns.
bool parsecsv(const TextSource& source, Batch& batch, std::string& error);

// An ATLAS data file (header FORMAT, (10F8.2), READ; count lines and latitude, longitude pairs;
// trailer 0): one line feature per segment, the fixed first pair left out. False with `error`
// set (FILE:LINE: reason) when the file is not one.
bool parseatlas(const TextSource& source, Batch& batch, std::string& error);

// Whether a text looks like an ATLAS data file (its first line is FORMAT).
bool looksatlas(std::string_view text) noexcept;
// Whether a text looks like CSV with a header (its first line holds a comma and a letter).
bool lookscsv(std::string_view text) noexcept;

}  // namespace tx::cli
