// Real48 against its rounding rules: the layout, worked cases, the failure ends, and an exact
// reference on many random operands. The reference below decodes the six bytes itself and works
// on exact 128-bit integers; it shares no code with the type under test.
#include "numeric/real48.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "tests/support/process.hpp"

namespace tx {
namespace {

__extension__ using U128 = unsigned __int128;
using Bytes = Real48::Bytes;

// ---- The exact reference -------------------------------------------------------------------

// (-1)^negative * mantissa * 2^exponent, exactly.
struct Exact {
  bool negative = false;
  U128 mantissa = 0;
  int exponent = 0;
};

Exact decode(const Bytes& b) {
  if (b[0] == 0) return {};
  U128 f = b[5] & 0x7Fu;
  for (int k = 4; k >= 1; --k) f = (f << 8) | b[static_cast<std::size_t>(k)];
  return {(b[5] & 0x80u) != 0, (U128{1} << 39) | f, b[0] - 129 - 39};
}

int width(U128 v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// The rule every operation ends with: keep 40 significant bits and round up the magnitude when
// the first bit below them is set. nullopt stands for an exponent above 255 (error 205); below 1
// the result is zero.
std::optional<Bytes> roundfirst(Exact v) {
  if (v.mantissa == 0) return Bytes{};
  const int n = width(v.mantissa);
  U128 m = v.mantissa;
  int e = v.exponent;
  if (n > 40) {
    const U128 top41 = m >> (n - 41);
    m = (top41 >> 1) + (top41 & 1);
    e += n - 40;
    if (width(m) > 40) {
      m >>= 1;
      ++e;
    }
  } else {
    m <<= (40 - n);
    e -= 40 - n;
  }
  const int biased = e + 39 + 129;
  if (biased < 1) return Bytes{};
  if (biased > 255) return std::nullopt;
  const auto f = static_cast<std::uint64_t>(m - (U128{1} << 39));
  Bytes b{};
  b[0] = static_cast<std::uint8_t>(biased);
  for (std::size_t k = 0; k < 4; ++k) b[1 + k] = static_cast<std::uint8_t>(f >> (8 * k));
  b[5] = static_cast<std::uint8_t>(((f >> 32) & 0x7Fu) | (v.negative ? 0x80u : 0u));
  return b;
}

std::optional<Bytes> refadd(const Bytes& a, const Bytes& b) {
  const Exact x = decode(a), y = decode(b);
  if (x.mantissa == 0) return y.mantissa == 0 ? Bytes{} : b;
  if (y.mantissa == 0) return a;
  const bool aislarger = a[0] >= b[0];
  const Exact& large = aislarger ? x : y;
  const Exact& small = aislarger ? y : x;
  const int d = large.exponent - small.exponent;
  if (d >= 40) return aislarger ? a : b;
  // The smaller operand cut to the grid of the register: 8 bits below the larger's last place.
  const int grid = large.exponent - 8;
  const U128 cut = d <= 8 ? small.mantissa << (8 - d) : small.mantissa >> (d - 8);
  const U128 big = large.mantissa << 8;
  if (large.negative == small.negative) return roundfirst({large.negative, big + cut, grid});
  if (big >= cut) return roundfirst({large.negative, big - cut, grid});
  return roundfirst({small.negative, cut - big, grid});
}

Bytes negated(Bytes b) {
  b[5] ^= 0x80u;
  return b;
}

std::optional<Bytes> refmul(const Bytes& a, const Bytes& b) {
  const Exact x = decode(a), y = decode(b);
  if (x.mantissa == 0 || y.mantissa == 0) return Bytes{};
  return roundfirst({x.negative != y.negative, x.mantissa * y.mantissa, x.exponent + y.exponent});
}

// The quotient's floor to 70 fraction bits carries its first 41 significant bits exactly.
std::optional<Bytes> refdiv(const Bytes& a, const Bytes& b) {
  const Exact x = decode(a), y = decode(b);
  if (x.mantissa == 0) return Bytes{};
  return roundfirst(
      {x.negative != y.negative, (x.mantissa << 70) / y.mantissa, x.exponent - y.exponent - 70});
}

long double exactvalue(const Bytes& b) {
  const Exact x = decode(b);
  const long double m =
      std::ldexp(static_cast<long double>(static_cast<std::uint64_t>(x.mantissa)), x.exponent);
  return x.negative ? -m : m;
}

std::string hex(const Bytes& b) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", b[0], b[1], b[2], b[3], b[4],
                b[5]);
  return text;
}

// ---- Random operands -----------------------------------------------------------------------

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A fraction that is random, or one of the patterns that make carries and halfway cases:
  // all ones, all zeros, a single bit, random high bits over zeros or ones.
  std::uint64_t fraction() {
    const std::uint64_t r = rng_() & 0x7FFFFFFFFFu;
    switch (uniform(0, 7)) {
      case 0:
        return 0x7FFFFFFFFFu;
      case 1:
        return 0;
      case 2:
        return std::uint64_t{1} << uniform(0, 38);
      case 3:
        return r & ~((std::uint64_t{1} << uniform(0, 38)) - 1);
      case 4:
        return r | ((std::uint64_t{1} << uniform(0, 38)) - 1);
      default:
        return r;
    }
  }

