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

class TextStream;

// Reads a file, or standard input for "-"; false (with errno set) when it cannot be read. A
// regular file is mapped into memory rather than copied; a pool, where one is given, looks for
// the Ctrl-Z in pieces on all its threads. With `stream`, a text that is no regular file (a pipe,
// a terminal, a device) is read only to its first piece where it is longer, and the rest is left
// to `*stream` (which is empty when the whole text was read).
bool readsource(const std::string& path, TextSource& source, terrax::Pool* pool = nullptr,
                std::unique_ptr<TextStream>* stream = nullptr);

// Leaves a mapped file to the process's exit, which frees its pages with the rest of the memory.
// Once several threads have read a mapping, unmapping it takes about a millisecond more for every
// 20 MB than the exit's teardown does. For the last input of a program's run only; nothing for a
// source held in a copy.
void leavetoexit(TextSource& source) noexcept;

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

// The rest of a text that comes through a pipe, a terminal or a device, read a piece at a time,
// so that an X/Y stream of any length is converted in the memory of a few pieces. The text is the
// one readsource reads whole: it ends at its first Ctrl-Z (what follows is read and left), and it
// has a line feed (a text without any, whose lines may end in CR alone, is read whole).
class TextStream {
 public:
  // About this many bytes are read at a time.
  static constexpr std::size_t PieceBytes = std::size_t{8} << 20;

  // `fd` (closed at the end where `own`), whose first bytes, `head`, were read already; about
  // `piece` bytes are read at a time.
  TextStream(int fd, bool own, std::string head, std::size_t piece = PieceBytes);
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // The first piece, for the first look at the text.
  std::string_view head() const noexcept { return text_; }

  // The whole text from its first piece on, read to its end; false (with errno set) when a read
  // failed. The stream is used up.
  bool whole(TextSource& source, terrax::Pool* pool);

  // Segments of the text in spans, cut as cutspans cuts a whole text (`spanbytes`, `pool`), their
  // line and segment numbers those of the whole text; a segment that goes on past what is read
  // so far is left for the next piece, which then may hold no span. False at the end of the
  // text, and when a read failed (error()) or a stop signal came (EINTR).
  struct Piece {
    std::shared_ptr<const std::string> text;
    std::vector<TextSpan> spans;
  };
  bool next(Piece& piece, std::size_t spanbytes, terrax::Pool* pool);
  int error() const noexcept { return error_; }

 private:
  int fd_;
  bool own_;
  std::size_t piece_;
  std::string text_;  // read and not yet handed out, from line line_ and segment segment_ on
  long line_ = 1, segment_ = 1;
  bool first_ = true, ended_ = false;
  int error_ = 0;
};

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
