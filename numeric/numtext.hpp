// The text forms of numbers: integers and Reals written in fixed fields, and the reading of a
// number token.
//
// Shared by the screen and by text files: both write exactly these characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "numeric/real.hpp"

namespace tx {
inline namespace TX_BUILD {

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
int realchars(char* out, Real v, int d);
// The text of realtext(v, w, d), blanks and all, written into `out`, which has room for
// max(w, RealCharsCapacity) characters; returns the number of characters written.
int realfield(char* out, Real v, int w, int d);
// realchars by its general method, digit by digit (realchars takes a short way for the texts of
// up to 18 digits): the same characters for every value and decimal count, kept for the tests
// that compare the two.
int realcharsbydigits(char* out, Real v, int d);

// Only the first TokenLength characters of a token count (console/numberinput.hpp reads tokens).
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
// A token that is not a number by these rules gives nothing (the programs' error 106).
std::optional<RealExt> parsenumber(std::string_view token) noexcept;
// parsenumber by its general method (parsenumber reads the common tokens, a sign and up to 19
// digits with a point, on a short way): the same result for every token, kept for the tests that
// compare the two.
std::optional<RealExt> parsenumberbydigits(std::string_view token) noexcept;

}  // namespace TX_BUILD
}  // namespace tx