  Bytes make(int exponent, std::uint64_t f, bool negative) {
    Bytes b{};
    b[0] = static_cast<std::uint8_t>(exponent);
    for (std::size_t k = 0; k < 4; ++k) b[1 + k] = static_cast<std::uint8_t>(f >> (8 * k));
    b[5] = static_cast<std::uint8_t>(((f >> 32) & 0x7Fu) | (negative ? 0x80u : 0u));
    return b;
  }
  Bytes any(int lo = 1, int hi = 255) { return make(uniform(lo, hi), fraction(), sign()); }
  bool sign() { return (rng_() & 1) != 0; }

  // A second operand for a sum: an exponent difference of 0, 1 to 39, 40 or more, or a value
  // close to the first with the other sign (cancellation), now and then a zero.
  Bytes partner(const Bytes& a) {
    const int choice = uniform(0, 19);
    if (choice == 0) return Bytes{};
    if (choice <= 4) {  // cancellation: same exponent, the low bits changed, opposite sign
      const Exact x = decode(a);
      std::uint64_t f = static_cast<std::uint64_t>(x.mantissa) & 0x7FFFFFFFFFu;
      f ^= rng_() & ((std::uint64_t{1} << uniform(0, 39)) - 1);
      return make(a[0], f, !x.negative);
    }
    int d;
    if (choice <= 7) {
      d = 0;
    } else if (choice <= 17) {
      d = uniform(1, 39);
    } else {
      d = uniform(40, 60);
    }
    const int e = a[0] - (sign() ? d : -d);
    if (e < 1 || e > 255) return make(a[0], fraction(), sign());
    return make(e, fraction(), sign());
  }

 private:
  std::mt19937_64 rng_;
};

constexpr int Cases = 60000;

// ---- The tests -----------------------------------------------------------------------------

