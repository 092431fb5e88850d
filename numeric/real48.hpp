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
// zero; one above it fails with error 205; a division by zero with error 200; the square root of
// a negative number with error 207 (numeric/failure.hpp).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "numeric/failure.hpp"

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
    std::uint64_t w = 0;
    for (int k = 5; k >= 0; --k) w = (w << 8) | bytes[static_cast<std::size_t>(k)];
    return fromword(w);
  }
  constexpr Bytes bytes() const noexcept {
    Bytes b{};
    const std::uint64_t w = word();
    for (std::size_t k = 0; k < 6; ++k) b[k] = static_cast<std::uint8_t>(w >> (8 * k));
    return b;
  }

  constexpr int exponent() const noexcept { return static_cast<int>(w_ & 0xFFu); }  // biased
  constexpr bool signbit() const noexcept { return (w_ & SignBit) != 0; }
  constexpr bool iszero() const noexcept { return (w_ & 0xFFu) == 0; }
  // The 40-bit significand with its leading 1 (undefined for zero).
  constexpr std::uint64_t significand() const noexcept { return Hidden | fraction(); }

  // Builds a value from a sign, a biased exponent and a 40-bit significand whose bit 39 is set.
  // Exponents below 1 give zero; above 255 fail with error 205.
  static constexpr Real48 make(bool negative, int exponent, std::uint64_t significand,
                               std::source_location where = std::source_location::current()) {
    if (exponent < 1) return Real48{};
    if (exponent > 255) [[unlikely]]
      arithmeticfailure(err::Overflow, where);
    return fromword(static_cast<std::uint64_t>(exponent) | ((significand & FractionMask) << 8) |
                    (negative ? SignBit : 0));
  }

  // The six bytes as one integer, byte 0 lowest: the exponent in bits 0 to 7, the fraction in
  // bits 8 to 46, the sign in bit 47 (fromword ignores the bits above). The arithmetic works on
  // this form.
  static constexpr std::uint64_t SignBit = std::uint64_t{1} << 47;
  static constexpr std::uint64_t FractionField = FractionMask << 8;
  constexpr std::uint64_t word() const noexcept { return w_; }
  static constexpr Real48 fromword(std::uint64_t w) noexcept {
    Real48 r;
    r.w_ = w & WordMask;
    return r;
  }

  // Widening to 80-bit extended: exact; zero gives +0.0.
  constexpr long double widen() const noexcept;

  // Narrowing from 80-bit extended: rounded to 40 bits by the first discarded bit alone, values
  // below 2^-128 give zero, a value that needs an exponent above 255 fails with error 205 (and
  // an infinity or a NaN with 205 or 207).
  static constexpr Real48 narrow(long double v,
                                 std::source_location where = std::source_location::current());

  // The value taken apart, as the operations work on it: each operation rounds its result as
  // before, and only a store into a Real48 packs it. A chain of operations such as a * b + c * d
  // unpacks each operand once and packs once.
  class Unpacked;

  // The operations throw ArithmeticFailure: 205 for an overflow, 200 for a division by zero.
  // Their operands are Real48 or results of operations; their results are Unpacked.
  friend Unpacked operator+(Unpacked a, Unpacked b);
  friend Unpacked operator-(Unpacked a, Unpacked b);
  friend Unpacked operator*(Unpacked a, Unpacked b);
  friend Unpacked operator/(Unpacked a, Unpacked b);
  Real48& operator+=(Real48 b);
  Real48& operator-=(Real48 b);
  Real48& operator*=(Real48 b);
  Real48& operator/=(Real48 b);

  // Change of sign and absolute value flip or clear the sign bit and nothing else.
  friend constexpr Real48 operator-(Real48 a) noexcept { return fromword(a.word() ^ SignBit); }
  friend constexpr Real48 abs(Real48 a) noexcept { return fromword(a.word() & ~SignBit); }
  friend constexpr Unpacked operator-(const Unpacked& a) noexcept;
  friend constexpr Unpacked abs(const Unpacked& a) noexcept;

  // Exact comparison; every zero equals every other zero.
  friend constexpr bool operator==(Real48 a, Real48 b) noexcept { return a.key() == b.key(); }
  friend constexpr std::strong_ordering operator<=>(Real48 a, Real48 b) noexcept {
    return a.key() <=> b.key();
  }

  // Square root by Newton iteration x <- (a / x + x) / 2 from the argument with its exponent
  // halved, until one step changes the estimate by less than 2^-20 of its size.
  friend Real48 sqrt(Real48 a);

 private:
  constexpr std::uint64_t fraction() const noexcept { return (word() >> 8) & FractionMask; }
  // A signed integer that orders like the value: zero is 0, the magnitude grows with the
  // exponent and then with the fraction.
  constexpr std::int64_t key() const noexcept {
    const std::uint64_t w = word();
    if ((w & 0xFFu) == 0) return 0;
    const auto magnitude =
        static_cast<std::int64_t>(((w & 0xFFu) << FractionBits) | ((w >> 8) & FractionMask));
    return (w & SignBit) != 0 ? -magnitude : magnitude;
  }

  static constexpr std::uint64_t WordMask = (std::uint64_t{1} << 48) - 1;

  // The six bytes in one machine word, the two bytes above them always zero. A value written in
  // two pieces and read back whole would stall the processor at every operation; one word is
  // written and read in one piece. The six bytes of the data's own layout are bytes().
  std::uint64_t w_ = 0;
};

