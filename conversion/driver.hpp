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

#include <string>

namespace tx {

void convertxyfile(bool batch, std::string name);

}  // namespace tx