TEST(Real48Layout, ValuesInStorageOrder) {
  const struct {
    Real48 value;
    Bytes bytes;
  } cases[] = {
      {Real48(1), {0x81, 0, 0, 0, 0, 0x00}},
      {Real48(-1), {0x81, 0, 0, 0, 0, 0x80}},
      {Real48(40), {0x86, 0, 0, 0, 0, 0x20}},
      {Real48(-9999), {0x8E, 0, 0, 0, 0x3C, 0x9C}},
      {Real48::narrow(-9999.0L), {0x8E, 0, 0, 0, 0x3C, 0x9C}},
      {Real48(0), {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(c.value.bytes()), hex(c.bytes));
    EXPECT_EQ(Real48::frombytes(c.bytes).bytes(), c.bytes);
  }
}

TEST(Real48Layout, IntegersConvertExactly) {
  Operands ops(1);
  const std::int32_t fixed[] = {1,     -1,     2,      3,         32767,     -32768,
                                65535, 100000, -99999, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (const std::int32_t i : fixed) EXPECT_EQ(exactvalue(Real48(i).bytes()), i) << i;
  for (int k = 0; k < 2000; ++k) {
    const auto i =
        static_cast<std::int32_t>(ops.uniform(INT32_MIN, INT32_MAX) >> ops.uniform(0, 31));
    EXPECT_EQ(exactvalue(Real48(i).bytes()), i) << i;
    EXPECT_EQ(Real48(static_cast<std::int16_t>(i)).widen(), static_cast<std::int16_t>(i));
  }
}

TEST(Real48Layout, SignOperationsTouchOnlyTheSignBit) {
  Operands ops(2);
  for (int k = 0; k < 1000; ++k) {
    const Bytes b = ops.any();
    Bytes cleared = b;
    cleared[5] &= 0x7Fu;
    EXPECT_EQ((-Real48::frombytes(b)).bytes(), negated(b));
    EXPECT_EQ(abs(Real48::frombytes(b)).bytes(), cleared);
  }
}

// The worked cases of the rounding rules.
TEST(Real48Arithmetic, RoundingCases) {
  const Real48 one(1);
  // Two and a half units in the last place: the halfway case goes away from zero, to three.
  EXPECT_EQ(one + Real48::narrow(0x1.4p-38L), Real48::narrow(1.0L + 3 * 0x1p-39L));
  EXPECT_EQ(-one - Real48::narrow(0x1.4p-38L), Real48::narrow(-1.0L - 3 * 0x1p-39L));
  // Three quarters of a unit, 40 binary places below: ignored, the result is 1.0 unchanged.
  EXPECT_EQ((one + Real48::narrow(0x1.8p-40L)).bytes(), one.bytes());
  // At 39 places the smaller operand does take part: one and a half units round up to two.
  EXPECT_EQ(one + Real48::narrow(0x1.8p-39L), Real48::narrow(1.0L + 0x1p-38L));
  // Cancellation is exact and leaves positive zero.
  EXPECT_EQ((Real48(7) - Real48(7)).bytes(), Bytes{});
  EXPECT_EQ((Real48(0) - Real48(0)).bytes(), Bytes{});
  // The truncated alignment: in 1 - (2^-39 + 2^-41 + 2^-48) the 2^-48 falls below the guard
  // byte, so the difference is exactly halfway and rounds away from zero; the exact difference
  // lies below halfway and would round to 1 - 3 * 2^-40.
  const Real48 small = Real48::narrow(0x1p-39L + 0x1p-41L + 0x1p-48L);
  EXPECT_EQ(one - small, Real48::narrow(1.0L - 0x1p-39L));
  // Products and quotients with a zero operand are positive zero.
  EXPECT_EQ((Real48(-3) * Real48(0)).bytes(), Bytes{});
  EXPECT_EQ((Real48(0) / Real48(-3)).bytes(), Bytes{});
  // Underflow is silent.
  EXPECT_EQ((Real48::narrow(0x1p-100L) * Real48::narrow(0x1p-40L)).bytes(), Bytes{});
  EXPECT_EQ((Real48::narrow(0x1p-100L) / Real48::narrow(0x1p40L)).bytes(), Bytes{});
}

TEST(Real48Arithmetic, SumsAgreeWithExactReference) {
  Operands ops(3);
  int overflows = 0;
  for (int k = 0; k < Cases; ++k) {
    // Now and then operands at the ends of the range, for results that underflow or overflow.
    const int edge = ops.uniform(0, 9);
    const Bytes a = edge == 0 ? ops.any(1, 12) : edge == 1 ? ops.any(245, 255) : ops.any();
    const Bytes b = ops.partner(a);
    for (const bool subtract : {false, true}) {
      const auto expected = refadd(a, subtract ? negated(b) : b);
      if (!expected) {
        ++overflows;
        continue;
      }
      const Real48 x = Real48::frombytes(a), y = Real48::frombytes(b);
      const Real48 r = subtract ? x - y : x + y;
      ASSERT_EQ(hex(r.bytes()), hex(*expected)) << hex(a) << (subtract ? " - " : " + ") << hex(b);
    }
  }
  EXPECT_GT(overflows, 0);  // the ends of the range were reached
}

TEST(Real48Arithmetic, ProductsAndQuotientsAgreeWithExactReference) {
  Operands ops(4);
  int underflows = 0, overflows = 0;
  for (int k = 0; k < Cases; ++k) {
    const Bytes a = ops.any();
    // The second exponent puts the result's exponent anywhere from below 1 to above 255.
    const int target = ops.uniform(-4, 260);
    const bool forproduct = ops.sign();
    const int eb = forproduct ? target - a[0] + 129 : a[0] - target + 129;
    if (eb < 1 || eb > 255) continue;
    const Bytes b = ops.make(eb, ops.fraction(), ops.sign());
    const Real48 x = Real48::frombytes(a), y = Real48::frombytes(b);
    const auto product = refmul(a, b);
    const auto quotient = refdiv(a, b);
    if (product) {
      ASSERT_EQ(hex((x * y).bytes()), hex(*product)) << hex(a) << " * " << hex(b);
    }
    if (quotient) {
      ASSERT_EQ(hex((x / y).bytes()), hex(*quotient)) << hex(a) << " / " << hex(b);
    }
    const auto& aimed = forproduct ? product : quotient;
    if (!aimed) ++overflows;
    if (aimed && (*aimed)[0] == 0) ++underflows;
  }
  EXPECT_GT(underflows, 100);
  EXPECT_GT(overflows, 100);
}

TEST(Real48Arithmetic, ComparisonsAreExact) {
  Operands ops(5);
  for (int k = 0; k < Cases; ++k) {
    const Bytes a = ops.any();
    // Equal values, neighbours, zeros of either sign, and unrelated values.
    Bytes b;
    switch (ops.uniform(0, 4)) {
      case 0:
        b = a;
        break;
      case 1: {
        b = a;
        b[1] ^= 1;
        break;
      }
      case 2:
        b = Bytes{0, 0, 0, 0, 0, static_cast<std::uint8_t>(ops.sign() ? 0x80 : 0)};
        break;
      case 3:
        b = negated(a);
        break;
      default:
        b = ops.any();
    }
    const long double va = exactvalue(a), vb = exactvalue(b);
    const Real48 x = Real48::frombytes(a), y = Real48::frombytes(b);
    ASSERT_EQ(x == y, va == vb) << hex(a) << " " << hex(b);
    ASSERT_EQ(x < y, va < vb) << hex(a) << " " << hex(b);
    ASSERT_EQ(x > y, va > vb) << hex(a) << " " << hex(b);
    ASSERT_EQ(x <= y, va <= vb) << hex(a) << " " << hex(b);
    ASSERT_EQ(x != y, va != vb) << hex(a) << " " << hex(b);
  }
  // Every zero is equal to every other zero, whatever its other bytes hold.
  EXPECT_EQ(Real48::frombytes({0, 1, 2, 3, 4, 0x85}), Real48(0));
}

TEST(Real48Arithmetic, SquareRootIsCloseToTheRoot) {
  Operands ops(6);
  for (int k = 0; k < 20000; ++k) {
    Bytes a = ops.any();
    a[5] &= 0x7Fu;
    const long double root = std::sqrt(exactvalue(a));
    const long double got = exactvalue(sqrt(Real48::frombytes(a)).bytes());
    // The iteration stops within rounding of the root: two units of the last of 40 places.
    ASSERT_LE(std::fabs(got - root), 0x1p-38L * root) << hex(a);
  }
  const int squares[] = {1, 4, 9, 16, 25, 1024, 65536};
  for (const int s : squares) {
    EXPECT_EQ(sqrt(Real48(s)), Real48(static_cast<int>(std::lround(std::sqrt(s))))) << s;
  }
  EXPECT_EQ(sqrt(Real48::narrow(0.25L)), Real48::narrow(0.5L));
  EXPECT_EQ(sqrt(Real48(0)).bytes(), Bytes{});
}

// Every difference of exponents from 0 to 45, both signs of each operand, and the fractions that
// make carries, cancellations and halfway cases: the alignment, the carry out of the register
// and the normalisation of a difference, each against the reference.
TEST(Real48Arithmetic, SumsAtEveryExponentDifference) {
  Operands ops(10);
  const std::uint64_t fractions[] = {
      0, 0x7FFFFFFFFFu, 1, std::uint64_t{1} << 38, 0x0000FFFFFFu, 0x7FFFFF0000u};
  for (int d = 0; d <= 45; ++d) {
    for (const std::uint64_t fa : fractions) {
      for (const std::uint64_t fb : fractions) {
        for (int signs = 0; signs < 4; ++signs) {
          const Bytes a = ops.make(100, fa, (signs & 1) != 0);
          const Bytes b = ops.make(100 - d, fb ^ (ops.sign() ? 0 : 0x55u), (signs & 2) != 0);
          const Real48 x = Real48::frombytes(a), y = Real48::frombytes(b);
          ASSERT_EQ(hex((x + y).bytes()), hex(*refadd(a, b))) << hex(a) << " + " << hex(b);
          ASSERT_EQ(hex((y + x).bytes()), hex(*refadd(b, a))) << hex(b) << " + " << hex(a);
          ASSERT_EQ(hex((x - y).bytes()), hex(*refadd(a, negated(b)))) << hex(a) << " - " << hex(b);
        }
      }
    }
  }
}

// Quotients that are exact or lie within 2^-40 of the cut below the first discarded bit, where
// a quotient developed in floating point may round across it; both quotients of significands
// below and above one.
TEST(Real48Arithmetic, QuotientsAtTheRoundingCutAgreeWithExactReference) {
  Operands ops(11);
  std::mt19937_64 rng(12);
  const auto check = [&](std::uint64_t sa, std::uint64_t sb) {
    const int ea = ops.uniform(80, 180), eb = ops.uniform(80, 180);
    const Bytes a = ops.make(ea, sa & 0x7FFFFFFFFFu, ops.sign());
    const Bytes b = ops.make(eb, sb & 0x7FFFFFFFFFu, ops.sign());
    ASSERT_EQ(hex((Real48::frombytes(a) / Real48::frombytes(b)).bytes()), hex(*refdiv(a, b)))
        << hex(a) << " / " << hex(b);
  };
  constexpr std::uint64_t Top = std::uint64_t{1} << 39;
  int nearcut = 0;
  for (int k = 0; k < 20000; ++k) {
    // Exact: a significand of at most 20 bits times one of at most 20 bits, over either.
    const std::uint64_t u = (rng() >> 44) | (std::uint64_t{1} << 19);
    const std::uint64_t v = (rng() >> 44 >> ops.uniform(0, 19)) | 1;
    std::uint64_t p = u * v;
    p <<= std::countl_zero(p) - 24;
    check(p, u << 20);
    check(u << 20, p);
    check(p, p);
    // Within r / sb of the cut: sa * 2^s = K * sb -+ r for odd sb, s = 40 or 41.
    const std::uint64_t sb = (rng() >> 24) | Top | 1;
    const auto r = static_cast<std::uint64_t>(ops.uniform(1, 1 << 20));
    const int s = ops.uniform(40, 41);
    // The inverse of 2^s modulo sb, by Euclid's algorithm on signed 128-bit numbers.
    __extension__ using I128 = __int128;
    I128 t0 = 0, t1 = 1, r0 = sb, r1 = static_cast<I128>((U128{1} << s) % sb);
    while (r1 != 0) {
      const I128 q = r0 / r1;
      const I128 t2 = t0 - q * t1, r2 = r0 - q * r1;
      t0 = t1, t1 = t2, r0 = r1, r1 = r2;
    }
    if (r0 != 1) continue;
    const auto inverse = static_cast<U128>((t0 % static_cast<I128>(sb) + sb) % sb);
    for (const std::uint64_t target : {sb - r, r}) {
      std::uint64_t sa = static_cast<std::uint64_t>(static_cast<U128>(target) * inverse % sb);
      if (sa < Top) sa += sb;
      if (sa >= 2 * Top) continue;
      ++nearcut;
      check(sa, sb);
    }
  }
  EXPECT_GT(nearcut, 10000);
}

// The square root's iteration written with the reference operations, step by step.
Bytes refsqrt(const Bytes& a) {
  if (a[0] == 0) return Bytes{};
  Bytes x = a;
  x[0] = static_cast<std::uint8_t>(129 + ((a[0] - 129) >> 1));
  for (int step = 0; step < 64; ++step) {
    Bytes next = *refadd(*refdiv(a, x), x);
    next[0] = static_cast<std::uint8_t>(next[0] - 1);
    Bytes change = *refadd(next, negated(x));
    change[5] &= 0x7Fu;
    x = next;
    if (change[0] == 0 || change[0] < next[0] - 20) break;
  }
  return x;
}

// The square root is the iteration itself, whose every step rounds: the same steps written with
// the reference operations give the same bits.
TEST(Real48Arithmetic, SquareRootFollowsTheIterationStepByStep) {
  Operands ops(13);
  for (int k = 0; k < 30000; ++k) {
    Bytes a = ops.any(k % 2 == 0 ? 1 : 100, k % 2 == 0 ? 255 : 160);
    a[5] &= 0x7Fu;
    ASSERT_EQ(hex(sqrt(Real48::frombytes(a)).bytes()), hex(refsqrt(a))) << hex(a);
  }
}

// The same where the root's bits are decided closely, for both parities of the exponent: roots
// within 2^-7 of a unit of their last place from a quarter of it, where the last bit of the result
// changes; arguments whose last step changes the estimate by close to 2^-20 of it, where the steps
// stop one step sooner or later; and roots at the ends of their binade.
TEST(Real48Arithmetic, SquareRootNearItsCutsFollowsTheIterationStepByStep) {
  Operands ops(14);
  std::mt19937_64 rng(15);
  int cases[3] = {};
  // The argument of a 40-bit significand with an exponent of the given parity.
  const auto check = [&](U128 significand, int parity, int family) {
    if (significand >> 39 != 1) return;
    const int e = 129 + parity + 2 * ops.uniform(-64, 63 - parity);
    const Bytes a = ops.make(e, static_cast<std::uint64_t>(significand) & 0x7FFFFFFFFFu, false);
    ++cases[family];
    ASSERT_EQ(hex(sqrt(Real48::frombytes(a)).bytes()), hex(refsqrt(a))) << hex(a);
  };
  for (int k = 0; k < 10000; ++k) {
    const int parity = k % 2;
    // With the root r = R u (u the unit of its last place), 16 R^2 is S 2^(43 + parity) for the
    // significand S. For N = 4j + 1 and N^2 = S 2^(43 + parity) + c, R = j + 1/4 - c / (8N) + ...:
    // N is a square root of c modulo 2^(43 + parity), lifted bit by bit (c = 1 modulo 8).
    const int bits = 43 + parity;
    const U128 modulus = U128{1} << bits;
    const auto c = 8 * (static_cast<std::int64_t>(rng() >> 29) - (std::int64_t{1} << 34)) + 1;
    const auto residue = static_cast<U128>(c) & (modulus - 1);
    U128 x = 1;
    for (int b = 2; b < bits - 1; ++b) {
      if ((((x * x - residue) >> (b + 1)) & 1) != 0) x += U128{1} << b;
    }
    for (const U128 n :
         {x, modulus - x, (x + modulus / 2) % modulus, (modulus * 3 / 2 - x) % modulus}) {
      if ((n & 3) == 1) check((n * n - static_cast<U128>(c)) >> bits, parity, 0);
    }
    // The estimates' t_i = (x_i - r) / (x_i + r) is t^(2^i), and the step from x_i changes it by
    // about 2 t_i r: a change near 2^19 units (2^-20 of the estimate) at one of the first four
    // steps, from the start x0 = r s / g (g = 1, or 2 for an odd exponent) with t = (s - g) / (s +
    // g).
    const int step = (k / 2) % 4;
    const int spread = (k / 8) % 2 == 0 ? -17 : -23;  // within 2^12 or 2^6 units
    const long double change = std::ldexp(1.0L + std::ldexp(ops.uniform(-1000, 1000), spread), 19);
    long double s = parity + 1;
    for (int pass = 0; pass < 12; ++pass) {  // each pass gains five bits or more
      const long double t = std::pow(change / std::ldexp(s, 40), std::ldexp(1.0L, -step));
      s = parity == 0 ? (1 + t) / (1 - t) : 2 * (1 - t) / (1 + t);
    }
    check(static_cast<U128>(std::llround(std::ldexp(s * s, 39 - parity))), parity, 1);
    // Within 2^24 units of either end.
    const std::uint64_t offset = rng() & ((std::uint64_t{1} << ops.uniform(0, 24)) - 1);
    check((k & 2) == 0 ? (U128{1} << 39) + offset : (U128{1} << 40) - 1 - offset, parity, 2);
  }
  EXPECT_GT(cases[0], 1500);
  EXPECT_EQ(cases[1], 10000);
  EXPECT_EQ(cases[2], 10000);
}

// The ends of the program: error 205, 200 and 207, with the report on standard output.
TEST(Real48Failure, OverflowDivisionByZeroAndInvalidRoot) {
  const std::regex report205("Runtime error 205 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  const auto overflow = support::runchild([] {
    volatile auto r = (Real48::narrow(0x1p120L) * Real48::narrow(0x1p10L)).exponent();
    (void)r;
  });
  EXPECT_EQ(overflow.exitcode, 205);
  EXPECT_TRUE(std::regex_match(overflow.out, report205)) << overflow.out;

  const struct {
    int code;
    Real48 (*body)();
  } cases[] = {
      {205,
       []() -> Real48 { return Real48::narrow(0x1.fffffffffep126L) + Real48::narrow(0x1p87L); }},
      {205, []() -> Real48 { return Real48::narrow(0x1p100L) / Real48::narrow(0x1p-30L); }},
      {205, []() -> Real48 { return Real48::narrow(0x1p127L); }},
      {200, []() -> Real48 { return Real48(1) / Real48(0); }},
      {200, []() -> Real48 { return Real48(0) / Real48(0); }},
      {207, []() -> Real48 { return sqrt(Real48(-1)); }},
      {207, []() -> Real48 { return Real48::narrow(std::nanl("")); }},
  };
  for (const auto& c : cases) {
    const auto end = support::runchild([&] {
      volatile auto r = c.body().exponent();
      (void)r;
    });
    EXPECT_EQ(end.exitcode, c.code);
    EXPECT_EQ(end.out.substr(0, 17), "Runtime error " + std::to_string(c.code));
  }
  // Sums that reach the largest value, or leave it unchanged, do not overflow.
  const Real48 largest = Real48::narrow(0x1.fffffffffep126L);
  EXPECT_EQ(Real48::narrow(0x1.fffffffffcp126L) + Real48::narrow(0x1p87L), largest);
  EXPECT_EQ((largest + Real48::narrow(0x1p86L)).bytes(), largest.bytes());
}

// The failures found by the reference: a handful of the sums and products that it predicts to
// overflow end the program with error 205.
TEST(Real48Failure, PredictedOverflowsEndWith205) {
  Operands ops(7);
  int checked = 0;
  while (checked < 12) {
    const Bytes a = ops.any(250, 255);
    const Bytes b = ops.any(250, 255);
    const bool product = (checked % 2) != 0;
    if ((product ? refmul(a, b) : refadd(a, b)).has_value()) continue;
    ++checked;
    const auto end = support::runchild([&] {
      const Real48 x = Real48::frombytes(a), y = Real48::frombytes(b);
      volatile auto r = (product ? x * y : x + y).exponent();
      (void)r;
    });
    EXPECT_EQ(end.exitcode, 205) << hex(a) << (product ? " * " : " + ") << hex(b);
  }
}

// Narrowing from extended: the first discarded bit decides, without a sticky bit.
TEST(Real48Conversion, NarrowingRoundsByTheFirstDiscardedBit) {
  const struct {
    long double from, to;
  } cases[] = {
      {1.0L + 0x1p-40L, 1.0L + 0x1p-39L},
      {1.0L + 0x1p-41L, 1.0L},
      {1.0L + 0x1p-40L - 0x1p-63L, 1.0L},  // just below half a unit
      {-(1.0L + 0x1p-40L), -(1.0L + 0x1p-39L)},
      {2.0L - 0x1p-41L, 2.0L},  // the carry moves the exponent
      {0x1p-128L, 0x1p-128L},
      {0x1.fffffffffffffffep-129L, 0.0L},  // below 2^-128: zero, not rounded up
      {-0x1p-140L, 0.0L},
      {0x1p-16400L, 0.0L},
      {0.0L, 0.0L},
      {-0.0L, 0.0L},
      {0x1.fffffffffep126L, 0x1.fffffffffep126L},
  };
  for (const auto& c : cases) {
    const Real48 r = Real48::narrow(c.from);
    EXPECT_EQ(r.widen(), c.to) << static_cast<double>(c.from);
    if (c.to == 0) {
      EXPECT_EQ(r.bytes(), Bytes{});
      EXPECT_FALSE(std::signbit(r.widen()));
    }
  }
  // Compile-time narrowing rounds the same way.
  static_assert(Real48::narrow(1.0L + 0x1p-40L) == Real48::narrow(1.0L + 0x1p-39L));
  static_assert(Real48::narrow(1.0L + 0x1p-41L) == Real48(1));
  static_assert(Real48::narrow(0x1.8p-129L).iszero());
}

TEST(Real48Conversion, WideningIsExactAndNarrowingItBackRestoresTheBytes) {
  Operands ops(8);
  for (int k = 0; k < Cases; ++k) {
    const Bytes b = ops.any();
    const Real48 r = Real48::frombytes(b);
    ASSERT_EQ(r.widen(), exactvalue(b)) << hex(b);
    ASSERT_EQ(Real48::narrow(r.widen()).bytes(), b) << hex(b);
  }
  // Random extended values narrow to the reference's rounding of their 64-bit significand.
  std::mt19937_64 rng(9);
  for (int k = 0; k < Cases; ++k) {
    const std::uint64_t sig = rng() | (std::uint64_t{1} << 63);
    const int e = static_cast<int>(rng() % 260) - 132;
    const bool negative = (rng() & 1) != 0;
    const long double v = std::ldexp(static_cast<long double>(sig), e - 63) * (negative ? -1 : 1);
    const auto expected = roundfirst({negative, sig, e - 63});
    if (!expected) continue;
    const Bytes want = e < -128 ? Bytes{} : *expected;
    ASSERT_EQ(hex(Real48::narrow(v).bytes()), hex(want)) << static_cast<double>(v);
  }
  EXPECT_FALSE(std::signbit(Real48::frombytes({0, 0, 0, 0, 0, 0x80}).widen()));
}

}  // namespace
}  // namespace tx