static_assert(sizeof(Real48) == 8, "Real48 is kept in one machine word");

// The register form: the 40 significand bits with the leading 1 at bit 47 over a clear guard
// byte, the biased exponent (0 for zero, whose other parts are then 0 too unless it was unpacked
// from a stored zero) and the sign bit in its place in the word. Unpacking a Real48 and packing
// it again gives back its six bytes unchanged.
class Real48::Unpacked {
 public:
  static constexpr std::uint64_t RegisterTop = std::uint64_t{1} << 47;

  constexpr Unpacked() noexcept = default;
  constexpr Unpacked(Real48 v) noexcept  // NOLINT(google-explicit-constructor)
      : reg((v.word() & FractionField) | RegisterTop),
        biased(static_cast<int>(v.word() & 0xFFu)),
        sign(v.word() & SignBit) {}
  constexpr Unpacked(std::int32_t i) noexcept  // NOLINT(google-explicit-constructor)
      : Unpacked(Real48(i)) {}
  Unpacked(double) = delete;
  Unpacked(long double) = delete;
  constexpr Unpacked(std::uint64_t r, int e, std::uint64_t s) noexcept
      : reg(r), biased(e), sign(s) {}

  // The store.
  constexpr operator Real48() const noexcept {  // NOLINT(google-explicit-constructor)
    return fromword(sign | (reg & FractionField) | static_cast<std::uint64_t>(biased));
  }

  // What a stored value tells, of a result.
  constexpr Bytes bytes() const noexcept { return Real48(*this).bytes(); }
  constexpr std::uint64_t word() const noexcept { return Real48(*this).word(); }
  constexpr int exponent() const noexcept { return biased; }
  constexpr bool signbit() const noexcept { return sign != 0; }
  constexpr bool iszero() const noexcept { return biased == 0; }
  constexpr long double widen() const noexcept { return Real48(*this).widen(); }

  std::uint64_t reg = 0;
  int biased = 0;
  std::uint64_t sign = 0;
};

constexpr Real48::Unpacked operator-(const Real48::Unpacked& a) noexcept {
  return {a.reg, a.biased, a.sign ^ Real48::SignBit};
}
constexpr Real48::Unpacked abs(const Real48::Unpacked& a) noexcept { return {a.reg, a.biased, 0}; }

