// The text forms of numbers: integers and Reals written in fixed fields, and the number reader.
//
// Shared by the screen and by text files: both write exactly these characters.
#pragma once

#include <string>
#include <string_view>

#include "numeric/real.hpp"

namespace tx {

// Integer i right-aligned in w characters; a longer text is written whole.
std::string inttext(long i, int w);

// Real v in fixed notation with d decimals, right-aligned in w characters; a longer text is
// written whole. The standard build keeps up to 11 significant digits, the coprocessor build 18;
// halfway cases round away from zero; the sign comes from the sign bit ("-0.00").
std::string realtext(Real v, int w, int d);

// The number reader works on any source of bytes with:
//   int peek();  the next byte (0 to 255), or -1 at the end of the file (or at a Ctrl-Z)
//   void next(); consumes the byte that peek returned
// Skips every byte of code 20h or less, takes the token that follows (only its first 64
// characters count; the character that ends it is not consumed) and converts it. At the end of
// the file before any token the result is 0 without error. A token that is not a number sets
// PendingIoError to 106 and gives 0.
// (Declared here, defined in numtext.cpp for the sources of the console and of text files.)

}  // namespace tx
