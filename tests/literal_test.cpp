// Literals and named constants against an exact reading of their decimals.
//
// The reference turns the decimal text into binary digits by schoolbook arithmetic on decimal
// digits (halving the integer part, doubling the fraction), so it shares nothing with the
// literal operator, and rounds the way each build prescribes: the standard build to 40 bits by
// the first discarded bit, the coprocessor build to 64 bits, to nearest even.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "numeric/real.hpp"
#include "projection/constants.hpp"

namespace tx {
namespace {

__extension__ using U128 = unsigned __int128;

// The first `count` significant bits of a decimal, the binary exponent of the first of them and
// whether anything non-zero follows.
struct Leading {
  std::vector<int> bits;
  int exponent = 0;
  bool rest = false;
};

Leading leadingbits(const std::string& text, int count) {
  // Digits and the position of the point, the exponent applied to the point.
  std::string digits;
  int point = -1;
  int exponent10 = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c == 'e' || c == 'E') {
      exponent10 = std::stoi(text.substr(i + 1));
      break;
    } else {
      digits += c;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  point += exponent10;
  while (point < 0) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  while (point > static_cast<int>(digits.size())) digits += '0';
  std::vector<int> whole, fraction;
  for (int i = 0; i < static_cast<int>(digits.size()); ++i) {
    (i < point ? whole : fraction).push_back(digits[static_cast<std::size_t>(i)] - '0');
  }
  // The integer part in binary, by halving: remainders come least significant first.
  std::vector<int> wholebits;
  auto iszero = [](const std::vector<int>& v) {
    for (const int d : v) {
      if (d != 0) return false;
    }
    return true;
  };
  while (!iszero(whole)) {
    int remainder = 0;
    for (int& d : whole) {
      const int t = remainder * 10 + d;
      d = t / 2;
      remainder = t % 2;
    }
    wholebits.insert(wholebits.begin(), remainder);
  }
  // The fraction in binary, by doubling: the carry out of the first digit is the next bit.
  auto nextfractionbit = [&fraction] {
    int carry = 0;
    for (std::size_t i = fraction.size(); i-- > 0;) {
      const int t = fraction[i] * 2 + carry;
      fraction[i] = t % 10;
      carry = t / 10;
    }
    return carry;
  };
  Leading out;
  std::size_t used = 0;
  if (!wholebits.empty()) {
    out.exponent = static_cast<int>(wholebits.size()) - 1;
    for (; used < wholebits.size() && static_cast<int>(out.bits.size()) < count; ++used) {
      out.bits.push_back(wholebits[used]);
    }
  } else {
    out.exponent = -1;
    while (nextfractionbit() == 0) --out.exponent;
    out.bits.push_back(1);
  }
  while (static_cast<int>(out.bits.size()) < count) out.bits.push_back(nextfractionbit());
  for (; used < wholebits.size(); ++used) out.rest = out.rest || wholebits[used] != 0;
  out.rest = out.rest || !iszero(fraction);
  return out;
}

// The decimal rounded to `precision` bits as each build rounds its literals.
long double rounded(const std::string& text, int precision, bool tieseven) {
  const Leading l = leadingbits(text, precision + 1);
  U128 m = 0;
  for (int i = 0; i < precision; ++i)
    m = (m << 1) | static_cast<unsigned>(l.bits[static_cast<std::size_t>(i)]);
  const bool next = l.bits[static_cast<std::size_t>(precision)] != 0;
  const bool up = tieseven ? next && (l.rest || (m & 1) != 0) : next;
  if (up) ++m;
  return std::ldexp(static_cast<long double>(m), l.exponent - precision + 1);
}

long double builddecimal(const std::string& text) {
  return CoprocessorBuild ? rounded(text, 64, true) : rounded(text, 40, false);
}

long double value(RealExt v) {
#if TERRAX_COPROCESSOR
  return v.value();
#else
  return v.widen();
#endif
}

struct Literal {
  const char* text;
  RealExt value;
};
// The text of a literal next to its value, so that the two cannot drift apart.
#define TX_LITERAL(x) \
  Literal { #x, x##_r }

TEST(Literal, EveryLiteralRoundsAsItsExactDecimal) {
  const Literal literals[] = {
      TX_LITERAL(6366927995.0),
      TX_LITERAL(234641741.8),
      TX_LITERAL(94229585.2),
      TX_LITERAL(23131445.1),
      TX_LITERAL(5371771740.6),
      TX_LITERAL(1487638498.8),
      TX_LITERAL(372496080.0),
      TX_LITERAL(94756618.4),
      TX_LITERAL(6180779.6),
      TX_LITERAL(1236741.6),
      TX_LITERAL(3.141592653589793238462643383279502884),
      TX_LITERAL(1.0E-4),
      TX_LITERAL(1.0E-5),
      TX_LITERAL(1.0E-6),
      TX_LITERAL(1.0E-7),
      TX_LITERAL(1.0E-20),
      TX_LITERAL(9.99E-7),
      TX_LITERAL(0.1),
      TX_LITERAL(0.5),
      TX_LITERAL(0.612),
      TX_LITERAL(0.288),
      TX_LITERAL(0.000001),
      TX_LITERAL(0.0000005),
      TX_LITERAL(0.0000008),
      TX_LITERAL(1.5),
      TX_LITERAL(2.5),
      TX_LITERAL(12.5),
      TX_LITERAL(100.0),
      TX_LITERAL(200.0),
      TX_LITERAL(1.0),
      TX_LITERAL(2.0),
      TX_LITERAL(3.0),
      TX_LITERAL(40.0),
      TX_LITERAL(1.41421),
      TX_LITERAL(1E30),
      TX_LITERAL(1.7E38),
      TX_LITERAL(3.0E-38),
  };
  for (const Literal& l : literals) {
    EXPECT_EQ(value(l.value), builddecimal(l.text)) << l.text;
  }
}

// Decimals whose extended value lies a hair from a halfway point between two Real48 values:
// reading them through long double first would round them the other way.
TEST(Literal, DecimalsNextToHalfwayPointsAreReadExactly) {
  // 1 + 2^-40 is halfway between 1 and 1 + 2^-39; these decimals lie 10^-25 on either side.
  const Literal literals[] = {
      TX_LITERAL(1.0000000000009094947017729282379150390625),
      TX_LITERAL(1.0000000000009094947017729283379150390625),
      TX_LITERAL(1.0000000000009094947017729281379150390625),
  };
  for (const Literal& l : literals) {
    EXPECT_EQ(value(l.value), builddecimal(l.text)) << l.text;
  }
  if constexpr (!CoprocessorBuild) {
    EXPECT_EQ(value(literals[0].value), 1.0L + 0x1p-39L);  // exactly halfway: away from zero
    EXPECT_EQ(value(literals[1].value), 1.0L + 0x1p-39L);
    EXPECT_EQ(value(literals[2].value), 1.0L);  // just below halfway
  }
}

TEST(Literal, NamedConstantsAreTheNearestOfTheBuild) {
  const Literal constants[] = {
      {"6366927995.0", KY1},
      {"234641741.8", KY2},
      {"94229585.2", KY3},
      {"23131445.1", KY4},
      {"5371771740.6", KX1},
      {"1487638498.8", KX2},
      {"372496080.0", KX3},
      {"94756618.4", KX4},
      {"6180779.6", KX5},
      {"1236741.6", KX6},
      {"3.14159265358979323846264338327950288419716939937510", Pi},
  };
  for (const Literal& c : constants) EXPECT_EQ(value(c.value), builddecimal(c.text)) << c.text;
  EXPECT_EQ(extendedvalue(CentralMeridian), 40.0L);

  // MapScale is the Real nearest to 1 / 48 000 000: m * 2^k within half a unit of it, that is
  // |2 * (m * 48000000 - 2^-k)| <= 48000000 for the significand m of `precision` bits.
  const int precision = CoprocessorBuild ? 53 : 40;
  int k = 0;
  const long double m = std::frexp(extendedvalue(MapScale), &k) * std::ldexp(1.0L, precision);
  k -= precision;  // MapScale = m * 2^k
  const U128 scaled = static_cast<U128>(static_cast<std::uint64_t>(m)) * 48000000u;
  const U128 target = U128{1} << -k;
  const U128 distance = scaled > target ? scaled - target : target - scaled;
  EXPECT_LE(2 * distance, U128{48000000});

  // The check values of each build, to the last digit.
  char text[40];
  auto digits = [&text](long double v) {
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v));
    return std::string(text);
  };
  if constexpr (CoprocessorBuild) {
    EXPECT_EQ(digits(extendedvalue(MapScale)), "2.0833333333333335e-08");
  } else {
    EXPECT_EQ(digits(value(Pi)), "3.1415926535883045");
    EXPECT_EQ(digits(extendedvalue(MapScale)), "2.0833333333345134e-08");
    EXPECT_EQ(digits(value(KY2)), "234641741.80004883");
    EXPECT_EQ(digits(value(KX1)), "5371771740.6015625");
    EXPECT_EQ(value(KY1), 6366927995.0L);  // whole numbers are exact
    EXPECT_EQ(value(KX3), 372496080.0L);
  }
}

}  // namespace
}  // namespace tx