namespace detail {

// The failures of the operations, out of line and out of the way of the common path.
[[noreturn, gnu::cold]] void overflow48();
[[noreturn, gnu::cold]] void divisionbyzero48();
[[noreturn, gnu::cold]] void negativeroot48();

// The square root's iteration step by step, for a positive argument.
Real48 rootbysteps(Real48 a);

__extension__ using U128 = unsigned __int128;

// The working register: the 40 significand bits in bits 8 to 47 and the guard byte below them.
inline constexpr int GuardBits = 8;
inline constexpr std::uint64_t RegisterTop = Real48::Unpacked::RegisterTop;
inline constexpr std::uint64_t HalfUnit = 0x80;

using Unpacked = Real48::Unpacked;

// Rounds a normalised register (bit 47 set) to 40 bits by adding 80h to the guard byte: the
// result with the sign bit `sign` (0 or SignBit). An exponent below 1 gives zero, one above 255
// error 205.
[[gnu::always_inline]] inline Unpacked roundregister(std::uint64_t sign, int exponent,
                                                     std::uint64_t reg) {
  reg += HalfUnit;
  // A carry out of the register (all 40 bits ones and the first discarded one set) leaves 2^48
  // plus less than a unit of the guard byte: the fraction bits are zero, the exponent grows. It
  // is rare, so it is tested apart and the common result only loses its guard byte.
  if ((reg >> 48) != 0) [[unlikely]] {
    reg = RegisterTop;
    ++exponent;
  }
  if (static_cast<unsigned>(exponent - 1) > 254u) [[unlikely]] {
    if (exponent < 1) return Unpacked{};
    overflow48();
  }
  return {reg & ~(HalfUnit * 2 - 1), exponent, sign};
}

// floor(sa * 2^41 / sb) for two 40-bit significands: the quotient developed to 41 or 42 bits.
// The double quotient is within 2^-11 of the exact one at this scale, so its floor is off by
// at most one; the exact product decides.
inline std::uint64_t quotientbits(std::uint64_t sa, std::uint64_t sb) noexcept {
  const U128 dividend = static_cast<U128>(sa) << 41;
  auto q = static_cast<std::uint64_t>(static_cast<double>(sa) / static_cast<double>(sb) * 0x1p41);
  const U128 product = static_cast<U128>(q) * sb;
  if (product > dividend) {
    --q;
  } else if (dividend - product >= sb) {
    ++q;
  }
  return q;
}

[[gnu::always_inline]] inline Unpacked add48(const Unpacked& a, const Unpacked& b) {
  if (a.biased == 0) return b.biased == 0 ? Unpacked{} : b;
  if (b.biased == 0) return a;
  // The larger exponent first; with equal exponents a stays first.
  const bool swapped = a.biased < b.biased;
  const int exponent = swapped ? b.biased : a.biased;
  const int shift = swapped ? b.biased - a.biased : a.biased - b.biased;

  // Alignment: the bits of the smaller operand shifted out below the guard byte are lost, and an
  // operand 40 or more places below leaves the larger one unchanged.
  const std::uint64_t big = swapped ? b.reg : a.reg;
  const std::uint64_t lower = swapped ? a.reg : b.reg;
  const std::uint64_t small = shift < 40 ? lower >> shift : 0;
  std::uint64_t sign = swapped ? b.sign : a.sign;
  if (a.sign == b.sign) {
    // A carry out of the register loses its lowest bit.
    const std::uint64_t reg = big + small;
    const int carry = static_cast<int>(reg >> 48);
    return roundregister(sign, exponent + carry, reg >> carry);
  }
  // The difference is negative only with equal exponents.
  std::uint64_t reg = big - small;
  const std::uint64_t negative = std::uint64_t{0} - (reg >> 63);
  reg = (reg ^ negative) - negative;
  sign ^= negative & Real48::SignBit;
  if (reg == 0) return Unpacked{};
  const int lead = std::countl_zero(reg) - 16;  // zeros above bit 47
  return roundregister(sign, exponent - lead, reg << lead);
}

[[gnu::always_inline]] inline Unpacked mul48(const Unpacked& a, const Unpacked& b) {
  if (a.biased == 0 || b.biased == 0) return Unpacked{};
  // The exact product of the two 40-bit significands has 79 or 80 bits; the register keeps its
  // top 48, and the rounding looks only at the first bit below the 40 kept. With the operands
  // placed at bits 24 and 9 the high word of the product is the product's floor over 2^31.
  const auto high =
      static_cast<std::uint64_t>((static_cast<U128>(a.reg << 16) * (b.reg << 1)) >> 64);
  const int top = static_cast<int>(high >> 48);
  return roundregister(a.sign ^ b.sign, a.biased + b.biased - Real48::Bias + top, high >> top);
}

[[gnu::always_inline]] inline Unpacked div48(const Unpacked& a, const Unpacked& b) {
  if (b.biased == 0) [[unlikely]]
    divisionbyzero48();
  if (a.biased == 0) return Unpacked{};
  const std::uint64_t sign = a.sign ^ b.sign;
  const int exponent = a.biased - b.biased + Real48::Bias;
  // The quotient of the two significands, each as a double in [1, 2): the correctly rounded
  // quotient in (1/2, 2) is within half a unit of its 53rd bit of the exact one. Its bits below
  // the 41 that reach the rounding (the 40 kept and the first discarded one; no sticky bit) are
  // not all zero unless the exact quotient may lie just below the cut, so then its top bits are
  // the exact quotient's; otherwise the exact product decides.
  constexpr std::uint64_t One = std::uint64_t{0x3FF} << 52;  // the leading 1 lands on its bit 52
  const double quotient =
      std::bit_cast<double>((a.reg << 5) | One) / std::bit_cast<double>((b.reg << 5) | One);
  const auto bits = std::bit_cast<std::uint64_t>(quotient);
  if ((bits & 0xFFF) != 0) [[likely]] {
    const auto atleastone = static_cast<int>((bits >> 52) & 1);
    constexpr std::uint64_t Mantissa = (std::uint64_t{1} << 52) - 1;
    // The register: the quotient's leading bit at 47, the first discarded one at 7 (the bits
    // below it play no part in the rounding).
    return roundregister(sign, exponent - 1 + atleastone,
                         ((bits & Mantissa) | (std::uint64_t{1} << 52)) >> 5);
  }
  const std::uint64_t q = quotientbits(a.reg >> GuardBits, b.reg >> GuardBits);
  if (q >> 41) return roundregister(sign, exponent, q << 6);  // quotient in [1, 2)
  return roundregister(sign, exponent - 1, q << 7);           // in (1/2, 1)
}

}  // namespace detail

