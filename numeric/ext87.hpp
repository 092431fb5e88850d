// The arithmetic of the coprocessor build: IEEE double storage, 80-bit extended evaluation.
//
// Within one expression every intermediate result stays in 80-bit extended (64-bit significand,
// round to nearest even); a result is rounded to double only where it is stored. Two types carry
// that rule, so that a formula written once evaluates the same way as on the coprocessor:
//   Ext     an intermediate result in extended; every operation on Reals yields one;
//   Real87  a stored double; built from an Ext by rounding once, to nearest even.
// `Real87 y = a * b + c;` thus forms a * b and the sum in extended and rounds once at the store,
// and a function that takes or returns Real87 rounds its arguments and its result, as the
// coprocessor build passes and returns doubles. Declare variables as Real, not auto: an auto
// variable would carry an unrounded Ext past its statement, where the coprocessor would have
// stored a double (RealExt is for the deliberate cases: the literals and the constants made of
// them, and the results of ipow and of the number reader).
//
// Invalid operations (207), division by zero (200) and overflow (205) throw ArithmeticFailure
// (numeric/failure.hpp); underflow and inexact results are silent. Division and the square root
// test their operands; sums and products are not tested one by one but at the store that ends
// their expression, where an overflow arrives as infinity (205) and an invalid operation as NaN
// (207). Nothing is lost by that: the extended range (about 1e4932) is so much wider than the
// range of the stored doubles (1e308) that no expression of the system can leave it before its
// store, and a test per operation costs a quarter of the time of the forward series.
#pragma once

#include <cfenv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include "numeric/failure.hpp"

namespace tx {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the coprocessor build needs long double to be the 80-bit extended format");

namespace detail {
// Reports the failure of an operation whose extended result is not finite.
[[noreturn, gnu::cold]] void extfailure(long double result, std::source_location where);
}  // namespace detail

class Ext {
 public:
  constexpr Ext() noexcept = default;
  constexpr explicit Ext(long double v) noexcept : v_(v) {}
  constexpr Ext(int i) noexcept : v_(i) {}  // NOLINT(google-explicit-constructor)
  // A double literal would enter the arithmetic rounded to double, not as the extended value
  // nearest to its decimal: write literals with the _r suffix instead.
  Ext(double) = delete;
  constexpr long double value() const noexcept { return v_; }

  // The result of an operation, checked: a result that is not finite fails.
  static Ext checked(long double r, std::source_location where = std::source_location::current()) {
    if (!std::isfinite(r)) [[unlikely]]
      detail::extfailure(r, where);
    return Ext(r);
  }

 private:
  long double v_ = 0.0L;
};

// The operations are free functions, so that they apply to every operand that widens to Ext.
inline Ext operator+(Ext a, Ext b) noexcept { return Ext(a.value() + b.value()); }
inline Ext operator-(Ext a, Ext b) noexcept { return Ext(a.value() - b.value()); }
inline Ext operator*(Ext a, Ext b) noexcept { return Ext(a.value() * b.value()); }
namespace detail {
// A zero divisor fails before the division: 0 / 0 and NaN / 0 as invalid, the rest by zero.
inline void testdivisor(Ext a, Ext b) {
  if (b.value() == 0.0L) [[unlikely]]
    arithmeticfailure(a.value() == 0.0L || a.value() != a.value() ? err::InvalidOperation
                                                                  : err::DivisionByZero);
}
}  // namespace detail
inline Ext operator/(Ext a, Ext b) {
  detail::testdivisor(a, b);
  return Ext::checked(a.value() / b.value());
}
constexpr Ext operator-(Ext a) noexcept { return Ext(-a.value()); }
inline Ext abs(Ext a) noexcept { return Ext(std::fabs(a.value())); }
inline Ext sqrt(Ext a) {
  if (a.value() < 0.0L) [[unlikely]]
    arithmeticfailure(err::InvalidOperation);
  return Ext(std::sqrt(a.value()));
}
constexpr bool operator==(Ext a, Ext b) noexcept { return a.value() == b.value(); }
constexpr bool operator<(Ext a, Ext b) noexcept { return a.value() < b.value(); }
constexpr bool operator>(Ext a, Ext b) noexcept { return a.value() > b.value(); }
constexpr bool operator<=(Ext a, Ext b) noexcept { return a.value() <= b.value(); }
constexpr bool operator>=(Ext a, Ext b) noexcept { return a.value() >= b.value(); }

class Rounded87;

class Real87 {
 public:
  constexpr Real87() noexcept = default;
  constexpr Real87(int i) noexcept : v_(i) {}  // NOLINT(google-explicit-constructor)
  Real87(double) = delete;                     // see Ext(double)
  // The store: rounds the extended value to double, to nearest even.
  Real87(Ext e, std::source_location where = std::source_location::current())  // NOLINT
      : v_(static_cast<double>(e.value())) {
    if (!std::isfinite(v_)) [[unlikely]]
      detail::extfailure(v_, where);
  }
  // The store of an untested store's value (below): exact, with the test that value never had.
  template <std::same_as<Rounded87> R>
  Real87(R r, std::source_location where = std::source_location::current())  // NOLINT
      : Real87(Ext(r), where) {}
  static constexpr Real87 fromdouble(double d) noexcept {
    Real87 r;
    r.v_ = d;
    return r;
  }
  constexpr double value() const noexcept { return v_; }
  // Widening is exact.
  constexpr operator Ext() const noexcept { return Ext(static_cast<long double>(v_)); }  // NOLINT

