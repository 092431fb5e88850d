// The file conversion: one X/Y file into an ASCII or an ATLAS data file beside it.
//
// From the menu (batch false) the name is asked for on a cleared screen; from the command line
// (batch true) it is the given one. The output kind is AsciiOutput. The file is converted segment
// by segment: read into the point buffers, every point through xy2c with the progress line on the
// screen, written, and flushed, so that a stop of the program later on leaves every segment before
// it in the output. A line that the file ends inside (no -9999 after it) is dropped whole: the
// pieces of a line longer than a segment, written while it was read, are cut off the output again.
//
// Returns after a finished conversion, after "n" at "Try again ? [y/n]" when the input cannot be
// opened, and after a key when the output cannot be created. The output is never the input: when
// the output name leads to the file being read (the same device and inode, through a link or a
// file system that ignores letter case), nothing is created and the failed creation is shown. Nor
// is a symbolic link at the output's name followed: it takes the path of a failed creation too, so
// that a link planted in a shared directory cannot make the program replace the file it names. An
// empty name reads standard input, but not when standard input is the terminal: its keys belong to
// the console, so that is shown as an input that cannot be opened. Every other failure (a bad
// number, a full disk, a solver stop, Ctrl-C) ends the program.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tx {

// The device and inode of a file: two names lead to one file when these are equal.
using FileId = std::pair<std::uint64_t, std::uint64_t>;  // (st_dev, st_ino)

// The device and inode of the file `path` leads to, if there is one.
std::optional<FileId> fileid(const std::string& path);

// Converts the file `name`; true when it was converted, false after "n" at "Try again ? [y/n]"
// and after an output that could not be created or was refused.
bool convertxyfile(bool batch, std::string name);

// The files of one run of several conversions. Its list of inputs is complete before the first
// conversion; an output that is one of them (by name, or by device and inode through a link or
// a file system that ignores letter case), read already or still to be read, or that is a data
// file this run has written (a.1.xy and a.2.xy both give a.DAT), is shown as an output that
// cannot be created, and nothing is written. An output that is created joins `written`.
struct RunFiles {
  std::set<std::string> inputnames;
  std::set<FileId> inputs;
  std::set<FileId> written;

  // Records `name` as one of the run's inputs.
  void addinput(const std::string& name);
};

// The same within a run: `name` is opened, `shown` is the name the screens show for it (the full
// path of a relative name), and the output is checked against `run`.
bool convertxyfile(bool batch, std::string name, std::string shown, RunFiles& run);

}  // namespace tx