[[gnu::always_inline]] inline Real48::Unpacked operator+(Real48::Unpacked a, Real48::Unpacked b) {
  return detail::add48(a, b);
}
[[gnu::always_inline]] inline Real48::Unpacked operator-(Real48::Unpacked a, Real48::Unpacked b) {
  return detail::add48(a, -b);
}
[[gnu::always_inline]] inline Real48::Unpacked operator*(Real48::Unpacked a, Real48::Unpacked b) {
  return detail::mul48(a, b);
}
[[gnu::always_inline]] inline Real48::Unpacked operator/(Real48::Unpacked a, Real48::Unpacked b) {
  return detail::div48(a, b);
}

// The square root: the iteration's result, found without its steps from the double root of the
// argument wherever that decides it. Let r be the exact root, u the unit of the 40th place of
// r's binade and r = (j + f) u with j an integer and 0 <= f < 1. The last step starts from an
// estimate x = r + e of the grid of u with |e| < 2^-20 r (the steps stop there) and gives
// (x + a / x) / 2 with a / x = r - e + e^2 / x rounded to the grid, the sum (41 bits, exact)
// rounded to 40 bits with its halfway case up and the halving exact: e cancels but in
// h = e^2 / (x u) < 1/2, and the result is (j + floor(f + 3/4 + h/2)) u.
// The estimates of Newton's iteration for a root from x0 have (x_i - r) / (x_i + r) = t^(2^i),
// t = (x0 - r) / (x0 + r): the step from x_i changes it by 2 r t_i / (1 - t_i^2) and that step's
// h is 4 (r/u) t_i^2 / (1 - t_i^2). The rounded estimates stay within a few units of these
// (each step rounds by less than one and takes half of the error before it), which moves h by
// less than 2^-16. So where neither the stop nor f + 3/4 + h/2 lies within 2^-10 of a cut, and
// the root is not at its binade's ends, the double root decides; elsewhere the steps are taken.
[[gnu::always_inline]] inline Real48 sqrt(Real48 a) {
  const std::uint64_t w = a.word();
  if ((w & 0xFFu) == 0) return Real48{};
  if ((w & Real48::SignBit) != 0) [[unlikely]]
    detail::negativeroot48();
  const int unbiased = static_cast<int>(w & 0xFFu) - Real48::Bias;
  const auto odd = static_cast<std::uint64_t>(unbiased & 1);
  // The significand, doubled for an odd exponent, in [1, 4) (exact), and its root s in [1, 2):
  // r = s 2^(floor(unbiased / 2)), r / u = s 2^39.
  const double m =
      std::bit_cast<double>(((w & Real48::FractionField) << 5) | ((0x3FFu + odd) << 52));
  // The start has the argument's significand: x0 / r is s / g with g = 1, or 2 for an odd
  // exponent, so t = (s - g) / (s + g) = (s - g)^2 / |m - g^2|, whose divisor is there before the
  // root is (zero only for m = 1, which the ends below leave to the steps).
  const double g = std::bit_cast<double>((0x3FFu + odd) << 52);
  const double gg = std::bit_cast<double>((0x3FFu + 2 * odd) << 52);
  const double inverse = 1.0 / std::max(std::fabs(m - gg), 0x1p-60);
  const double s = std::sqrt(m);
  const double t0 = (s - g) * (s - g) * inverse;  // at most 0.1716
  const double t1 = t0 * t0, t2 = t1 * t1, t3 = t2 * t2, t4 = t3 * t3;
  // The change of the step from each estimate, 2 (r/u) t_i units: the steps stop after the first
  // below 2^19, whose t_i is the first t_i below 2^19 / k, and that step's h/2 is k t_i^2: the
  // change of the next step, the largest below 2^38 / k from t_1 on (the later ones are too small
  // to count).
  const double k = 0x1p40 * s;
  const double c0 = k * t0, c1 = k * t1, c2 = k * t2, c3 = k * t3, c4 = k * t4;
  constexpr double Stop = 0x1p19;
  const bool nearstop = (std::fabs(c0 - Stop) < 0x1p9) | (std::fabs(c1 - Stop) < 0x1p9) |
                        (std::fabs(c2 - Stop) < 0x1p9) | (std::fabs(c3 - Stop) < 0x1p9);
  constexpr double Last = Stop * Stop;
  const double halfh = (k * c1 < Last ? c1 : 0.0) + (k * c2 < Last ? c2 : 0.0) +
                       (k * c3 < Last ? c3 : 0.0) + (k * c4 < Last ? c4 : 0.0);
  const auto bits = std::bit_cast<std::uint64_t>(s);
  constexpr std::uint64_t Mantissa = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t j = ((bits & Mantissa) | (std::uint64_t{1} << 52)) >> 13;
  const double f = static_cast<double>(bits & 0x1FFFu) * 0x1p-13;
  const double y = f + 0.75 + halfh;  // below 2: f < 1, and h/2 < (2^19)^2 / k <= 1/4
  constexpr std::uint64_t Low = (std::uint64_t{1} << 39) + (std::uint64_t{1} << 21);
  constexpr std::uint64_t High = (std::uint64_t{1} << 40) - (std::uint64_t{1} << 21);
  constexpr double Margin = 0x1p-10;
  const bool nearcut = nearstop | (std::fabs(y - 1.0) < Margin) | (j - Low >= High - Low);
  if (nearcut) [[unlikely]]
    return detail::rootbysteps(a);
  const std::uint64_t significand = j + static_cast<std::uint64_t>(y >= 1.0);
  return Real48::fromword(static_cast<std::uint64_t>(Real48::Bias + (unbiased >> 1)) |
                          ((significand & Real48::FractionMask) << 8));
}

