// The file conversion: one X/Y file into an ASCII or an ATLAS data file beside it.
//
// From the menu (batch false) the name is asked for on a cleared screen; from the command line
// (batch true) it is the given one. The output kind is AsciiOutput. The file is converted segment
// by segment: read into the point buffers, every point through xy2c with the progress line on the
// screen, written, and flushed, so that a stop of the program later on leaves every segment before
// it in the output.
//
// Returns after a finished conversion, after "n" at "Try again ? [y/n]" when the input cannot be
// opened, and after a key when the output cannot be created. The output is never the input: when
// the output name leads to the file being read (the same device and inode, through a link or a
// file system that ignores letter case), nothing is created and the failed creation is shown. An
// empty name reads standard input, but not when standard input is the terminal: its keys belong to
// the console, so that is shown as an input that cannot be opened. Every other failure (a bad
// number, a full disk, a solver stop, Ctrl-C) ends the program.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace tx {

void convertxyfile(bool batch, std::string name);

// The data files that one run of several conversions has written, by device and inode. Two inputs
// can have one output name (a.1.xy and a.2.xy both give a.DAT); the second must not replace what
// the first wrote. An output that leads to a file of this set is shown as an output that cannot be
// created, and nothing is written; an output that is created joins the set.
struct WrittenFiles {
  std::set<std::pair<std::uint64_t, std::uint64_t>> ids;  // (st_dev, st_ino)
};
void convertxyfile(bool batch, std::string name, WrittenFiles& written);

}  // namespace tx
