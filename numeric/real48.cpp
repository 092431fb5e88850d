#include "numeric/real48.hpp"

namespace tx {

namespace detail {
void overflow48() { arithmeticfailure(err::Overflow); }
void divisionbyzero48() { arithmeticfailure(err::DivisionByZero); }

// The square root of a negative number. The run-time failure report gives the file and the line
// of the call below, which is where the root's test of its argument has always been; the report
// is part of the programs' output, so the call keeps this line of this file while the root
// itself is inline (numeric/real48.hpp) and takes its steps here only near a rounding cut.
void negativeroot48() { arithmeticfailure(err::InvalidOperation); }

Real48 rootbysteps(Real48 a) {
  // The start: the argument with its unbiased exponent halved (rounded towards minus infinity),
  // within a factor of two of the root.
  const int unbiased = a.exponent() - Real48::Bias;
  const Real48::Unpacked value = a;
  Real48::Unpacked x{value.reg, Real48::Bias + (unbiased >> 1), 0};
  // x <- (a / x + x) / 2. The halving is exact (the sum is at least the root, far above the
  // range's bottom), so it is done on the exponent. The convergence is quadratic: from the start
  // the change falls below 2^-20 of the estimate after at most six steps; the bound only guards
  // against a cycle. The first quotient is a power of two: the start has the argument's
  // significand, and its exponent is the rest of the halved one.
  Real48::Unpacked quotient{Real48::Unpacked::RegisterTop,
                            Real48::Bias + unbiased - (unbiased >> 1), 0};
  for (int step = 0; step < 64; ++step) {
    Real48::Unpacked next = quotient + x;
    --next.biased;
    const Real48::Unpacked change = next - x;
    x = next;
    if (change.iszero() || change.exponent() < next.exponent() - 20) break;
    quotient = value / x;
  }
  return x;
}
}  // namespace detail

}  // namespace tx
