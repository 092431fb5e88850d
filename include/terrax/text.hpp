// The text forms of numbers in each arithmetic.
//
// x87 and real48 write and read numbers exactly as TERRAX87 and TERRAXON do: the dialogs' result
// fields (width 7, 2 decimals) and the data files' fields (width 8, 2 decimals) come out byte for
// byte, and a typed or read number gives the value the program stores. precise writes the exact
// double correctly rounded and reads decimals correctly rounded to double.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terrax/export.hpp"
#include "terrax/projection.hpp"

namespace terrax {

// `value` in fixed notation with `decimals` decimals, right-aligned in `width` characters; a
// longer text is given whole. The sign comes from the sign bit ("-0.00").
//   real48  the value is first rounded to Real48 (exact for every number this library returns);
//           at most 11 significant digits, the rest written as zeros, and at most 11 decimals;
//           the kept digits round halfway cases away from zero;
//   x87     the same with 18 digits and 18 decimals;
//   precise the exact decimal value of the double correctly rounded (std::to_chars), at most 30
//           decimals.
// real48 throws std::out_of_range for a value it cannot hold (beyond about 1.7e38, or not
// finite); x87 and precise write an infinity as "INF" or "-INF" and a NaN as "NAN".
TERRAX_API std::string format(Arithmetic arithmetic, double value, int width, int decimals);

// One number token as the arithmetic's reader converts it, or nothing when the token is not a
// number by its rules (the programs' run-time error 106) or its value does not fit (205).
//   x87, real48: an optional sign; digits, optionally "." and digits, or "." and digits; then
//     optionally "E" or "e", an optional sign and at least one digit. Only the first 64
//     characters count. real48: the exponent part in -63..63, the power of ten applied in
//     total in -74..38, the nearest Real48 (halfway cases away from zero); x87: the nearest
//     extended number rounded to double as the program stores it. Below the range gives 0.
//   precise: the same forms, converted by std::from_chars to the nearest double.
TERRAX_API std::optional<double> parse(Arithmetic arithmetic, std::string_view token);

}  // namespace terrax