inline Real48& Real48::operator+=(Real48 b) { return *this = *this + b; }
inline Real48& Real48::operator-=(Real48 b) { return *this = *this - b; }
inline Real48& Real48::operator*=(Real48 b) { return *this = *this * b; }
inline Real48& Real48::operator/=(Real48 b) { return *this = *this / b; }

// The 80-bit extended format: a 64-bit significand with its leading bit explicit, then 15 bits of
// exponent biased by 16383 and the sign.
inline constexpr int ExtendedBias = 16383;

constexpr long double Real48::widen() const noexcept {
  if (iszero()) return 0.0L;
  if (!std::is_constant_evaluated()) {
    const std::uint64_t w = word();
    const std::uint64_t mantissa = (Hidden | ((w >> 8) & FractionMask)) << 24;
    const auto top = static_cast<std::uint16_t>((w & 0xFFu) - Bias + ExtendedBias +
                                                ((w & SignBit) != 0 ? 0x8000u : 0u));
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &mantissa, 8);
    std::memcpy(raw + 8, &top, 2);
    long double v;
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
  // significand * 2^(exponent - Bias - 39), scaled by exact powers of two.
  long double m = static_cast<long double>(significand());
  int e = exponent() - Bias - FractionBits;
  for (; e >= 32; e -= 32) m *= 0x1p32L;
  for (; e <= -32; e += 32) m *= 0x1p-32L;
  m *= e >= 0 ? static_cast<long double>(std::uint64_t{1} << e)
              : 1.0L / static_cast<long double>(std::uint64_t{1} << -e);
  return signbit() ? -m : m;
}

