// Real48: the 6-byte software real of the standard build.
//
// Storage, in this order: byte 0 the exponent e biased by 129 (e = 0 is zero whatever the other
// bytes hold); bytes 1 to 4 bits 0 to 31 of the 39-bit fraction f, least significant first;
// byte 5 bits 32 to 38 of f in its low seven bits and the sign in its top bit.
// Value: (-1)^s * (1 + f / 2^39) * 2^(e - 129). 40 significant bits, no infinities, no NaNs, no
// denormals; range 2^-128 to (2 - 2^-39) * 2^126.
//
// Arithmetic works in a 48-bit register: the 40 significand bits and an 8-bit guard byte. The
// smaller operand of a sum is aligned to the larger exponent in that register and the bits
// shifted out below the guard byte are lost. Every result is rounded to 40 bits by adding 80h to
// the guard byte: halfway cases go away from zero and there is no sticky bit. Operands whose
// exponents differ by 40 or more leave the larger one unchanged. A result below the range is
// zero; one above it ends the program with error 205; a division by zero with error 200; the
// square root of a negative number with error 207.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>

#include "console/failure.hpp"

namespace tx {

class Real48 {
 public:
  using Bytes = std::array<std::uint8_t, 6>;

  static constexpr int Bias = 129;
  static constexpr int FractionBits = 39;
  static constexpr std::uint64_t Hidden = std::uint64_t{1} << FractionBits;
  static constexpr std::uint64_t FractionMask = Hidden - 1;

  constexpr Real48() noexcept = default;

  // Exact conversion from a 16- or 32-bit integer.
  constexpr Real48(std::int32_t i) noexcept {  // NOLINT(google-explicit-constructor)
    if (i == 0) return;
    const bool negative = i < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(i))
                 : static_cast<std::uint64_t>(i);
    const int width = static_cast<int>(std::bit_width(magnitude));
    *this = make(negative, Bias + width - 1, magnitude << (FractionBits + 1 - width));
  }

  // A double would reach the integer constructor truncated; literals take the _r suffix.
  Real48(double) = delete;
  Real48(long double) = delete;

  static constexpr Real48 frombytes(const Bytes& bytes) noexcept {
    Real48 r;
    r.b_ = bytes;
    return r;
  }
  constexpr const Bytes& bytes() const noexcept { return b_; }

  constexpr int exponent() const noexcept { return b_[0]; }  // biased; 0 for zero
  constexpr bool signbit() const noexcept { return (b_[5] & 0x80u) != 0; }
  constexpr bool iszero() const noexcept { return b_[0] == 0; }
  // The 40-bit significand with its leading 1 (undefined for zero).
  constexpr std::uint64_t significand() const noexcept { return Hidden | fraction(); }

  // Builds a value from a sign, a biased exponent and a 40-bit significand whose bit 39 is set.
  // Exponents below 1 give zero; above 255 end the program with error 205.
  static constexpr Real48 make(bool negative, int exponent, std::uint64_t significand,
                               std::source_location where = std::source_location::current()) {
    if (exponent < 1) return Real48{};
    if (exponent > 255) runerror(err::Overflow, where);
    Real48 r;
    r.b_[0] = static_cast<std::uint8_t>(exponent);
    const std::uint64_t f = significand & FractionMask;
    for (int k = 0; k < 5; ++k) r.b_[1 + k] = static_cast<std::uint8_t>(f >> (8 * k));
    if (negative) r.b_[5] |= 0x80u;
    return r;
  }

  // Widening to 80-bit extended: exact; zero gives +0.0.
  long double widen() const noexcept;

  // Narrowing from 80-bit extended: rounded to 40 bits by the first discarded bit alone, values
  // below 2^-128 give zero, a value that needs an exponent above 255 ends with error 205.
  static constexpr Real48 narrow(long double v,
                                 std::source_location where = std::source_location::current());

  friend Real48 operator+(Real48 a, Real48 b) noexcept;
  friend Real48 operator-(Real48 a, Real48 b) noexcept { return a + -b; }
  friend Real48 operator*(Real48 a, Real48 b) noexcept;
  friend Real48 operator/(Real48 a, Real48 b) noexcept;
  Real48& operator+=(Real48 b) noexcept { return *this = *this + b; }
  Real48& operator-=(Real48 b) noexcept { return *this = *this - b; }
  Real48& operator*=(Real48 b) noexcept { return *this = *this * b; }
  Real48& operator/=(Real48 b) noexcept { return *this = *this / b; }

  // Change of sign and absolute value flip or clear the sign bit and nothing else.
  friend constexpr Real48 operator-(Real48 a) noexcept {
    a.b_[5] ^= 0x80u;
    return a;
  }
  friend constexpr Real48 abs(Real48 a) noexcept {
    a.b_[5] &= 0x7Fu;
    return a;
  }

  // Exact comparison; every zero equals every other zero.
  friend constexpr bool operator==(Real48 a, Real48 b) noexcept { return a.key() == b.key(); }
  friend constexpr std::strong_ordering operator<=>(Real48 a, Real48 b) noexcept {
    return a.key() <=> b.key();
  }

  // Square root by Newton iteration x <- (a / x + x) / 2 from the argument with its exponent
  // halved, until one step changes the estimate by less than 2^-20 of its size.
  friend Real48 sqrt(Real48 a) noexcept;

 private:
  constexpr std::uint64_t fraction() const noexcept {
    std::uint64_t f = b_[5] & 0x7Fu;
    for (int k = 4; k >= 1; --k) f = (f << 8) | b_[k];
    return f;
  }
  // A signed integer that orders like the value: zero is 0, the magnitude grows with the
  // exponent and then with the fraction.
  constexpr std::int64_t key() const noexcept {
    if (iszero()) return 0;
    const auto magnitude = static_cast<std::int64_t>((std::uint64_t{b_[0]} << FractionBits) |
                                                     fraction());
    return signbit() ? -magnitude : magnitude;
  }

  Bytes b_{};
};

static_assert(sizeof(Real48) == 6, "Real48 is stored in six bytes");

constexpr Real48 Real48::narrow(long double v, std::source_location where) {
  if (v == 0.0L) return Real48{};
  const bool negative = v < 0.0L;
  long double m = negative ? -v : v;
  if (!(m <= __LDBL_MAX__)) runerror(m != m ? err::InvalidOperation : err::Overflow, where);
  constexpr long double Smallest = 0x1p-128L;
  if (m < Smallest) return Real48{};
  // Scale into [1, 2) by powers of two, which is exact, keeping count of the binary exponent.
  int e = 0;
  while (m >= 0x1p64L) { m *= 0x1p-64L; e += 64; }
  while (m >= 2.0L) { m *= 0.5L; ++e; }
  while (m < 0x1p-64L) { m *= 0x1p64L; e -= 64; }
  while (m < 1.0L) { m *= 2.0L; --e; }
  // The 64-bit significand; the first discarded bit decides the rounding.
  const auto bits = static_cast<std::uint64_t>(m * 0x1p63L);
  std::uint64_t sig = (bits >> 24) + ((bits >> 23) & 1u);
  if (sig >> (FractionBits + 1)) {
    sig >>= 1;
    ++e;
  }
  return make(negative, e + Bias, sig, where);
}

}  // namespace tx
