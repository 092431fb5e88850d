#include "numeric/numtext.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "console/failure.hpp"
#include "console/numberinput.hpp"

namespace tx {
namespace {

// Whole numbers drawn evenly from [low, high], the same ones for the same seed.
class Draws {
 public:
  explicit Draws(std::uint64_t seed) : random_(seed) {}
  template <std::integral A, std::integral B>
  std::common_type_t<A, B> operator()(A low, B high) {
    return std::uniform_int_distribution<std::common_type_t<A, B>>(low, high)(random_);
  }

 private:
  std::mt19937_64 random_;
};

// The Real nearest to an extended value, as a literal of the build would give it.
Real fromextended(long double x) {
#if TERRAX_COPROCESSOR
  return Real87::fromdouble(static_cast<double>(x));
#else
  return Real48::narrow(x);
#endif
}

// The reader's result as an extended value (exact in both builds).
long double valueof(RealExt r) {
#if TERRAX_COPROCESSOR
  return r.value();
#else
  return r.widen();
#endif
}

// The working-precision value nearest to an extended value, for comparing reader results.
long double working(long double x) {
#if TERRAX_COPROCESSOR
  return x;
#else
  return Real48::narrow(x).widen();
#endif
}

struct StringSource {
  std::string_view text;
  std::size_t at = 0;
  int peek() const {
    if (at >= text.size() || text[at] == '\x1A') return -1;
    return static_cast<unsigned char>(text[at]);
  }
  void next() { ++at; }
};

TEST(IntText, SignWidthAndNoCutting) {
  const struct {
    long value;
    int width;
    const char* text;
  } cases[] = {
      {5, 3, "  5"},
      {-7, 4, "  -7"},
      {12345, 4, "12345"},
      {0, 0, "0"},
      {-1, 1, "-1"},
      {1000000, 9, "  1000000"},
      {LONG_MIN, 0, "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(inttext(c.value, c.width), c.text) << c.value;
  // Every count of digits, next to each power of ten.
  long power = 1;
  for (int k = 0; k <= 18; ++k, power *= k <= 18 ? 10 : 1) {
    for (const long v : {power - 1, power, power + 1, -power + 1, -power, -power - 1})
      EXPECT_EQ(inttext(v, 0), std::to_string(v));
  }
  EXPECT_EQ(inttext(LONG_MAX, 0), std::to_string(LONG_MAX));
}

TEST(RealText, FixedFormsOfBothBuilds) {
  const struct {
    long double value;
    int width, decimals;
    const char* standard;
    const char* coprocessor;
  } cases[] = {
      {0.125L, 8, 2, "    0.13", "    0.13"},
      {1.125L, 7, 2, "   1.13", "   1.13"},
      {-0.004L, 8, 2, "   -0.00", "   -0.00"},
      {0.004L, 8, 2, "    0.00", "    0.00"},
      {0.006L, 8, 2, "    0.01", "    0.01"},
      {999.999L, 7, 2, "1000.00", "1000.00"},
      {1234567.891L, 8, 2, "1234567.89", "1234567.89"},
      {12345678901.234L, 8, 2, "12345678901.00", "12345678901.23"},
      {-40.0L, 8, 2, "  -40.00", "  -40.00"},
      {0.0L, 7, 2, "   0.00", "   0.00"},
      {2.5L, 4, 0, "   3", "   3"},
      {0.5L, 0, 0, "1", "1"},
      {0.49L, 0, 0, "0", "0"},
      {9.996L, 0, 2, "10.00", "10.00"},
      {9.995L, 0, 2, "9.99", "9.99"},  // the stored value lies below 9.995
      {0.0009L, 0, 2, "0.00", "0.00"},
      {1e20L, 0, 2, "100000000000000000000.00", "100000000000000000000.00"},
      {1.23456789012345L, 0, 11, "1.23456789010", "1.23456789012"},
      {1.0L / 3, 0, 25, "0.33333333333", "0.333333333333333315"},
      {-1e-30L, 6, 2, " -0.00", " -0.00"},
  };
  for (const auto& c : cases) {
    const char* expected = CoprocessorBuild ? c.coprocessor : c.standard;
    EXPECT_EQ(realtext(fromextended(c.value), c.width, c.decimals), expected)
        << static_cast<double>(c.value) << " " << c.width << "." << c.decimals;
  }
}

TEST(RealText, NegativeZeroKeepsItsSign) {
#if TERRAX_COPROCESSOR
  const Real negativezero = Real87::fromdouble(-0.0);
#else
  const Real negativezero = -Real48{};
#endif
  EXPECT_EQ(realtext(negativezero, 8, 2), "   -0.00");
}

TEST(RealText, EndsOfTheRange) {
#if TERRAX_COPROCESSOR
  const std::string largest = realtext(Real87::fromdouble(DBL_MAX), 0, 0);
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.substr(0, 16), "1797693134862315");
  EXPECT_EQ(largest.substr(18), std::string(291, '0'));
  EXPECT_EQ(realtext(Real87::fromdouble(-DBL_TRUE_MIN), 0, 18), "-0.000000000000000000");
  EXPECT_EQ(realtext(Real87::fromdouble(1e-5), 0, 18), "0.000010000000000000");
#else
  const Real48 largest = Real48::make(false, 255, (Real48::Hidden << 1) - 1);
  EXPECT_EQ(realtext(largest, 0, 0), "17014118346" + std::string(28, '0'));
  EXPECT_EQ(realtext(Real48::make(false, 1, Real48::Hidden), 0, 11), "0.00000000000");
  EXPECT_EQ(realtext(Real48::narrow(1e-5L), 0, 11), "0.00001000000");
#endif
}

// Every text, read back, lies within half a unit of its last decimal (and the error of the
// significant digits the build carries) of the value written.
TEST(RealText, ReadsBackWithinItsRounding) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> power(-20, 20), decimals(0, CoprocessorBuild ? 18 : 11);
  const long double relative = CoprocessorBuild ? 1e-17L : 1e-10L;
  for (int k = 0; k < 100000; ++k) {
    long double x = unit(random);
    if (k % 3 == 0) x = 1 + (k % 2 == 0 ? 1 : -1) * std::ldexp(1.0L, -(k % 60));  // near 10^n
    x *= std::pow(10.0L, power(random));
    if (k % 2 != 0) x = -x;
    const Real v = fromextended(x);
    const int d = decimals(random);
    const std::string text = realtext(v, 0, d);
    const long double back = std::strtold(text.c_str(), nullptr);
    const long double value = extendedvalue(v);
    const long double bound = 0.5L * std::pow(10.0L, -d) + std::fabs(value) * relative;
    ASSERT_LE(std::fabs(back - value), bound) << text << " for " << static_cast<double>(value);
  }
}

// The Real k steps of the working precision away from v (k > 0 away from zero), k small.
Real stepped(Real v, int k) {
#if TERRAX_COPROCESSOR
  double x = v.value();
  const double toward = k > 0 ? std::copysign(HUGE_VAL, x) : std::copysign(0.0, x);
  for (int i = 0; i < std::abs(k); ++i) x = std::nextafter(x, toward);
  return std::isfinite(x) ? Real87::fromdouble(x) : v;
#else
  if (v.iszero()) return v;
  std::uint64_t sig = v.significand() + static_cast<std::uint64_t>(static_cast<std::int64_t>(k));
  int exponent = v.exponent();
  if (sig >> 40 != 0) {
    sig >>= 1;
    ++exponent;
  } else if (sig < Real48::Hidden) {
    sig <<= 1;
    --exponent;
  }
  if (exponent > 255) return v;
  return Real48::make(v.signbit(), exponent, sig);
#endif
}

// The text of v with d decimals by realchars and by the digit-by-digit way; "" when they agree.
std::string textsdiffer(Real v, int d) {
  char fast[RealCharsCapacity], general[RealCharsCapacity];
  const std::string a(fast, static_cast<std::size_t>(realchars(fast, v, d)));
  const std::string b(general, static_cast<std::size_t>(realcharsbydigits(general, v, d)));
  if (a == b) return {};
  return a + " where the digits give " + b + " (" + std::to_string(d) + " decimals)";
}

constexpr int MaxDecimals = CoprocessorBuild ? 18 : 11;

// realchars writes the texts of up to 18 digits from the significant digits as one integer; the
// carries, the ties of the first digit left out, the powers of ten and the edges of that range,
// at every decimal count, give what the digits give.
TEST(RealText, ShortWayAsDigitByDigit) {
  std::vector<Real> values;
  // Ties of the first digit left out, carries through every kept digit, the edges of the range.
  std::istringstream hard(
      "9.995 99.995 999.995 0.005 0.0049999999 0.995 0.5 0.05 9.5 99.5 0.45 "
      "1.005 123.455 9999.9999 0.0 1e-300 1e-40 1.5e-18 5e-19 4.9e-19 "
      "12345678901234567.0 999999999999999999.0 1e18 9.99999999999e17 5e17 "
      "1e37 65535.005 0.125 2.675 ");
  for (long double x; hard >> x;) {
    if (!CoprocessorBuild && x != 0.0L && (x < 1e-38L || x > 1.7e38L)) continue;
    values.push_back(fromextended(x));
  }
  for (int k = -20; k <= 21; ++k) {  // each power of ten, and halfway between its neighbours
    values.push_back(fromextended(std::pow(10.0L, k)));
    values.push_back(fromextended(5 * std::pow(10.0L, k)));
    values.push_back(fromextended(std::pow(10.0L, k) - 5 * std::pow(10.0L, k - 3)));
  }
#if TERRAX_COPROCESSOR
  values.push_back(Real87::fromdouble(-0.0));
  values.push_back(Real87::fromdouble(DBL_MAX));
  values.push_back(Real87::fromdouble(DBL_TRUE_MIN));
  for (const double x : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {  // kept out of the lists below
    for (int d = 0; d <= MaxDecimals; ++d) EXPECT_EQ(textsdiffer(Real87::fromdouble(x), d), "");
  }
#else
  values.push_back(-Real48{});
  values.push_back(Real48::make(false, 255, (Real48::Hidden << 1) - 1));
  values.push_back(Real48::make(false, 1, Real48::Hidden));
#endif
  const std::size_t listed = values.size();
  for (std::size_t i = 0; i < listed; ++i) {  // the neighbours, and the negatives
    for (const int k : {-2, -1, 1, 2}) values.push_back(stepped(values[i], k));
  }
  for (std::size_t i = 0, n = values.size(); i < n; ++i) values.push_back(-values[i]);
  for (const Real v : values) {
    for (int d = -1; d <= MaxDecimals + 1; ++d) EXPECT_EQ(textsdiffer(v, d), "");
  }
}

// Texts of up to four decimals come straight from the binary value, except near one half of the
// last decimal, where the significant digits decide: the values next to halfway points of the
// last decimal, in every binary range up to beyond the ranges taken that way, with their
// neighbours up to 24 steps of the working precision either side, give what the digits give.
TEST(RealText, FewDecimalsNearHalfwayAsDigitByDigit) {
  std::mt19937_64 random(20261223);
  int mismatches = 0;
  for (int d = 0; d <= 4; ++d) {
    const long double scale = std::pow(10.0L, d);
    for (int e = -24; e <= (CoprocessorBuild ? 56 : 34); ++e) {
      // x = |v| 10^d lies in [low, 2 low).
      const long double low = std::ldexp(1.0L, e) * scale;
      for (int k = 0; k < 8; ++k) {
        const long double whole =
            std::floor(std::uniform_real_distribution<long double>(low, 2 * low)(random));
        Real v = fromextended((whole + 0.5L) / scale);
        if (k % 2 != 0) v = -v;
        Real up = v, down = v;
        for (int step = 0; step <= 24; ++step) {
          for (const Real w : {up, down}) {
            const std::string differ = textsdiffer(w, d);
            if (!differ.empty() && ++mismatches <= 10) ADD_FAILURE() << differ;
          }
          up = stepped(up, 1);
          down = stepped(down, -1);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A field written where it stands, blanks and all, is the text of the screen's and the files'
// writereal: every width around the usual ones and beyond, every decimal count of the quick way
// and others, values of each sign and size, and those the quick way leaves to the digits.
TEST(RealText, FieldsAsTheText) {
  std::mt19937_64 random(20261224);
  std::vector<Real> values = {fromextended(0.0L),      -fromextended(0.0L),    fromextended(0.005L),
                              fromextended(9.995L),    fromextended(-99.995L), fromextended(10.5L),
                              fromextended(123.456L),  fromextended(-0.0049L), fromextended(1e30L),
                              fromextended(65535.005L)};
  for (int k = 0; k < 200; ++k) {
    const long double x = std::ldexp(std::uniform_real_distribution<long double>(1, 2)(random),
                                     static_cast<int>(random() % 80) - 30);
    values.push_back(fromextended(k % 2 == 0 ? x : -x));
  }
  for (const Real v : values) {
    for (const int w : {0, 1, 5, 7, 8, 9, 15, 16, 17, 20, 24, 31, 40, 80}) {
      for (const int d : {-1, 0, 1, 2, 3, 4, 5, 11}) {
        std::string field(static_cast<std::size_t>(std::max(w, RealCharsCapacity)), '#');
        field.resize(static_cast<std::size_t>(realfield(field.data(), v, w, d)));
        ASSERT_EQ(field, realtext(v, w, d)) << "width " << w << ", " << d << " decimals";
      }
    }
  }
}

// The same over random values: decimals of a few digits at and next to their last place's
// halfway points (as the data files have them), random significands across the range, and any
// bit pattern of the working precision.
TEST(RealText, ShortWayAsDigitByDigitOnRandomValues) {
  Draws pick(20261222);
  int mismatches = 0;
  for (int k = 0; k < 300000; ++k) {
    Real v;
    switch (k % 3) {
      case 0: {  // a decimal ending in 5, a few steps either side
        const long double x = (pick(0, 99999999) * 10 + 5) * std::pow(10.0L, pick(-14, 2));
        v = stepped(fromextended(x), static_cast<int>(pick(-3, 3)));
        break;
      }
      case 1:
        v = fromextended(std::ldexp(static_cast<long double>(pick(1, (1L << 53) - 1)),
                                    static_cast<int>(pick(-120, 70))));
        break;
      default: {
        const auto bits = static_cast<std::uint64_t>(pick(0, (1L << 62) - 1)) << 2 | k % 4;
#if TERRAX_COPROCESSOR
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        v = Real87::fromdouble(x);
#else
        v = Real48::fromword(bits);
#endif
        break;
      }
    }
    if (pick(0, 1) != 0) v = -v;
    const std::string differ = textsdiffer(v, static_cast<int>(pick(0, MaxDecimals)));
    if (!differ.empty() && ++mismatches <= 10) ADD_FAILURE() << differ;
  }
  EXPECT_EQ(mismatches, 0);
}

// The outcome of reading a text: the value, the pending error, the characters consumed.
struct ReadResult {
  long double value;
  int error;
  std::size_t consumed;
};

ReadResult readfrom(std::string_view text) {
  PendingIoError = 0;
  StringSource in{text};
  const RealExt r = readnumber(in);
  return {valueof(r), takeioerror(), in.at};
}

TEST(NumberReader, TokenForms) {
  const struct {
    const char* text;
    long double value;
    int error;
  } cases[] = {
      {"12", 12, 0},      {"-3.5", -3.5L, 0},  {"+.5", 0.5L, 0},  {"5.", 5, 0},
      {"1e-3", 1e-3L, 0}, {".", 0, 0},         {"-.", 0, 0},      {"1E+2", 100, 0},
      {"007", 7, 0},      {"0.25e1", 2.5L, 0}, {"+", 0, 106},     {"-", 0, 106},
      {"E5", 0, 106},     {"1E", 0, 106},      {"1e+", 0, 106},   {"12,5", 0, 106},
      {"1.2.3", 0, 106},  {"--1", 0, 106},     {"1e5.5", 0, 106}, {"0x10", 0, 106},
      {"inf", 0, 106},    {"1e-", 0, 106},     {".e1", 0, 0},     {"e", 0, 106},
  };
  for (const auto& c : cases) {
    const ReadResult r = readfrom(c.text);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.value, working(c.value)) << c.text;
  }
  PendingIoError = 0;
  EXPECT_EQ(valueof(numbertoken("")), 0.0L);
  EXPECT_EQ(takeioerror(), 106);
}

TEST(NumberReader, ExponentLimitsOfEachBuild) {
  const struct {
    const char* text;
    long double standard;
    int standarderror;
    long double coprocessor;
    int coprocessorerror;
  } cases[] = {
      {"1e64", 0, 106, 1e64L, 0},        {"1e-64", 0, 106, 1e-64L, 0},
      {"1e-50", 0, 0, 1e-50L, 0},        {"1e-63", 0, 0, 1e-63L, 0},
      {"1e-39", 0, 0, 1e-39L, 0},        {"1e-38", 1e-38L, 0, 1e-38L, 0},
      {"1e38", 1e38L, 0, 1e38L, 0},      {"2e38", 0, 106, 2e38L, 0},
      {"0.1e39", 1e38L, 0, 1e38L, 0},    {"10e38", 0, 106, 1e39L, 0},
      {"1.0000e-72", 0, 106, 1e-72L, 0},  // power of ten applied in total: -76
      {"0.000e-72", 0, 106, 0, 0},       {"1e4932", 0, 106, 1e4932L, 0},
      {"1.2e4932", 0, 106, 0, 106},  // beyond the extended range
      {"1e4998", 0, 106, 0, 106},        {"1e4999", 0, 106, 0, 106},
      {"1e-4998", 0, 106, 0, 0},
  };
  for (const auto& c : cases) {
    const ReadResult r = readfrom(c.text);
    EXPECT_EQ(r.error, CoprocessorBuild ? c.coprocessorerror : c.standarderror) << c.text;
    EXPECT_EQ(r.value, working(CoprocessorBuild ? c.coprocessor : c.standard)) << c.text;
  }
}

TEST(NumberReader, TokenBoundsAndLines) {
  const std::string zeros(70, '0');
  const struct {
    std::string text;
    long double standard, coprocessor;
    int error;
    std::size_t consumed;
  } cases[] = {
      {"  12.5\r\n", 12.5L, 12.5L, 0, 6},  // the line end stays unread
      {"\r\n\r\n7", 7, 7, 0, 5},           // across empty lines
      {"\t\n\x01 7 8", 7, 7, 0, 5},        // every code up to 20h is skipped
      {"   \r\n", 0, 0, 0, 5},             // the end of the file before a token
      {"", 0, 0, 0, 0},                    //
      {"3\x1A"
       "4",
       3, 3, 0, 1},                         // Ctrl-Z ends the file
      {"0." + zeros + "5 1", 0, 0, 0, 73},  // only 64 characters count
      {"0." + zeros.substr(9) + "5,x", 0, 5e-62L, 0, 66},
  };
  for (const auto& c : cases) {
    const ReadResult r = readfrom(c.text);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.value, working(CoprocessorBuild ? c.coprocessor : c.standard)) << c.text;
    EXPECT_EQ(r.consumed, c.consumed) << c.text;
  }
}

// The standard build reads the digits as an integer first: beyond the Real48 range, they are
// an invalid number even where the value itself is not.
TEST(NumberReader, DigitsBeyondTheStandardRange) {
  const std::string zeros(70, '0');
  const struct {
    std::string text;
    long double value;
    std::size_t consumed;
  } cases[] = {
      {"1" + zeros, 1e63L, 71},  // 1e63 from the first 64 characters
      {"0.5" + zeros.substr(30), 0.5L, 43},
      {"1" + zeros.substr(32), 1e38L, 39},
  };
  for (const auto& c : cases) {
    const ReadResult r = readfrom(c.text);
    EXPECT_EQ(r.consumed, c.consumed) << c.text;
    const bool fits = CoprocessorBuild || c.text.size() <= 39;
    EXPECT_EQ(r.error, fits ? 0 : 106) << c.text;
    EXPECT_EQ(r.value, fits ? working(c.value) : 0) << c.text;
  }
}

TEST(NumberReader, DoesNothingWhileAnErrorIsPending) {
  PendingIoError = 106;
  StringSource in{" 5 "};
  EXPECT_EQ(valueof(readnumber(in)), 0.0L);
  EXPECT_EQ(in.at, 0u);
  EXPECT_EQ(takeioerror(), 106);
}

TEST(NumberReader, HalfwayCases) {
  const struct {
    const char* text;
    long double standard;
    long double coprocessor;
  } cases[] = {
      // Halfway between two Real48 values: away from zero in the standard build.
      {"549755813888.5", 549755813889.0L, 549755813888.5L},
      {"549755813888.4999", 549755813888.0L, 549755813888.4999L},
      {"-549755813888.5", -549755813889.0L, -549755813888.5L},
      {"1099511627777", 0x1p40L + 2, 0x1p40L + 1},  // 2^40 + 1
      {"1099511627779", 0x1p40L + 4, 0x1p40L + 3},
      // 2^64 + 1 and 2^64 + 3: to even in the coprocessor build.
      {"18446744073709551617", 0x1p64L, 0x1p64L},
      {"18446744073709551619", 0x1p64L, 0x1p64L + 4},
      {"-18446744073709551619", -0x1p64L, -(0x1p64L + 4)},
      // Long tokens a hair from those halfway points, on either side of them.
      {"1099511627776.99999999999999999999999", 0x1p40L, 0x1p40L + 1},
      {"1099511627777.00000000000000000000001", 0x1p40L + 2, 0x1p40L + 1},
      {"1099511627777.00000000000000000000000", 0x1p40L + 2, 0x1p40L + 1},
      {"18446744073709551616.999999999999999999", 0x1p64L, 0x1p64L},
      {"18446744073709551617.000000000000000001", 0x1p64L, 0x1p64L + 2},
  };
  for (const auto& c : cases) {
    const ReadResult r = readfrom(c.text);
    EXPECT_EQ(r.error, 0) << c.text;
    EXPECT_EQ(r.value, CoprocessorBuild ? c.coprocessor : c.standard) << c.text;
  }
}

// The exact reference: glibc converts correctly in the current rounding mode. Cut toward zero to
// 64 bits, the first bit below the 40 of a Real48 alone decides its rounding (halfway cases go
// away from zero), which is how narrowing rounds.
long double reference(const std::string& text) {
#if TERRAX_COPROCESSOR
  return std::strtold(text.c_str(), nullptr);
#else
  const int mode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  const long double cut = std::strtold(text.c_str(), nullptr);
  std::fesetround(mode);
  if (std::fabs(cut) > 1e37L || std::fabs(cut) < 1e-37L) return cut;  // left out of the test
  return Real48::narrow(cut).widen();
#endif
}

TEST(NumberReader, CorrectlyRoundedOnRandomDecimals) {
  Draws pick(20261222);
  int mismatches = 0;
  for (int k = 0; k < 200000; ++k) {
    std::string text = pick(0, 1) ? "-" : "";
    const int digits = pick(1, k % 4 == 0 ? 38 : 20);
    const int point = pick(0, digits);
    for (int i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + pick(i == 0 ? 1 : 0, 9));
    }
    const int scale = CoprocessorBuild && k % 8 == 0 ? 4000 : 25;
    if (pick(0, 2) != 0) text += "e" + std::to_string(pick(-scale, scale));
    const long double expected = reference(text);
    const long double magnitude = std::fabs(expected);
    if (!CoprocessorBuild && (magnitude > 1e37L || magnitude < 1e-37L)) continue;
    const ReadResult r = readfrom(text);
    if (r.error != 0 || r.value != expected) {
      if (++mismatches <= 10) ADD_FAILURE() << text << " gives " << r.value << " error " << r.error;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A reader's result exactly: its bits, or "invalid".
std::string bitsof(const std::optional<RealExt>& r) {
  if (!r) return "invalid";
  char text[32];
#if TERRAX_COPROCESSOR
  const long double x = r->value();
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  std::snprintf(text, sizeof text, "%02x%02x:%02x%02x%02x%02x%02x%02x%02x%02x", bytes[9], bytes[8],
                bytes[7], bytes[6], bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
#else
  const Real48 v = *r;
  std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(v.word()));
#endif
  return text;
}

// The token read by parsenumber and by the general way; "" when they agree.
std::string readingsdiffer(std::string_view token) {
  const std::string a = bitsof(parsenumber(token)), b = bitsof(parsenumberbydigits(token));
  if (a == b) return {};
  return "\"" + std::string(token) + "\" gives " + a + " where the general way gives " + b;
}

// parsenumber reads a sign and up to 19 digits with a point on a short way: zeros of either sign,
// a point at either end or alone, 19 and 20 digits, leading zeros, halfway points of Real48 (2^40
// + 1, 2^39 + 1/2), and tokens that only look short, give what the general way gives.
TEST(NumberReader, ShortWayAsTheGeneralWay) {
  for (const char* token : {"9.995",
                            "-0.00",
                            "0",
                            "-0",
                            "+0.0",
                            ".",
                            "-.",
                            "+.",
                            "0.",
                            ".5",
                            "-.5",
                            "5.",
                            "-115.74",
                            "1234567890123456789",
                            "12345678901234567890",
                            "1.234567890123456789",
                            "-.1234567890123456789",
                            "123456789012345678.9",
                            "0000000000000000001",
                            "00000000000000000001",
                            "0.00000000000000000001",
                            "99999999999999999999",
                            "9999999999999999999",
                            "18446744073709551615",
                            "18446744073709551616",
                            "1099511627777",
                            "1099511627779",
                            "549755813888.5",
                            "-1099511627777.0",
                            "0.1",
                            "-9999",
                            "-9999.00",
                            "",
                            "-",
                            "+",
                            "1.2.3",
                            "1..",
                            "..1",
                            "1e5",
                            "1.5E-3",
                            "1-2",
                            "--1",
                            "+-1",
                            " 1",
                            "1 ",
                            "0x10",
                            "1,5",
                            "1/2",
                            "1:2",
                            "\xd9\xa1",
                            "12a",
                            "a12"})
    EXPECT_EQ(readingsdiffer(token), "");
}

TEST(NumberReader, ShortWayAsTheGeneralWayOnRandomTokens) {
  Draws pick(20261223);
  int mismatches = 0;
  for (int k = 0; k < 300000; ++k) {
    std::string token;
    if (pick(0, 3) == 0) token += pick(0, 1) != 0 ? '-' : '+';
    const int digits = pick(0, 22), zeros = pick(0, 3) == 0 ? pick(0, digits) : 0;
    const int point = pick(0, 2) == 0 ? -1 : pick(0, digits);
    for (int i = 0; i <= digits; ++i) {
      if (i == point) token += '.';
      if (i < digits) token += static_cast<char>('0' + (i < zeros ? 0 : pick(0, 9)));
    }
    switch (pick(0, 15)) {  // now and then a token that is not short, or not a number
      case 0:
        token += "e" + std::to_string(pick(-30, 30));
        break;
      case 1:
        token.insert(static_cast<std::size_t>(pick(0, static_cast<int>(token.size()))), 1,
                     "+-.eE/:x "[pick(0, 8)]);
        break;
      default:
        break;
    }
    const std::string differ = readingsdiffer(token);
    if (!differ.empty() && ++mismatches <= 10) ADD_FAILURE() << differ;
  }
  EXPECT_EQ(mismatches, 0);
}

// The standard build takes the digits as an integer, which must lie within the Real48 range:
// below 2^127 - 2^86, the halfway point above the largest Real48 (2^127 - 2^87), where rounding
// to 40 bits would carry beyond it. The values themselves are near 17.
TEST(NumberReader, DigitsAtTheEdgeOfTheStandardRange) {
  const std::string zeros(37, '0');
  const struct {
    std::string text;
    bool fits;  // in the standard build; the coprocessor build reads them all
  } cases[] = {
      {"17" + zeros + "e-37", true},
      {"18" + zeros + "e-37", false},
      {"170141183460469231731687303715884105727e-37", false},  // 2^127 - 1
      {"170141183460391860479231967448702910464e-37", false},  // 2^127 - 2^86
      {"170141183460391860479231967448702910463e-37", true},
      {"170141183460314489226776631181521715200e-37", true},  // the largest Real48
      {"1701411834603918604792319674487029104.64e-35", false},
      {"-1701411834603918604792319674487029104.63e-35", true},
  };
  for (const auto& c : cases) {
    const ReadResult r = readfrom(c.text);
    const bool fits = CoprocessorBuild || c.fits;
    EXPECT_EQ(r.error, fits ? 0 : 106) << c.text;
    EXPECT_EQ(r.value, fits ? reference(c.text) : 0) << c.text;
  }
}

// Tokens of any length, as a caller other than the file reader may hand them over: every digit
// counts, and none is stored anywhere it does not fit.
TEST(NumberReader, TokensOfAnyLength) {
  const std::string sevens(300, '7');
  const std::string zeros(300, '0');
  const struct {
    std::string text;
    bool standardfits;
  } cases[] = {
      {sevens, false},              // 7.77e299
      {sevens + "e-280", false},    // 7.77e19, but the digits are beyond the range
      {"0." + zeros + "5", false},  // 5e-301: a power of ten of -301
      {"." + sevens.substr(0, 100) + "e30", false},
      {zeros + "1.25", true},   // leading zeros are no digits
      {"1.25" + zeros, false},  // trailing ones are fraction digits
      {"3." + std::string(400, '9') + "e-4900", false},
  };
  for (const auto& c : cases) {
    PendingIoError = 0;
    const long double value = valueof(numbertoken(c.text));
    const bool fits = CoprocessorBuild || c.standardfits;
    EXPECT_EQ(takeioerror(), fits ? 0 : 106) << c.text.substr(0, 20);
    EXPECT_EQ(value, fits ? reference(c.text) : 0) << c.text.substr(0, 20);
  }
}

// Tokens a hair from a halfway point between two neighbours of the working precision, or on one,
// across the exponents: the approximation cannot decide them, the exact comparison does.
TEST(NumberReader, NearHalfwayPointsAcrossTheRange) {
  const std::vector<std::string> cases =
      CoprocessorBuild
          ? std::vector<std::string>{
                "2.85463672010292660532352567363288488389281724243808430831e-4888",
                "7.32389041025573368395759762110041285084544444446993135791e-2390",
                "1.12012125797780609530825122143288608449688771078754439549e-41",
                "6.86173686243821139371266634721102661842451198026537895203e-1",
                "1.74615616153091096515000000000000000000000000000000000000e19",
                "2.18391567675286765809771476931036839936000000000000000000e38",
                "2.03372513904657319193623302613448604158141610367203323494e922",
                "9.60372735025050774557008351346386382076936188902366827890e4910",
                "10388559192939298486.5",
                "-9881049749102968275.5",
            }
          : std::vector<std::string>{
                "7.1646767858192234557812345226693171961e-19",
                "6.6623995874154004481759727696044137701e-7",
                "7.6807833236742019653320312500000000000e5",
                "8.7462839303750000000000000000000000000e11",
                "5.9721229324559319040000000000000000000e20",
                "7.7709186656051204918056884308960870400e35",
                "997627113244.5000000000000000000000000",
                "-643558825434.5000000000000000000000000",
            };
  for (const std::string& text : cases) {
    const ReadResult r = readfrom(text);
    EXPECT_EQ(r.error, 0) << text;
    EXPECT_EQ(r.value, reference(text)) << text;
  }
}

// Long tokens, still correctly rounded: in the coprocessor build the token limit of the file
// reader filled with digits, across the whole exponent range; in the standard build as many
// digits as its range allows (39, below 1.7e38 as an integer).
TEST(NumberReader, CorrectlyRoundedOnLongTokens) {
  Draws pick(1222);
  int mismatches = 0;
  for (int k = 0; k < 20000; ++k) {
    std::string text = pick(0, 1) ? "-" : "";
    if constexpr (CoprocessorBuild) {
      text += static_cast<char>('1' + pick(0, 8));
      text += '.';
      while (text.size() < TokenLength - 6) text += static_cast<char>('0' + pick(0, 9));
      text += "e" + std::to_string(pick(-4900, 4900));
    } else {
      text += "1.";
      text += static_cast<char>('0' + pick(0, 6));
      for (int i = 0; i < 37; ++i) text += static_cast<char>('0' + pick(0, 9));
      text += "e" + std::to_string(pick(-30, 30));
    }
    const long double expected = reference(text);
    const ReadResult r = readfrom(text);
    if (r.error != 0 || r.value != expected) {
      if (++mismatches <= 10) ADD_FAILURE() << text << " gives " << r.value << " error " << r.error;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NumberReaderDeathTest, DoubleOverflowAtTheStore) {
  if constexpr (!CoprocessorBuild) GTEST_SKIP() << "the standard build rejects it as text";
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        orreport([] {
          const Real r = numbertoken("1e400");
          (void)r;
        });
      },
      testing::ExitedWithCode(205), "Runtime error 205 at ");
}

}  // namespace
}  // namespace tx
