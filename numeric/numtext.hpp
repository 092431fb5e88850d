// The text forms of numbers: integers and Reals written in fixed fields, and the number reader.
//
// Shared by the screen and by text files: both write exactly these characters.
#pragma once

#include <string>
#include <string_view>

#include "console/ioerror.hpp"
#include "numeric/real.hpp"

namespace tx {

// Integer i right-aligned in w characters; a longer text is written whole.
std::string inttext(long i, int w);

// Real v in fixed notation with d decimals, right-aligned in w characters; a longer text is
// written whole. The standard build keeps up to 11 significant digits, the coprocessor build 18;
// halfway cases round away from zero; the sign comes from the sign bit ("-0.00").
std::string realtext(Real v, int w, int d);

// The same texts without the blanks on the left, written into `out`; each returns the number
// of characters written. For writers that fill a buffer of their own.
inline constexpr int IntCharsCapacity = 24;
inline constexpr int RealCharsCapacity = 400;  // "-", 309 integer digits, ".", 18 decimals
int intchars(char* out, long i) noexcept;
int realchars(char* out, Real v, int d) noexcept;

// The number reader works on any source of bytes with:
//   int peek();  the next byte (0 to 255), or -1 at the end of the file (or at a Ctrl-Z)
//   void next(); consumes the byte that peek returned (called only after a peek that gave one)
// Skips every byte of code 20h or less, across line ends, takes the token that follows (only its
// first 64 characters count, the rest of it is consumed and ignored; the character that ends it
// is not consumed) and converts it with numbertoken. At the end of the file before any token the
// result is 0 without error. While an error is pending it does nothing and gives 0.
//
// The result is unrounded in the coprocessor build (an extended value): the store into a Real
// rounds it to double and ends the program with error 205 beyond the double range.
inline constexpr int TokenLength = 64;

// Converts one token: an optional sign; digits, optionally followed by "." and digits, or "."
// and digits (zero or more); optionally "E" or "e", an optional sign and at least one digit.
// The value is the decimal rounded correctly to the working precision (the nearest Real48,
// halfway cases away from zero, in the standard build; the nearest extended number, halfway
// cases to even, in the coprocessor build).
// Standard build: the exponent part lies in -63..63, the power of ten applied in total (the
// exponent part less the number of fraction digits) in -74..38, the digits read as an integer
// and the result within the Real48 range; a result below the range is 0.
// Coprocessor build: the exponent part lies in -4998..4998 and the result within the extended
// range; a result below the smallest normal extended number is 0.
// A token that is not a number by these rules sets PendingIoError to 106 and gives 0.
RealExt numbertoken(std::string_view token) noexcept;

template <class Source>
RealExt readnumber(Source& in) {
  if (PendingIoError != 0) return RealExt{};
  int c = in.peek();
  while (c >= 0 && c <= 0x20) {
    in.next();
    c = in.peek();
  }
  if (c < 0) return RealExt{};
  char token[TokenLength];
  int length = 0;
  while (c > 0x20) {
    if (length < TokenLength) token[length++] = static_cast<char>(c);
    in.next();
    c = in.peek();
  }
  if (PendingIoError != 0) return RealExt{};  // the source failed inside the token
  return numbertoken(std::string_view(token, static_cast<std::size_t>(length)));
}

}  // namespace tx
