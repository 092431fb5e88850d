// The number reader of the console and of text files, over the pending input/output error.
#pragma once

#include <optional>
#include <string_view>

#include "console/ioerror.hpp"
#include "numeric/numtext.hpp"
#include "numeric/real.hpp"

namespace tx {

// One token converted by parsenumber (numeric/numtext.hpp); a token that is not a number sets
// PendingIoError to 106 and gives 0.
inline RealExt numbertoken(std::string_view token) noexcept {
  if (const std::optional<RealExt> v = parsenumber(token)) return *v;
  PendingIoError = err::InvalidNumber;
  return RealExt{};
}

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
