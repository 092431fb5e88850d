// The extended evaluation of the coprocessor build: intermediates stay in 80-bit extended, a store
// rounds once to double, and the failures end the program with their error numbers. The types
// exist in both builds, so these run in both test programs.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <regex>
#include <type_traits>

#include "numeric/real.hpp"
#include "projection/forward.hpp"
#include "tests/support/process.hpp"

namespace tx {
namespace {

// A bare double cannot enter the arithmetic, and a stored value cannot leave it unnoticed.
static_assert(!std::is_constructible_v<Real87, double>);
static_assert(!std::is_constructible_v<Ext, double>);
static_assert(!std::is_constructible_v<Real48, double>);
static_assert(!std::is_convertible_v<Real87, double>);
static_assert(!std::is_convertible_v<Ext, long double>);
static_assert(std::is_same_v<decltype(Real87() * Real87() + 1), Ext>);

Real87 stored(long double v) { return Real87::fromdouble(static_cast<double>(v)); }

TEST(Extended, IntermediatesAreNotRoundedWithinAnExpression) {
  const Real87 a = stored(1.0L + 0x1p-30L);
  const Real87 b = stored(1.0L + 0x1p-29L);
  // a * a = 1 + 2^-29 + 2^-60 holds in extended; in double the 2^-60 would be gone.
  const Real87 r = a * a - b;
  EXPECT_EQ(r.value(), 0x1p-60);
  const double da = a.value(), db = b.value();
  EXPECT_EQ(da * da - db, 0.0);  // the same formula evaluated in double, for contrast
}

TEST(Extended, AStoreRoundsOnceToNearestEven) {
  const Real87 one = 1;
  // 1 + 2^-53 + 2^-60 lies above the midpoint of 1 and 1 + 2^-52 and rounds up once stored;
  // in double each sum would round and the result would stay 1.
  const Real87 r = one + Ext(0x1p-53L) + Ext(0x1p-60L);
  EXPECT_EQ(r.value(), 1.0 + 0x1p-52);
  const double stepwise = (1.0 + 0x1p-53) + 0x1p-60;
  EXPECT_EQ(stepwise, 1.0);
  // Midpoints go to the even neighbour.
  EXPECT_EQ(Real87(one + Ext(0x1p-53L)).value(), 1.0);
  EXPECT_EQ(Real87(one + Ext(3 * 0x1p-53L)).value(), 1.0 + 0x1p-51);
  // Compound assignment is a store as well.
  Real87 s = one;
  s += Ext(0x1p-53L) + Ext(0x1p-60L);
  EXPECT_EQ(s.value(), 1.0 + 0x1p-52);
}

TEST(Extended, OnlyIpowLeavesItsResultUnrounded) {
  const Real v = fromreal48(Real48::narrow(1.0L + 0x1p-30L));
  const RealExt cube = ipow<3>(v);
  const Real storedcube = cube;
  // (1 + 2^-30)^3 = 1 + 3 * 2^-30 + 3 * 2^-60 + 2^-90: the extended result keeps the 2^-60 terms,
  // a double or a Real48 does not.
  if constexpr (CoprocessorBuild) {
    EXPECT_NE(extendedvalue(storedcube), extendedvalue(cube));
    EXPECT_EQ(extendedvalue(cube), 1.0L + 3 * 0x1p-30L + 3 * 0x1p-60L);
  } else {
    EXPECT_EQ(extendedvalue(storedcube), extendedvalue(cube));
  }
  EXPECT_EQ(extendedvalue(storedcube), 1.0L + 3 * 0x1p-30L);
}

TEST(Extended, FailuresEndTheProgram) {
  const struct {
    int code;
    void (*body)();
  } cases[] = {
      // A store of a value beyond the range of double.
      {205,
       [] {
         const Real87 big = Real87::fromdouble(1e308);
         volatile double r = Real87(big * big).value();
         (void)r;
       }},
      // Overflow of extended itself, found at the store that ends the expression.
      {205,
       [] {
         volatile double r = Real87(Ext(0x1p16000L) * Ext(0x1p1000L)).value();
         (void)r;
       }},
      {200,
       [] {
         volatile double r = Real87(Real87(1) / Real87(0)).value();
         (void)r;
       }},
      {207,
       [] {
         volatile double r = Real87(Real87(0) / Real87(0)).value();
         (void)r;
       }},
      // An untested store's value stored as a Real is tested there: the series' entry.
      {205,
       [] {
         volatile long double big = 0x1p1000L;
         const Rounded87 untested = Ext(big) * Ext(big);
         volatile double r = Real87(untested).value();
         (void)r;
       }},
      {207,
       [] {
         volatile long double inf = INFINITY;
         const Rounded87 untested = Ext(inf) - Ext(inf);
         volatile double r = Real87(abs(untested)).value();
         (void)r;
       }},
      // A quotient by an untested store tests its divisor all the same.
      {200,
       [] {
         volatile double r = Rounded87(Ext(1) / Rounded87(0)).value();
         (void)r;
       }},
      {207,
       [] {
         volatile double r = Rounded87(Ext(0) / Rounded87(0)).value();
         (void)r;
       }},
      {207,
       [] {
         volatile long double r = sqrt(Ext(-1)).value();
         (void)r;
       }},
  };
  for (const auto& c : cases) {
    const auto end = support::runchild(c.body);
    EXPECT_EQ(end.exitcode, c.code);
    EXPECT_TRUE(std::regex_match(end.out, std::regex("Runtime error " + std::to_string(c.code) +
                                                     " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << end.out;
  }
  // Underflow is silent: a tiny product goes to a denormal or to zero.
  const Real87 tiny = Real87::fromdouble(1e-300);
  EXPECT_EQ(Real87(tiny * tiny).value(), 0.0);
}

// A store without its test (the solves side by side) leaves its failure in the coprocessor's
// exception flags, which the solves read when a solve ends: an overflow at the store or in the
// extended evaluation, and an invalid operation; a store of a finite value, rounded or tiny, none.
// So does a quotient by such a store ('q'), whose result is not tested either.
TEST(Extended, UntestedStoresLeaveTheirFailuresInTheFlags) {
  struct Case {
    long double a, b;
    char op;
    int flags;
  };
  const Case cases[] = {
      {0x1p1000L, 0x1p100L, '*', FE_OVERFLOW},     // beyond double, within extended
      {0x1p16000L, 0x1p16000L, '*', FE_OVERFLOW},  // beyond extended as well
      {INFINITY, INFINITY, '-', FE_INVALID},
      {0.0L, INFINITY, '*', FE_INVALID},
      {1.0L, 3.0L, '/', 0},
      {0x1p-1000L, 0x1p-100L, '*', 0},  // underflow is silent
      {0x1p1000L, 0x1p-100L, 'q', FE_OVERFLOW},
      {0x1p16000L, 0x1p-1000L, 'q', FE_OVERFLOW},
      {INFINITY, INFINITY, 'q', FE_INVALID},
      {1.0L, 3.0L, 'q', 0},
  };
  for (const Case& c : cases) {
    volatile long double a = c.a, b = c.b;  // evaluated at run time
    const Ext x(a), y(b);
    std::feclearexcept(FE_ALL_EXCEPT);
    const Rounded87 r = c.op == '*'   ? x * y
                        : c.op == '-' ? x - y
                        : c.op == 'q' ? x / Rounded87(y)
                                      : Ext(x.value() / y.value());
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID), c.flags) << c.a << c.op << c.b;
    EXPECT_EQ(coprocessorflags(FE_OVERFLOW | FE_INVALID), c.flags) << c.a << c.op << c.b;
    EXPECT_EQ(std::isfinite(r.value()), c.flags == 0) << c.a << c.op << c.b;
    clearcoprocessorflags();
    EXPECT_EQ(coprocessorflags(FE_ALL_EXCEPT), 0) << c.a << c.op << c.b;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// The coprocessor's flags are its own: an SSE operation's flags, which std::fetestexcept reports
// as well, are not among them, and each of the coprocessor's is read as its FE_ constant.
TEST(Extended, CoprocessorFlagsAreTheCoprocessorsAlone) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double big = 0x1p1000;
  volatile double sse = big * big;  // a double product: the SSE unit's
  (void)sse;
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), FE_OVERFLOW);
  EXPECT_EQ(coprocessorflags(FE_ALL_EXCEPT), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  struct Case {
    long double a, b;
    int flags;
  };
  const Case cases[] = {
      {1.0L, 0.0L, FE_DIVBYZERO},
      {0.0L, 0.0L, FE_INVALID},
      {0x1p16000L, 0x1p-16000L, FE_OVERFLOW | FE_INEXACT},
      {0x1p-16000L, 0x1p16000L, FE_UNDERFLOW | FE_INEXACT},
      {1.0L, 3.0L, FE_INEXACT},
      {1.0L, 4.0L, 0},
  };
  for (const Case& c : cases) {
    volatile long double a = c.a, b = c.b;
    clearcoprocessorflags();
    volatile long double q = a / b;  // an x87 division
    (void)q;
    EXPECT_EQ(coprocessorflags(FE_ALL_EXCEPT), c.flags) << c.a << '/' << c.b;
  }
  clearcoprocessorflags();
}

// The x and y buffers hold Real48 in both builds: a store narrows, a load widens exactly.
TEST(Extended, PointBuffersNarrowAndWiden) {
#if TERRAX_COPROCESSOR
  {
    EXPECT_EQ(extendedvalue(fromreal48(toreal48(stored(1.0L + 0x1p-40L)))), 1.0L + 0x1p-39L);
    EXPECT_EQ(extendedvalue(fromreal48(toreal48(stored(1.0L + 0x1p-41L)))), 1.0L);
    EXPECT_EQ(toreal48(stored(1e-39L)).bytes(), Real48::Bytes{});
    // 1e39 is a double, but no Real48.
    const auto end = support::runchild([] {
      volatile int e = toreal48(Real87::fromdouble(1e39)).exponent();
      (void)e;
    });
    EXPECT_EQ(end.exitcode, 205);
    EXPECT_EQ(end.out.substr(0, 17), "Runtime error 205");
  }
#endif
  const Real48 xs[] = {Real48(-9999), Real48::narrow(123.456L), Real48::narrow(-1e-30L),
                       Real48::narrow(0x1.fffffffffep126L)};
  for (const Real48 x : xs) {
    const Real loaded = fromreal48(x);
    EXPECT_EQ(extendedvalue(loaded), x.widen());
    EXPECT_EQ(toreal48(loaded).bytes(), x.bytes());
  }
  EXPECT_FALSE(std::signbit(extendedvalue(fromreal48(Real48::frombytes({0, 0, 0, 0, 0, 0x80})))));
}

}  // namespace
}  // namespace tx