constexpr Real48 Real48::narrow(long double v, std::source_location where) {
  if (!std::is_constant_evaluated()) {
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &v, sizeof v);
    std::uint64_t mantissa;
    std::uint16_t top;
    std::memcpy(&mantissa, raw, 8);
    std::memcpy(&top, raw + 8, 2);
    const bool negative = (top & 0x8000u) != 0;
    const int biased = top & 0x7FFF;
    if (biased == 0x7FFF) [[unlikely]]  // infinity or not a number
      arithmeticfailure((mantissa << 1) != 0 ? err::InvalidOperation : err::Overflow, where);
    int e = biased - ExtendedBias;
    // Zero, denormals and everything below 2^-128 (the leading bit is explicit, so an
    // unnormal significand is taken as it stands).
    if (e < 1 - Bias || (mantissa >> 63) == 0) return Real48{};
    std::uint64_t sig = (mantissa >> 24) + ((mantissa >> 23) & 1u);
    if (sig >> (FractionBits + 1)) {
      sig >>= 1;
      ++e;
    }
    return make(negative, e + Bias, sig, where);
  }
  if (v == 0.0L) return Real48{};
  const bool negative = v < 0.0L;
  long double m = negative ? -v : v;
  if (!(m <= __LDBL_MAX__))
    arithmeticfailure(m != m ? err::InvalidOperation : err::Overflow, where);
  constexpr long double Smallest = 0x1p-128L;
  if (m < Smallest) return Real48{};
  // Scale into [1, 2) by powers of two, which is exact, keeping count of the binary exponent.
  int e = 0;
  while (m >= 0x1p64L) {
    m *= 0x1p-64L;
    e += 64;
  }
  while (m >= 2.0L) {
    m *= 0.5L;
    ++e;
  }
  while (m < 0x1p-64L) {
    m *= 0x1p64L;
    e -= 64;
  }
  while (m < 1.0L) {
    m *= 2.0L;
    --e;
  }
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
