// Exact reading of decimal literals into Real48, at compile time.
//
// A decimal literal such as 94229585.2 is the rational number digits * 10^exponent. Its Real48 is
// that number rounded to 40 significant bits by the first discarded bit: the nearest Real48, with
// halfway cases away from zero. Reading the literal into long double first and narrowing that
// would round twice, and a literal whose extended value fell exactly halfway between two Real48
// values would come out one unit off; so the digits are taken as they are written and divided out
// in integer arithmetic that is exact, with room for any literal of the Real48 range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "numeric/real48.hpp"

namespace tx::decimal {

// A non-negative integer of up to 40 * 32 bits, little-endian limbs. Only what the division
// below needs.
class Natural {
 public:
  static constexpr std::size_t Limbs = 40;

  constexpr explicit Natural(std::uint32_t v = 0) { limb_[0] = v; }

  constexpr bool iszero() const {
    for (const std::uint32_t l : limb_) {
      if (l != 0) return false;
    }
    return true;
  }
  constexpr int bitwidth() const {
    for (std::size_t i = Limbs; i-- > 0;) {
      for (int b = 31; b >= 0; --b) {
        if ((limb_[i] >> b) & 1u) return static_cast<int>(i) * 32 + b + 1;
      }
    }
    return 0;
  }
  // *this = *this * m + a
  constexpr void muladd(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (std::uint32_t& l : limb_) {
      const std::uint64_t t = std::uint64_t{l} * m + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) throw "decimal literal too long";
  }
  constexpr void shiftleft(int n) {
    for (; n > 0; --n) {
      if (limb_[Limbs - 1] >> 31) throw "decimal literal out of range";
      for (std::size_t i = Limbs; i-- > 1;) limb_[i] = (limb_[i] << 1) | (limb_[i - 1] >> 31);
      limb_[0] <<= 1;
    }
  }
  constexpr void shiftright1() {
    for (std::size_t i = 0; i + 1 < Limbs; ++i) limb_[i] = (limb_[i] >> 1) | (limb_[i + 1] << 31);
    limb_[Limbs - 1] >>= 1;
  }
  constexpr bool lessthan(const Natural& o) const {
    for (std::size_t i = Limbs; i-- > 0;) {
      if (limb_[i] != o.limb_[i]) return limb_[i] < o.limb_[i];
    }
    return false;
  }
  constexpr void subtract(const Natural& o) {  // requires o <= *this
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < Limbs; ++i) {
      const std::uint64_t t = std::uint64_t{limb_[i]} - o.limb_[i] - borrow;
      limb_[i] = static_cast<std::uint32_t>(t);
      borrow = (t >> 32) & 1u;
    }
  }

 private:
  std::array<std::uint32_t, Limbs> limb_{};
};

// The Real48 nearest to the decimal literal `text` (digits, an optional point, an optional
// exponent "e" or "E" with an optional sign; digit separators allowed), halfway cases away from
// zero. A literal without point or exponent, a literal in another base, and a value outside the
// range of Real48 do not compile.
consteval Real48 toreal48(const char* text, std::size_t length) {
  Natural digits;
  int exponent10 = 0;
  bool point = false, seenexponent = false, anydigit = false;
  std::size_t i = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.muladd(10, static_cast<std::uint32_t>(c - '0'));
      anydigit = true;
      if (point) --exponent10;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == '\'') {
      continue;
    } else if (c == 'e' || c == 'E') {
      seenexponent = true;
      ++i;
      break;
    } else {
      throw "a real literal is written in decimal";
    }
  }
  if (seenexponent) {
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= length) throw "exponent without digits";
    int e = 0;
    for (; i < length; ++i) {
      if (text[i] < '0' || text[i] > '9') throw "bad exponent";
      e = e * 10 + (text[i] - '0');
      if (e > 10000) throw "decimal literal out of range";
    }
    exponent10 += negative ? -e : e;
  }
  if (!anydigit) throw "real literal without digits";
  if (!point && !seenexponent) throw "a real literal has a point or an exponent (1.0_r, 1E3_r)";
  if (digits.iszero()) return Real48{};

  // The value is n / d exactly.
  Natural n = digits, d(1);
  for (; exponent10 > 0; --exponent10) n.muladd(10, 0);
  for (; exponent10 < 0; ++exponent10) d.muladd(10, 0);
  // Scale by 2^s so that q = floor(n * 2^s / d) lies in [2^40, 2^42).
  const int s = 41 - (n.bitwidth() - d.bitwidth());
  if (s > 0) n.shiftleft(s);
  if (s < 0) d.shiftleft(-s);
  // Long division, 42 quotient bits; the floor carries the first discarded bit exactly.
  std::uint64_t q = 0;
  Natural shifted = d;
  shifted.shiftleft(41);
  for (int bit = 41; bit >= 0; --bit) {
    if (!n.lessthan(shifted)) {
      n.subtract(shifted);
      q |= std::uint64_t{1} << bit;
    }
    shifted.shiftright1();
  }
  int e = 40 - s;  // binary exponent of bit 40 of q
  if (q >> 41) {
    q >>= 1;
    ++e;
  }
  // q has 41 bits: the 40 kept and the first discarded one.
  std::uint64_t significand = (q >> 1) + (q & 1u);
  if (significand >> 40) {
    significand >>= 1;
    ++e;
  }
  const int biased = e + Real48::Bias;
  if (biased < 1 || biased > 255) throw "decimal literal outside the range of Real48";
  return Real48::make(false, biased, significand);
}

}  // namespace tx::decimal