  Real87& operator+=(Ext b) { return *this = Ext(*this) + b; }
  Real87& operator-=(Ext b) { return *this = Ext(*this) - b; }
  Real87& operator*=(Ext b) { return *this = Ext(*this) * b; }
  Real87& operator/=(Ext b) { return *this = Ext(*this) / b; }

 private:
  double v_ = 0.0;
};

// A stored double whose store is not tested: Real87's rounding without its finite test, for a
// computation that learns of its failures otherwise (from the coprocessor's exception flags,
// which an overflow or an invalid operation sets and nothing clears).
class Rounded87 {
 public:
  constexpr Rounded87() noexcept = default;
  constexpr Rounded87(int i) noexcept : v_(i) {}                     // NOLINT
  Rounded87(double) = delete;                                        // see Ext(double)
  Rounded87(Ext e) noexcept : v_(static_cast<double>(e.value())) {}  // NOLINT
  static constexpr Rounded87 fromdouble(double d) noexcept {
    Rounded87 r;
    r.v_ = d;
    return r;
  }
  constexpr double value() const noexcept { return v_; }
  constexpr operator Ext() const noexcept { return Ext(static_cast<long double>(v_)); }  // NOLINT

 private:
  double v_ = 0.0;
};

// The magnitude and the negation of a stored double are stored doubles: they are taken as such,
// exactly, without the round trip through the extended unit that their Ext would make at the
// next store.
inline Rounded87 abs(Rounded87 a) noexcept { return Rounded87::fromdouble(std::fabs(a.value())); }
inline Rounded87 operator-(Rounded87 a) noexcept { return Rounded87::fromdouble(-a.value()); }

// A quotient by an untested store is not tested either: an overflow of the division, or an
// invalid one (infinity by infinity), sets the coprocessor's flags as the stores do, and a
// dividend that is not finite came from an operation that set them already. The divisor is
// tested as in every division: a zero divisor fails at once, with its own error.
template <std::same_as<Rounded87> R>
Ext operator/(Ext a, R b) {
  detail::testdivisor(a, b);
  return Ext(a.value() / Ext(b).value());
}

// The coprocessor's own exception flags, in the bits of <cfenv>'s FE_ constants, which are those
// of its status word: read from that word alone, without the SSE unit's flags that
// std::fetestexcept reads as well (the x87 operations set only the coprocessor's), and cleared
// all at once.
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08 &&
              FE_UNDERFLOW == 0x10 && FE_INEXACT == 0x20);
inline int coprocessorflags(int excepts) noexcept {
  std::uint16_t status;
  __asm__ volatile("fnstsw %0" : "=am"(status) : : "memory");
  return status & excepts;
}
inline void clearcoprocessorflags() noexcept { __asm__ volatile("fnclex" : : : "memory"); }

}  // namespace tx
