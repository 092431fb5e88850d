#include "numeric/real48.hpp"

#include <cmath>

namespace tx {
namespace {

__extension__ using U128 = unsigned __int128;

constexpr int GuardBits = 8;
constexpr std::uint64_t RegisterTop = std::uint64_t{1} << 47;  // leading bit of the register
constexpr std::uint64_t RegisterCarry = std::uint64_t{1} << 48;
constexpr std::uint64_t HalfUnit = 0x80;

// Rounds a normalised 48-bit register (bit 47 set) to the 40-bit significand by adding 80h to
// the guard byte, and builds the result.
Real48 roundregister(bool negative, int exponent, std::uint64_t reg) noexcept {
  reg += HalfUnit;
  if (reg & RegisterCarry) {
    reg >>= 1;
    ++exponent;
  }
  return Real48::make(negative, exponent, reg >> GuardBits);
}

}  // namespace

long double Real48::widen() const noexcept {
  if (iszero()) return 0.0L;
  const long double m = std::ldexp(static_cast<long double>(significand()),
                                   exponent() - Bias - FractionBits);
  return signbit() ? -m : m;
}

Real48 operator+(Real48 a, Real48 b) noexcept {
  if (a.iszero()) return b;
  if (b.iszero()) return a;
  if (a.exponent() < b.exponent()) std::swap(a, b);
  const int shift = a.exponent() - b.exponent();
  if (shift >= 40) return a;

  std::uint64_t big = a.significand() << GuardBits;
  std::uint64_t small = (b.significand() << GuardBits) >> shift;
  bool negative = a.signbit();
  int exponent = a.exponent();
  std::uint64_t reg;
  if (a.signbit() == b.signbit()) {
    reg = big + small;
    if (reg & RegisterCarry) {  // the carry leaves the register: its lowest bit is lost
      reg >>= 1;
      ++exponent;
    }
  } else {
    if (small > big) {  // only possible with equal exponents
      std::swap(big, small);
      negative = b.signbit();
    }
    reg = big - small;
    if (reg == 0) return Real48{};
    const int lead = std::countl_zero(reg) - 16;  // zeros above bit 47
    reg <<= lead;
    exponent -= lead;
  }
  return roundregister(negative, exponent, reg);
}

Real48 operator*(Real48 a, Real48 b) noexcept {
  if (a.iszero() || b.iszero()) return Real48{};
  const bool negative = a.signbit() != b.signbit();
  // The exact product of the two 40-bit significands has 79 or 80 bits; the register keeps its
  // top 48 significant bits, and the rounding looks only at the first bit below the 40 kept.
  const U128 product =
      static_cast<U128>(a.significand()) * b.significand();
  int exponent = a.exponent() + b.exponent() - Real48::Bias;
  std::uint64_t reg;
  if (product >> 79) {
    reg = static_cast<std::uint64_t>(product >> 32);
    ++exponent;
  } else {
    reg = static_cast<std::uint64_t>(product >> 31);
  }
  return roundregister(negative, exponent, reg);
}

Real48 operator/(Real48 a, Real48 b) noexcept {
  if (b.iszero()) runerror(err::DivisionByZero);
  if (a.iszero()) return Real48{};
  const bool negative = a.signbit() != b.signbit();
  // The quotient developed to 41 or 42 bits: 40 kept bits and the first discarded one (no
  // sticky bit, so the remainder plays no part in the rounding).
  const std::uint64_t q = static_cast<std::uint64_t>(
      (static_cast<U128>(a.significand()) << 41) / b.significand());
  int exponent = a.exponent() - b.exponent() + Real48::Bias;
  std::uint64_t reg;
  if (q >> 41) {  // quotient of the significands in [1, 2)
    reg = q << 6;
  } else {  // in (1/2, 1)
    reg = q << 7;
    --exponent;
  }
  return roundregister(negative, exponent, reg);
}

Real48 sqrt(Real48 a) noexcept {
  if (a.iszero()) return Real48{};
  if (a.signbit()) runerror(err::InvalidOperation);
  const int unbiased = a.exponent() - Real48::Bias;
  const Real48 two{2};
  Real48 x = Real48::make(false, Real48::Bias + (unbiased >> 1), a.significand());
  // Quadratic convergence: from a start within a factor of two the change falls below 2^-20
  // after five or six steps; the bound only guards against a cycle.
  for (int step = 0; step < 64; ++step) {
    const Real48 next = (a / x + x) / two;
    const Real48 change = abs(next - x);
    x = next;
    if (change.iszero() || change.exponent() < next.exponent() - 20) break;
  }
  return x;
}

}  // namespace tx
