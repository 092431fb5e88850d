// The program-wide flags of the file conversion.
#pragma once

namespace tx {

// True while the command-line conversion runs: the conversion driver takes its file name from
// its caller instead of asking for it. Set to false before every drawing of the menu.
inline bool BatchMode = false;

// The output kind of the file conversion: true for the ASCII data file, false for the ATLAS one.
inline bool AsciiOutput = true;

}  // namespace tx
