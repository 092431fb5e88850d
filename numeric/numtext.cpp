// The text forms of numbers.
//
// Writing a Real goes through its significant decimal digits:
//
//   Standard build. The decimal exponent of |v| is first estimated from the binary exponent e
//   (|v| in [2^e, 2^(e+1))) as F = floor(e * log10 2); the true one is F or F + 1. The table T
//   holds the Real48 nearest to each 10^k, k = 0..38 (exact up to 10^17). Scaling |v| by 10^-n
//   is one Real48 division by T(n) for n > 0 and one multiplication by T(-n) for n < 0 (two
//   steps beyond 10^38). The exponent is F + 1 when |v| >= T(F + 1) for F + 1 > 0, or when |v|
//   scaled by 10^-(F+1) is at least 1 otherwise; else it is F. |v| is then scaled by the power
//   of its exponent. When the rounding of the scaling makes the scaled value 10, it is taken as
//   1 at the next exponent. The 12 digits are those of the scaled value s in [1, 10) cut off, not
//   rounded: floor(s * 10^11), computed exactly from the 40-bit significand of s. At most 11 of
//   them are kept; the twelfth only decides the rounding.
//
//   Coprocessor build. F is found the same way from the binary exponent, and P holds the
//   extended values nearest to 10^k, k = 0..350. The exponent E is F when F + 1 >= 0 and
//   |v| < P(F + 1), else F + 1 for the moment. |v| is scaled by 10^(17-E) in extended arithmetic
//   (a multiplication by P(17 - E), or a division by P(E - 17)) and rounded to an integer,
//   nearest even. If that integer falls short of 10^17 the exponent was one too high and F is
//   used; if it reaches 10^18 it is divided by 10 and rounded again (nearest even) and E grows
//   by 1.
//
// The kept digits are then rounded to the decimals asked for, halfway cases away from zero, on
// those digits and not on the exact stored value. A text of at most 18 digits (every text of a
// moderate value) is made from the significant digits as one integer: rounded by adding 5 at the
// place of the first digit left out and cutting there, then written as the integer count of
// units of its last decimal, with the point put in. Longer texts are laid out digit by digit.
//
// Reading a number gives the decimal rounded correctly to the working precision. Tokens of at
// most 19 significant digits and a power of ten of at most 27 either way take one extended
// multiplication or division of exact operands, which is already the correct extended result;
// the standard build rounds that once more to 40 bits unless the extended result lies exactly on
// a halfway point of Real48, where a second rounding could go wrong.
//
// Every other token is first approximated in 128-bit fixed point: its first 38 significant digits
// D (exact in 128 bits), times 10^r (r < 27, exact), times 10^(27 j) from a table, each product
// cut to its top 128 bits. Every step cuts toward zero, so the approximation A lies below the
// value V, by less than 800 units of A's last bit (the table's own error, less than 2 units per
// step of 27, the two products, and the digits left out, which weigh less than 2^-122 of D); the
// margin taken is ApproxError. Unless A lies that close below a halfway point between two
// neighbours of the target precision, V rounds as A does. Only then, about once in 2^50 random
// tokens, is the token converted exactly with integer arithmetic. So every token costs about the
// same, whatever its digits and its exponent.
#include "numeric/numtext.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tx {
inline namespace TX_BUILD {
namespace {

__extension__ using U128 = unsigned __int128;

constexpr int bitlength128(U128 n) noexcept {
  const auto high = static_cast<std::uint64_t>(n >> 64);
  return high != 0 ? 64 + static_cast<int>(std::bit_width(high))
                   : static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n)));
}

#if !TERRAX_COPROCESSOR
// The parts of a normal extended number: x = significand * 2^(exponent - 63), bit 63 of the
// significand set. (The build requires the 80-bit format, stored little-endian.)
struct ExtendedParts {
  std::uint64_t significand;
  int exponent;
};
ExtendedParts partsof(long double x) noexcept {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof bytes);
  ExtendedParts p{};
  std::memcpy(&p.significand, bytes, 8);
  std::uint16_t signandexponent;
  std::memcpy(&signandexponent, bytes + 8, 2);
  p.exponent = (signandexponent & 0x7FFF) - 16383;
  return p;
}
#endif

// ---------------------------------------------------------------------------------------------
// Natural numbers of any size, for the exact conversions. Little-endian 32-bit words, no leading
// zero words.
class BigNat {
 public:
  explicit BigNat(std::uint64_t v = 0) {
    while (v != 0) {
      w_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool iszero() const noexcept { return w_.empty(); }

  int bitlength() const noexcept {
    if (w_.empty()) return 0;
    return 32 * static_cast<int>(w_.size() - 1) + static_cast<int>(std::bit_width(w_.back()));
  }

  bool bit(int i) const noexcept {
    const auto word = static_cast<std::size_t>(i / 32);
    return word < w_.size() && ((w_[word] >> (i % 32)) & 1u) != 0;
  }

  // Whether any bit below position i is set.
  bool anybelow(int i) const noexcept {
    const auto words = static_cast<std::size_t>(i / 32);
    for (std::size_t k = 0; k < words && k < w_.size(); ++k)
      if (w_[k] != 0) return true;
    if (words < w_.size() && i % 32 != 0) return (w_[words] & ((1u << (i % 32)) - 1)) != 0;
    return false;
  }

  // Bits from..from+count-1 (count at most 64) as an integer.
  std::uint64_t bits(int from, int count) const noexcept {
    std::uint64_t r = 0;
    for (int k = count - 1; k >= 0; --k) r = (r << 1) | (bit(from + k) ? 1u : 0u);
    return r;
  }

  void setbit(int i) {
    const auto word = static_cast<std::size_t>(i / 32);
    if (word >= w_.size()) w_.resize(word + 1, 0);
    w_[word] |= 1u << (i % 32);
  }

  // *this = *this * m + a.
  void muladd(std::uint32_t m, std::uint32_t a) {
    std::uint64_t carry = a;
    for (auto& x : w_) {
      const std::uint64_t t = std::uint64_t{x} * m + carry;
      x = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) w_.push_back(static_cast<std::uint32_t>(carry));
  }

  void mulpow10(int n) {
    constexpr std::uint32_t Small[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};
    for (; n >= 9; n -= 9) muladd(1000000000u, 0);
    if (n > 0) muladd(Small[n], 0);
  }

  void shiftleft(int n) {
    if (w_.empty() || n == 0) return;
    const auto words = static_cast<std::size_t>(n / 32);
    const int rest = n % 32;
    if (rest != 0) {
      std::uint32_t carry = 0;
      for (auto& x : w_) {
        const std::uint32_t next = x >> (32 - rest);
        x = (x << rest) | carry;
        carry = next;
      }
      if (carry != 0) w_.push_back(carry);
    }
    w_.insert(w_.begin(), words, 0u);
  }

  void shiftright1() noexcept {
    for (std::size_t k = 0; k < w_.size(); ++k) {
      w_[k] >>= 1;
      if (k + 1 < w_.size()) w_[k] |= w_[k + 1] << 31;
    }
    trim();
  }

  // *this -= b; requires *this >= b.
  void subtract(const BigNat& b) noexcept {
    std::int64_t borrow = 0;
    for (std::size_t k = 0; k < w_.size(); ++k) {
      std::int64_t t = std::int64_t{w_[k]} - borrow - (k < b.w_.size() ? b.w_[k] : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      w_[k] = static_cast<std::uint32_t>(t);
    }
    trim();
  }

  friend BigNat product(const BigNat& a, const BigNat& b) {
    BigNat r;
    if (a.iszero() || b.iszero()) return r;
    r.w_.assign(a.w_.size() + b.w_.size(), 0);
    for (std::size_t i = 0; i < a.w_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.w_.size(); ++j) {
        const std::uint64_t t = std::uint64_t{a.w_[i]} * b.w_[j] + r.w_[i + j] + carry;
        r.w_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      r.w_[i + b.w_.size()] = static_cast<std::uint32_t>(carry);
    }
    r.trim();
    return r;
  }

  friend int compare(const BigNat& a, const BigNat& b) noexcept {
    if (a.w_.size() != b.w_.size()) return a.w_.size() < b.w_.size() ? -1 : 1;
    for (std::size_t k = a.w_.size(); k-- > 0;)
      if (a.w_[k] != b.w_[k]) return a.w_[k] < b.w_[k] ? -1 : 1;
    return 0;
  }

 private:
  void trim() noexcept {
    while (!w_.empty() && w_.back() == 0) w_.pop_back();
  }
  std::vector<std::uint32_t> w_;
};

// A positive binary number sig * 2^exp2 whose significand has exactly the bits asked for.
struct Binary {
  std::uint64_t sig;
  int exp2;
};

// Rounds n (plus something below its last bit when `sticky`) to `bits` significant bits: halfway
// cases to even or away from zero.
Binary roundbig(const BigNat& n, bool sticky, int bits, bool tieseven) {
  const int length = n.bitlength();
  if (length <= bits) return {n.bits(0, length) << (bits - length), length - bits};
  int shift = length - bits;
  std::uint64_t sig = n.bits(shift, bits);
  const bool half = n.bit(shift - 1);
  const bool rest = sticky || n.anybelow(shift - 1);
  if (half && (!tieseven || rest || (sig & 1u) != 0)) {
    ++sig;
    if (bits == 64 ? sig == 0 : sig >> bits != 0) {  // carried into a new leading bit
      sig = std::uint64_t{1} << (bits - 1);
      ++shift;
    }
  }
  return {sig, shift};
}

// The decimal digits * 10^power (digits positive) rounded to `bits` significant bits.
Binary exactround(const BigNat& digits, int power, int bits, bool tieseven) {
  if (power >= 0) {
    BigNat n = digits;
    n.mulpow10(power);
    return roundbig(n, false, bits, tieseven);
  }
  BigNat divisor(1);
  divisor.mulpow10(-power);
  // Scale the dividend so that the quotient has at least bits + 2 bits; the remainder then only
  // tells whether anything lies below them.
  const int scale = std::max(0, bits + 2 + divisor.bitlength() - digits.bitlength());
  BigNat rest = digits;
  rest.shiftleft(scale);
  BigNat quotient;
  const int top = rest.bitlength() - divisor.bitlength();
  BigNat step = divisor;
  step.shiftleft(top);
  for (int j = top; j >= 0; --j) {
    if (compare(rest, step) >= 0) {
      rest.subtract(step);
      quotient.setbit(j);
    }
    step.shiftright1();
  }
  Binary r = roundbig(quotient, !rest.iszero(), bits, tieseven);
  r.exp2 -= scale;
  return r;
}

// 10^0 to 10^27 in extended: all exact.
constexpr std::array<long double, 28> ExactPowers = [] {
  std::array<long double, 28> p{};
  p[0] = 1.0L;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// ---------------------------------------------------------------------------------------------
// Writing.

struct SignificantDigits {
  char digit[18];
  int count = 0;  // 0 for zero, else 12 (standard build) or 18 (coprocessor build)
  int exponent = 0;
};

// "00" to "99".
constexpr std::array<char, 200> DigitPairs = [] {
  std::array<char, 200> t{};
  for (int k = 0; k < 100; ++k) {
    t[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
    t[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
  }
  return t;
}();

// The count (12 or 18) digits of n, in groups of six that do not wait for one another.
void putdigits(SignificantDigits& g, std::uint64_t n, int count) noexcept {
  g.count = count;
  for (int end = count; end > 0; end -= 6) {
    auto group = static_cast<std::uint32_t>(n % 1000000);
    n /= 1000000;
    for (int k = end - 2; k >= end - 6; k -= 2) {
      std::memcpy(g.digit + k, &DigitPairs[2 * (group % 100)], 2);
      group /= 100;
    }
  }
}

// The decimal digits of n, written two at a time to end just before `end`; gives their start.
char* writtendigits(char* end, std::uint64_t n) noexcept {
  while (n >= 100) {
    end -= 2;
    std::memcpy(end, &DigitPairs[2 * (n % 100)], 2);
    n /= 100;
  }
  if (n >= 10) {
    end -= 2;
    std::memcpy(end, &DigitPairs[2 * n], 2);
  } else {
    *--end = static_cast<char>('0' + n);
  }
  return end;
}

// The significant digits of a value as one integer: n has Digits digits, the first of them at
// the place of 10^exponent; n is 0 for zero.
struct Scaled {
  std::uint64_t n = 0;
  int exponent = 0;
};

// 10^0 to 10^19.
constexpr std::array<std::uint64_t, 20> IntegerPowers = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// Division by 10^k, k = 0..19, of a number below 2^62 as one multiplication: q = x * m / 2^(62 + l)
// with l = ceil(log2 10^k) and m = ceil(2^(62 + l) / 10^k), below 2^63. Since m 10^k exceeds
// 2^(62 + l) by less than 10^k <= 2^l, the quotient is exact for every x below 2^62.
struct Reciprocal {
  std::uint64_t multiplier;
  int shift;
};
constexpr std::array<Reciprocal, 20> Reciprocals = [] {
  std::array<Reciprocal, 20> t{};
  for (std::size_t k = 0; k < t.size(); ++k) {
    const std::uint64_t d = IntegerPowers[k];
    int l = 0;
    while ((U128{1} << l) < d) ++l;
    const U128 top = U128{1} << (62 + l);
    t[k] = {static_cast<std::uint64_t>((top + d - 1) / d), 62 + l};
  }
  return t;
}();
constexpr std::uint64_t dividedbypower(std::uint64_t x, std::size_t k) noexcept {
  return static_cast<std::uint64_t>((U128{x} * Reciprocals[k].multiplier) >> Reciprocals[k].shift);
}

// floor(e * log10 2), exact for |e| up to 1650 (the binary exponents of doubles and Real48).
int estimatedexponent(int binaryexponent) noexcept { return (binaryexponent * 78913) >> 18; }

#if TERRAX_COPROCESSOR

constexpr int MaxDecimals = 18;
constexpr int MaxKept = 18;
constexpr int Digits = 18;

// The extended values nearest to 10^0 .. 10^350 (correctly rounded, halfway cases to even).
const std::array<long double, 351>& extendedpowers() {
  static const std::array<long double, 351> table = [] {
    std::array<long double, 351> p{};
    BigNat n(1);
    for (std::size_t k = 0; k < p.size(); ++k) {
      const Binary b = roundbig(n, false, 64, true);
      p[k] = std::ldexp(static_cast<long double>(b.sig), b.exp2);
      n.mulpow10(1);
    }
    return p;
  }();
  return table;
}

// 10^k in extended: exact up to 10^27, the nearest extended value beyond.
[[gnu::always_inline]] inline long double extendedpower(int k) noexcept {
  if (k < static_cast<int>(ExactPowers.size())) [[likely]]
    return ExactPowers[static_cast<std::size_t>(k)];
  return extendedpowers()[static_cast<std::size_t>(k)];
}

// |v| * 10^(17 - e), rounded to an integer in the unit's rounding (nearest even). The product
// lies below 2^63, where llrint's conversion (one fistp) rounds as the unit does.
[[gnu::always_inline]] inline std::uint64_t scaledinteger(long double a, int e) noexcept {
  const int n = 17 - e;
  const long double x = n >= 0 ? a * extendedpower(n) : a / extendedpower(-n);
  return static_cast<std::uint64_t>(std::llrint(x));
}

// The binary exponent of a nonzero double: |x| in [2^e, 2^(e+1)). Taken from its bits alone: a
// long double made of it and stored for its exponent would stall the unit.
int binaryexponent(double x) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  if (field != 0) [[likely]]
    return field - 1023;
  // Below the normal range: the fraction times 2^-1074.
  return static_cast<int>(std::bit_width(bits & ((std::uint64_t{1} << 52) - 1))) - 1 - 1074;
}

[[gnu::always_inline]] inline Scaled scaled(Real v) noexcept {
  const long double a = std::fabs(static_cast<long double>(v.value()));
  if (a == 0.0L) return {};
  const int estimate = estimatedexponent(binaryexponent(v.value()));
  constexpr std::uint64_t Low = 100000000000000000u;    // 10^17
  constexpr std::uint64_t High = 1000000000000000000u;  // 10^18
  int e = estimate + 1;
  if (e >= 0 && a < extendedpower(e)) e = estimate;
  std::uint64_t n = scaledinteger(a, e);
  if (n < Low) {
    e = estimate;
    n = scaledinteger(a, e);
  }
  if (n >= High) {
    const std::uint64_t q = n / 10, r = n % 10;
    n = q + ((r > 5 || (r == 5 && (q & 1u) != 0)) ? 1 : 0);
    ++e;
  }
  return {n, e};
}

bool negativesign(Real v) noexcept { return std::signbit(v.value()); }
bool finite(Real v) noexcept { return std::isfinite(v.value()); }  // the double: no 80-bit trip

#else

constexpr int MaxDecimals = 11;
constexpr int MaxKept = 11;
constexpr int Digits = 12;

// The Real48 nearest to 10^k, k = 0..38 (exact up to 10^17).
constexpr std::array<Real48, 39> Powers48 = [] {
  std::array<Real48, 39> p{};
  U128 n = 1;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int length = bitlength128(n);
    std::uint64_t sig;
    if (length <= 40) {
      sig = static_cast<std::uint64_t>(n) << (40 - length);
    } else {
      sig = static_cast<std::uint64_t>(n >> (length - 40));
      if ((n >> (length - 41)) & 1u) ++sig;  // never a halfway case, never a carry out
    }
    p[k] = Real48::make(false, Real48::Bias + length - 1, sig);
    n *= 10;
  }
  return p;
}();

// m / 10^n in Real48 arithmetic.
Real48 scaledown(Real48 m, int n) {
  if (n > 38) return m / Powers48[38] / Powers48[static_cast<std::size_t>(n - 38)];
  if (n > 0) return m / Powers48[static_cast<std::size_t>(n)];
  if (n < -38) return m * Powers48[38] * Powers48[static_cast<std::size_t>(-n - 38)];
  if (n < 0) return m * Powers48[static_cast<std::size_t>(-n)];
  return m;
}

Scaled scaled(Real v) {
  const Real48 m = abs(v);
  if (m.iszero()) return {};
  const Real48 one{1}, ten{10};
  const int estimate = estimatedexponent(m.exponent() - Real48::Bias);
  int e = estimate + 1;
  Real48 s;
  if (e > 0 && e <= 38) {  // a comparison with the table value saves a division
    if (m < Powers48[static_cast<std::size_t>(e)]) e = estimate;
    s = scaledown(m, e);
  } else {
    s = scaledown(m, e);
    if (s < one) {
      e = estimate;
      s = scaledown(m, e);
    }
  }
  if (s >= ten) {  // rounded up to 10 by the scaling
    s = one;
    ++e;
  }
  constexpr std::uint64_t Scale = 100000000000u;  // 10^11
  const int point = Real48::FractionBits - (s.exponent() - Real48::Bias);
  return {static_cast<std::uint64_t>((static_cast<U128>(s.significand()) * Scale) >> point), e};
}

bool negativesign(Real v) noexcept { return v.signbit(); }
constexpr bool finite(Real) noexcept { return true; }

#endif

SignificantDigits significant(const Scaled& s) noexcept {
  SignificantDigits g;
  if (s.n == 0) return g;
  putdigits(g, s.n, Digits);
  g.exponent = s.exponent;
  return g;
}

int writenonfinite(char* out, Real v) noexcept {
  const char* text = "NAN";
  if constexpr (CoprocessorBuild) {
    if (std::isinf(extendedvalue(v))) text = negativesign(v) ? "-INF" : "INF";
  }
  int n = 0;
  while (text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  return n;
}

// `text` right-aligned in w characters; a longer text whole.
void pad(std::string& s, const char* text, int length, int w) {
  const int blanks = std::max(0, w - length);
  s.assign(static_cast<std::size_t>(blanks), ' ');
  s.append(text, static_cast<std::size_t>(length));
}

// The general layout: the kept digits rounded at the decimal asked for by the first digit left
// out, and laid out place by place.
int laydigits(char* out, bool negative, const SignificantDigits& g, int d) noexcept {
  char kept[18];
  int count = 0;
  int e = -1;
  if (g.count > 0) {
    e = g.exponent;
    const int wanted = e + 1 + d;
    if (wanted >= 0) {
      count = std::min({wanted, MaxKept, g.count});
      std::copy(g.digit, g.digit + count, kept);
      // The first digit left out rounds the kept ones.
      if (count < g.count && g.digit[count] >= '5') {
        int k = count - 1;
        while (k >= 0 && kept[k] == '9') kept[k--] = '0';
        if (k >= 0) {
          ++kept[k];
        } else {  // the carry ran out of the first digit
          kept[0] = '1';
          count = 1;
          ++e;
        }
      }
    }
    if (count == 0) e = -1;
  }
  const auto digitat = [&](int place) {
    const int index = e - place;
    return index >= 0 && index < count ? kept[index] : '0';
  };
  int n = 0;
  if (negative) out[n++] = '-';
  for (int place = std::max(e, 0); place >= 0; --place) out[n++] = digitat(place);
  if (d > 0) {
    out[n++] = '.';
    for (int place = -1; place >= -d; --place) out[n++] = digitat(place);
  }
  return n;
}

// The largest number of digits, integer part and decimals, that the text of the units takes.
constexpr int MaxUnitDigits = 18;

// The text as a count of units of its last decimal, where it has at most MaxUnitDigits digits
// (wanted, the digits down to that decimal): the same rounding as laydigits, on the integer.
// The kept digits are the first min(wanted, MaxKept) of n; the first digit left out rounds them
// up when it is 5 or more, which is adding 5 at its place before the cut. A carry out of the
// first digit gives the next power of ten, as the carry of laydigits does.
std::uint64_t units(const Scaled& s, int wanted) noexcept {
  if (s.n == 0 || wanted < 0) return 0;
  const int count = std::min(wanted, MaxKept);
  std::uint64_t kept = s.n;
  if (count < Digits) {
    const std::size_t cut = static_cast<std::size_t>(Digits - count);
    kept = dividedbypower(s.n + 5 * IntegerPowers[cut - 1], cut);  // below 2^61
  }
  return kept * IntegerPowers[static_cast<std::size_t>(wanted - count)];
}

// The number of decimal digits of n, at least 1.
int digitcount(std::uint64_t n) noexcept {
  n |= 1;  // the same count, and 0 has one digit
  const int guess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;  // the count or one less
  return guess + (n >= IntegerPowers[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// The text of `units` units of 10^-d (below 2^62), at least one digit before the point and d
// after it, right-aligned in w characters (a longer text whole), written from its end backwards
// without a copy; returns the characters written.
[[gnu::always_inline]] inline int layunits(char* out, bool negative, std::uint64_t units, int d,
                                           int w = 0) noexcept {
  const auto k = static_cast<std::size_t>(d);
  const std::uint64_t whole = dividedbypower(units, k);
  std::uint64_t fraction = units - whole * IntegerPowers[k];
  const int length = (negative ? 1 : 0) + digitcount(whole) + (d > 0 ? d + 1 : 0);
  const int field = std::max(w, length);
  constexpr int Usual = 16;  // a field of at most this many characters gets its blanks at once
  if (field <= Usual) std::memcpy(out, "                ", Usual);
  char* p = out + field;
  if (d > 0) {
    for (int place = d; place >= 2; place -= 2) {
      p -= 2;
      std::memcpy(p, &DigitPairs[2 * (fraction % 100)], 2);
      fraction /= 100;
    }
    if (d % 2 != 0) *--p = static_cast<char>('0' + fraction);
    *--p = '.';
  }
  p = writtendigits(p, whole);
  if (negative) *--p = '-';
  if (field > Usual) std::memset(out, ' ', static_cast<std::size_t>(p - out));
  return field;
}

// The field of `units` units of 10^-2 (below 10^6) right-aligned in w characters, w at most 8
// (the data files' fields), made in one 64-bit word without a branch: "dddd.dd" with the leading
// zeros of the whole part made blanks and the sign before the first digit. Writes 8 bytes.
int twodecimalfield(char* out, bool negative, std::uint64_t units, int w) noexcept {
  static_assert(std::endian::native == std::endian::little);  // as the 80-bit values are
  const std::uint64_t whole = units / 100;
  const auto pair = [](std::uint64_t k) {
    std::uint16_t p;
    std::memcpy(&p, &DigitPairs[2 * k], 2);
    return std::uint64_t{p};
  };
  // Bytes 1 to 7 (the text's first character at the lowest address) "dddd.dd", byte 0 a blank.
  std::uint64_t f = ' ' | pair(whole / 100) << 8 | pair(whole % 100) << 24 |
                    std::uint64_t{'.'} << 40 | pair(units % 100) << 48;
  const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
  const std::uint64_t lead = (std::uint64_t{1} << (8 * (5 - digits))) - 1;  // blank and zeros
  f = (f & ~lead) | (0x2020202020202020u & lead);
  f ^= (std::uint64_t{negative} * ('-' ^ ' ')) << (8 * (4 - digits));
  const int field = std::max(w, (negative ? 1 : 0) + digits + 3);
  f >>= 8 * (8 - field);
  std::memcpy(out, &f, 8);
  return field;
}

// A text of few decimals (the data files' two) comes straight from the binary value where that
// gives the same units as the significant digits: x = |v| 10^d is m 5^d 2^-s exactly (m the
// significand), and the units are x rounded to the nearest integer, halfway cases up, unless the
// fraction of x lies so near one half that the significant digits could round the other way.
// The digits n differ from the exact X = |v| 10^(Digits - 1 - e) by less than ScaledError units
// (coprocessor build: the product's rounding to 64 bits, at most X 2^-64 < 0.06, and the one to
// an integer, 0.5; standard build: the scaling's rounding to 40 bits, X 2^-39 < 1.82, and the cut
// to an integer, 1). The units the digits give are n / 10^cut rounded the same way, cut =
// Digits - (e + 1 + d) digits below the last decimal, so they are x's units unless the fraction
// of x lies within ScaledError 10^(e + 1 + d - Digits) < ScaledError 2^(E + 1) 10^(d + 1 - Digits)
// of one half (|v| < 2^(E + 1)). In units of 2^-64 that bound is below 2^(E + TieShift[d] - 2).
constexpr int QuickDecimals = 4;
constexpr std::uint64_t ScaledError = CoprocessorBuild ? 1 : 3;
// The smallest S with 10^(Digits - 1 - d) 2^S >= ScaledError 2^65, and 2 more.
constexpr std::array<int, QuickDecimals + 1> TieShift = [] {
  std::array<int, QuickDecimals + 1> t{};
  for (std::size_t d = 0; d < t.size(); ++d) {
    const U128 p = IntegerPowers[static_cast<std::size_t>(Digits - 1) - d];
    int shift = 0;
    while ((p << shift) < (U128{ScaledError} << 65)) ++shift;
    t[d] = shift + 2;
  }
  return t;
}();
// The largest binary exponent E taken there: the bound stays below 2^62, a quarter, and the text
// below 10^(MaxKept - d), all of whose digits are kept (e + 1 + d <= MaxKept).
constexpr std::array<int, QuickDecimals + 1> QuickExponents = [] {
  std::array<int, QuickDecimals + 1> t{};
  for (std::size_t d = 0; d < t.size(); ++d) {
    int e = 62 - TieShift[d];
    while ((U128{1} << (e + 1)) > IntegerPowers[static_cast<std::size_t>(MaxKept) - d]) --e;
    t[d] = e;
  }
  return t;
}();

constexpr std::array<std::uint64_t, QuickDecimals + 1> Fives = {1, 5, 25, 125, 625};
// quickunits where the fraction lies too near one half (no count of units is this large).
constexpr std::uint64_t Undecided = ~std::uint64_t{0};

// The units of 10^-d in |v| = m 2^(E - fractionbits) (m with its leading bit at fractionbits),
// d up to QuickDecimals, or Undecided.
[[gnu::always_inline]] inline std::uint64_t quickunits(std::uint64_t m, int E, int fractionbits,
                                                       int d) noexcept {
  const auto k = static_cast<std::size_t>(d);
  if (E > QuickExponents[k]) return Undecided;
  const int s = fractionbits - E - d;              // at least 1 below QuickExponents
  if (s >= 128) return 0;                          // x below 2^-64
  const U128 x = (U128{m * Fives[k]} << 64) >> s;  // x in 64.64 fixed point, cut below
  const auto fraction = static_cast<std::uint64_t>(x);
  const int place = E + TieShift[k];
  const std::uint64_t margin = place > 0 ? std::uint64_t{1} << place : 1;
  constexpr std::uint64_t Half = std::uint64_t{1} << 63;
  const auto whole = static_cast<std::uint64_t>(x >> 64);
  if (fraction >= Half + margin) return whole + 1;
  if (fraction < Half - margin - 1) return whole;  // also with the bits cut below
  return Undecided;
}

#if TERRAX_COPROCESSOR
[[gnu::always_inline]] inline std::uint64_t quickunits(Real v, int d) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(v.value());
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  if (field == 0) return 0;  // zero, or far below every unit
  constexpr std::uint64_t Leading = std::uint64_t{1} << 52;
  return quickunits((bits & (Leading - 1)) | Leading, field - 1023, 52, d);
}
#else
[[gnu::always_inline]] inline std::uint64_t quickunits(Real v, int d) noexcept {
  if (v.iszero()) return 0;
  return quickunits(v.significand(), v.exponent() - Real48::Bias, Real48::FractionBits, d);
}
#endif

// ---------------------------------------------------------------------------------------------
// Reading.

// A token taken apart: the digits stay where they stand in the token, so that a token of any
// length is read without a copy.
struct ParsedToken {
  bool negative = false;
  std::string_view whole;     // the digits before the point
  std::string_view fraction;  // the digits after it
  long exponentpart = 0;
  std::size_t leadingzeros = 0;  // of whole + fraction, before the first significant digit
  std::size_t count = 0;         // significant digits: the rest of whole + fraction
  std::uint64_t small = 0;       // their value while count <= 19

  // Significant digit k (0-based) as a number.
  std::uint32_t digit(std::size_t k) const noexcept {
    const std::size_t at = leadingzeros + k;
    const char c = at < whole.size() ? whole[at] : fraction[at - whole.size()];
    return static_cast<std::uint32_t>(c - '0');
  }
};

bool isdigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view digitrun(std::string_view t, std::size_t& i) noexcept {
  const std::size_t start = i;
  while (i < t.size() && isdigit(t[i])) ++i;
  return t.substr(start, i - start);
}

bool parsetoken(std::string_view t, ParsedToken& p) noexcept {
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) p.negative = t[i++] == '-';
  p.whole = digitrun(t, i);
  bool point = false;
  if (i < n && t[i] == '.') {
    point = true;
    ++i;
    p.fraction = digitrun(t, i);
  }
  if (p.whole.empty() && !point) return false;
  if (i < n && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= n || !isdigit(t[i])) return false;
    long e = 0;
    while (i < n && isdigit(t[i])) {
      if (e < 1000000) e = e * 10 + (t[i] - '0');  // far beyond every limit: stop growing
      ++i;
    }
    p.exponentpart = negative ? -e : e;
  }
  if (i != n) return false;
  const std::size_t total = p.whole.size() + p.fraction.size();
  while (p.leadingzeros < total && p.digit(0) == 0) ++p.leadingzeros;
  p.count = total - p.leadingzeros;
  for (std::size_t k = 0; k < p.count && k < 19; ++k) p.small = p.small * 10 + p.digit(k);
  return true;
}

BigNat bigdigits(const ParsedToken& p) {
  BigNat n;
  for (std::size_t k = 0; k < p.count; ++k) n.muladd(10, p.digit(k));
  return n;
}

// ---------------------------------------------------------------------------------------------
// The 128-bit approximation of a decimal.

// A positive number sig * 2^exp2 with bit 127 of sig set.
struct Wide {
  U128 sig;
  int exp2;
};

// The top 128 bits of a * b (both with bit 127 set), cut toward zero, and the exponent they bring.
constexpr Wide mulwide(const Wide& a, const Wide& b) noexcept {
  constexpr U128 Low = ~std::uint64_t{0};
  const U128 a1 = a.sig >> 64, a0 = a.sig & Low, b1 = b.sig >> 64, b0 = b.sig & Low;
  const U128 low = a0 * b0, mid1 = a1 * b0, mid2 = a0 * b1;
  const U128 mid = (low >> 64) + (mid1 & Low) + (mid2 & Low);
  U128 high = a1 * b1 + (mid1 >> 64) + (mid2 >> 64) + (mid >> 64);
  const U128 rest = (mid << 64) | (low & Low);  // the low 128 bits
  int exp2 = a.exp2 + b.exp2 + 128;
  if ((high >> 127) == 0) {  // the product lies in [2^254, 2^255): one bit more from below
    high = (high << 1) | (rest >> 127);
    --exp2;
  }
  return {high, exp2};
}

constexpr Wide normalised(U128 n) noexcept {
  const int shift = 128 - bitlength128(n);
  return {n << shift, -shift};
}

constexpr int PowerStep = 27;
// 10^(27 j) for j from -MinStep to MaxStep: beyond every power a token within range can need
// (the value's decimal exponent lies in -4940..4934, and up to 38 digits are taken).
constexpr int MinStep = 186, MaxStep = 184;

constexpr std::array<Wide, MinStep + MaxStep + 1> StepPowers = [] {
  std::array<Wide, MinStep + MaxStep + 1> t{};
  U128 tenstep = 1;
  for (int k = 0; k < PowerStep; ++k) tenstep *= 10;
  const Wide up = normalised(tenstep);  // exact
  // 2^217 / 10^27, cut: its top bit is bit 127.
  U128 quotient = 0, remainder = 1;
  for (int k = 0; k <= 217; ++k) {
    quotient <<= 1;
    if (remainder >= tenstep) {
      remainder -= tenstep;
      quotient |= 1;
    }
    remainder <<= 1;
  }
  const Wide down{quotient, -217};
  t[MinStep] = {U128{1} << 127, -127};
  for (int j = 1; j <= MaxStep; ++j) t[MinStep + j] = mulwide(t[MinStep + j - 1], up);
  for (int j = 1; j <= MinStep; ++j) t[MinStep - j] = mulwide(t[MinStep - j + 1], down);
  return t;
}();

constexpr std::array<Wide, PowerStep> SmallPowers = [] {
  std::array<Wide, PowerStep> t{};
  U128 n = 1;
  for (auto& w : t) {
    w = normalised(n);
    n *= 10;
  }
  return t;
}();

// Units of the approximation's last bit that it may lie below the value.
constexpr U128 ApproxError = 4096;

#if !TERRAX_COPROCESSOR
// Whether the digits of p, read as an integer, stay within the Real48 range once rounded to 40
// bits: below 2^127 - 2^86, the halfway point above the largest Real48 (2^127 - 2^87), from
// which the rounding carries into 2^127. Forty digits or more are beyond it at once.
bool digitsfit(const ParsedToken& p) noexcept {
  constexpr U128 Bound = (U128{1} << 127) - (U128{1} << 86);
  constexpr std::size_t Exact = 38;  // digits that always fit in 128 bits
  if (p.count > Exact + 1) return false;
  U128 d = 0;
  for (std::size_t k = 0; k < p.count && k < Exact; ++k) d = d * 10 + p.digit(k);
  if (p.count <= Exact) return d < Bound;
  return d <= Bound / 10 && d * 10 + p.digit(Exact) < Bound;
}
#endif

// 5^(27 j) for j = 0..MinStep, exact: the comparisons of the rare tokens that the approximation
// leaves undecided start from these.
const std::vector<BigNat>& fivepowers() {
  static const std::vector<BigNat> table = [] {
    std::vector<BigNat> t;
    t.reserve(MinStep + 1);
    BigNat n(1);
    for (int j = 0; j <= MinStep; ++j) {
      t.push_back(n);
      n.muladd(1220703125u, 0);  // 5^13
      n.muladd(1220703125u, 0);
      n.muladd(5u, 0);
    }
    return t;
  }();
  return table;
}

// 5^k, for k up to 27 MinStep + 26.
BigNat fivepower(long k) {
  constexpr std::uint32_t Small[] = {1,       5,        25,        125,        625,
                                     3125,    15625,    78125,     390625,     1953125,
                                     9765625, 48828125, 244140625, 1220703125u};
  BigNat n = fivepowers()[static_cast<std::size_t>(k / PowerStep)];
  for (long r = k % PowerStep; r > 0; r -= 13) n.muladd(Small[std::min(r, 13L)], 0);
  return n;
}

// Whether the decimal digits of p times 10^power lie below (-1), on (0) or above (1) the
// halfway point (2 s + 1) * 2^(g - 1), by exact integer arithmetic.
int comparehalfway(const ParsedToken& p, long power, std::uint64_t s, int g) {
  BigNat left = bigdigits(p);
  BigNat right(s);
  right.shiftleft(1);
  right.muladd(1, 1);
  long eleft = 0, eright = g - 1;  // the powers of two of each side
  if (power >= 0) {
    left = product(left, fivepower(power));
    eleft = power;
  } else {
    right = product(right, fivepower(-power));
    eright -= power;
  }
  if (eleft > eright) {
    left.shiftleft(static_cast<int>(eleft - eright));
  } else {
    right.shiftleft(static_cast<int>(eright - eleft));
  }
  return compare(left, right);
}

// sig * 2^exp2 (bits significant bits), or the next number up.
Binary roundedup(std::uint64_t sig, int exp2, bool up, int bits) noexcept {
  if (up) {
    ++sig;
    if (bits == 64 ? sig == 0 : sig >> bits != 0) {  // carried into a new leading bit
      sig = std::uint64_t{1} << (bits - 1);
      ++exp2;
    }
  }
  return {sig, exp2};
}

// The decimal digits of p times 10^power, rounded to `bits` significant bits: from the
// approximation where it decides the rounding, else by an exact comparison with the halfway
// point next to it.
Binary nearest(const ParsedToken& p, long power, int bits, bool tieseven) {
  constexpr std::size_t MaxTaken = 38;
  const std::size_t taken = std::min(p.count, MaxTaken);
  U128 d = 0;
  for (std::size_t k = 0; k < taken; ++k) d = d * 10 + p.digit(k);
  const long scaled = power + static_cast<long>(p.count - taken);
  const long step = scaled >= 0 ? scaled / PowerStep : -((-scaled + PowerStep - 1) / PowerStep);
  if (step >= -MinStep && step <= MaxStep) {
    const auto rest = static_cast<std::size_t>(scaled - step * PowerStep);
    const Wide a = mulwide(mulwide(normalised(d), SmallPowers[rest]),
                           StepPowers[static_cast<std::size_t>(step + MinStep)]);
    const int dropped = 128 - bits;
    const U128 below = a.sig & ((U128{1} << dropped) - 1);
    const U128 half = U128{1} << (dropped - 1);
    const auto sig = static_cast<std::uint64_t>(a.sig >> dropped);
    const int exp2 = a.exp2 + dropped;
    if (below > half || half - below > ApproxError) return roundedup(sig, exp2, below > half, bits);
    // The value lies within the error of the halfway point above sig: on which side?
    if (power >= -PowerStep * MinStep && power <= PowerStep * MinStep) {
      const int side = comparehalfway(p, power, sig, exp2);
      return roundedup(sig, exp2, side > 0 || (side == 0 && (!tieseven || (sig & 1u) != 0)), bits);
    }
  }
  return exactround(bigdigits(p), static_cast<int>(power), bits, tieseven);
}

std::optional<RealExt> invalidnumber() noexcept { return std::nullopt; }

// The common token: an optional sign and 1 to 19 digits with at most one point among them, no
// exponent part. Any other token gives nothing here and is read by the general way.
struct ShortToken {
  bool negative;
  std::uint64_t digits;  // their value
  int decimals;          // the digits after the point
};
std::optional<ShortToken> shorttoken(std::string_view t) noexcept {
  const char* p = t.data();
  const char* const end = p + t.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t digits = 0;
  int count = 0;
  const char* point = nullptr;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit < 10) {
      digits = digits * 10 + digit;  // wraps only beyond 19 digits, which are refused below
      ++count;
    } else if (*p == '.' && point == nullptr) {
      point = p;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0 || count > 19) return std::nullopt;
  return ShortToken{negative, digits, point != nullptr ? static_cast<int>(end - point - 1) : 0};
}

// digits * 10^power for at most 19 digits and |power| <= 27: one extended multiplication or
// division of exact operands, which is already the correct extended result. The standard build
// rounds it once more to 40 bits, which is the correct Real48 unless the extended result lies
// exactly on a halfway point of Real48: then it gives nothing, and the caller converts exactly.
long double extendeddecimal(std::uint64_t digits, long power) noexcept {
  long double x = static_cast<long double>(digits);
  if (power > 0) x *= ExactPowers[static_cast<std::size_t>(power)];
  if (power < 0) x /= ExactPowers[static_cast<std::size_t>(-power)];
  return x;
}
#if TERRAX_COPROCESSOR
long double shortdecimal(std::uint64_t digits, long power) noexcept {
  return extendeddecimal(digits, power);
}
#else
std::optional<Binary> shortdecimal(std::uint64_t digits, long power) noexcept {
  const ExtendedParts parts = partsof(extendeddecimal(digits, power));
  const std::uint64_t bits = parts.significand;
  if ((bits & 0xFFFFFFu) == 0x800000u) return std::nullopt;  // on a halfway point of Real48
  Binary b{(bits >> 24) + ((bits >> 23) & 1u), parts.exponent - 39};
  if (b.sig >> 40 != 0) {
    b.sig >>= 1;
    ++b.exp2;
  }
  return b;
}
#endif

}  // namespace

// ---------------------------------------------------------------------------------------------

int intchars(char* out, long i) noexcept {
  char digits[IntCharsCapacity];
  char* const end = digits + sizeof digits;
  char* const start = writtendigits(
      end, i < 0 ? 0ul - static_cast<unsigned long>(i) : static_cast<unsigned long>(i));
  int length = 0;
  if (i < 0) out[length++] = '-';
  std::memcpy(out + length, start, static_cast<std::size_t>(end - start));
  return length + static_cast<int>(end - start);
}

std::string inttext(long i, int w) {
  char text[IntCharsCapacity];
  std::string s;
  pad(s, text, intchars(text, i), w);
  return s;
}

int realchars(char* out, Real v, int d) {
  if (!finite(v)) return writenonfinite(out, v);
  d = std::clamp(d, 0, MaxDecimals);
  if (d <= QuickDecimals) {
    if (const std::uint64_t u = quickunits(v, d); u != Undecided)
      return layunits(out, negativesign(v), u, d);
  }
  const Scaled s = scaled(v);
  const int wanted = s.exponent + 1 + d;
  if (s.n != 0 && wanted > MaxUnitDigits) return laydigits(out, negativesign(v), significant(s), d);
  return layunits(out, negativesign(v), units(s, wanted), d);
}

int realfield(char* out, Real v, int w, int d) {
  if (finite(v) && d <= QuickDecimals) {
    const int k = std::max(d, 0);
    if (const std::uint64_t u = quickunits(v, k); u != Undecided) {
      // The data files' fields in one word, their two decimals laid out with the constant.
      if (k == 2 && u < 1000000 && w <= 8) return twodecimalfield(out, negativesign(v), u, w);
      return k == 2 ? layunits(out, negativesign(v), u, 2, w)
                    : layunits(out, negativesign(v), u, k, w);
    }
  }
  char text[RealCharsCapacity];
  const int length = realchars(text, v, d);
  const int blanks = std::max(0, w - length);
  std::memset(out, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(out + blanks, text, static_cast<std::size_t>(length));
  return blanks + length;
}

int realcharsbydigits(char* out, Real v, int d) {
  if (!finite(v)) return writenonfinite(out, v);
  d = std::clamp(d, 0, MaxDecimals);
  return laydigits(out, negativesign(v), significant(scaled(v)), d);
}

std::string realtext(Real v, int w, int d) {
  char text[RealCharsCapacity];
  std::string s;
  pad(s, text, realchars(text, v, d), w);
  return s;
}

std::optional<RealExt> parsenumber(std::string_view token) noexcept {
  if (const std::optional<ShortToken> t = shorttoken(token)) {
#if TERRAX_COPROCESSOR
    if (t->digits == 0) return Ext(t->negative ? -0.0L : 0.0L);
    const long double x = shortdecimal(t->digits, -t->decimals);
    return Ext(t->negative ? -x : x);
#else
    if (t->digits == 0) return Real48{};
    if (const std::optional<Binary> b = shortdecimal(t->digits, -t->decimals))
      return Real48::make(t->negative, b->exp2 + 39 + Real48::Bias, b->sig);  // never beyond
#endif
  }
  return parsenumberbydigits(token);
}

std::optional<RealExt> parsenumberbydigits(std::string_view token) noexcept {
  ParsedToken p;
  if (!parsetoken(token, p)) return invalidnumber();
  const long power = p.exponentpart - static_cast<long>(p.fraction.size());
#if TERRAX_COPROCESSOR
  if (p.exponentpart < -4998 || p.exponentpart > 4998) return invalidnumber();
  if (p.count == 0) return Ext(p.negative ? -0.0L : 0.0L);
  long double x;
  if (p.count <= 19 && power >= -27 && power <= 27) {
    x = shortdecimal(p.small, power);
  } else {
    // The value lies in [10^(magnitude-1), 10^magnitude): far outside the extended range it
    // needs no exact work.
    const long magnitude = static_cast<long>(p.count) + power;
    if (magnitude - 1 > 4933) return invalidnumber();  // beyond 1.19e4932
    if (magnitude < -4940) return Ext(p.negative ? -0.0L : 0.0L);
    const Binary b = nearest(p, power, 64, true);
    const int exponent = b.exp2 + 63;
    if (exponent > 16383) return invalidnumber();
    if (exponent < -16382) return Ext(p.negative ? -0.0L : 0.0L);
    x = std::ldexp(static_cast<long double>(b.sig), b.exp2);
  }
  return Ext(p.negative ? -x : x);
#else
  if (p.exponentpart < -63 || p.exponentpart > 63) return invalidnumber();
  if (power < -74 || power > 38) return invalidnumber();
  if (p.count == 0) return Real48{};
  std::optional<Binary> b;
  if (p.count <= 19 && power >= -27 && power <= 27) b = shortdecimal(p.small, power);
  if (!b) {
    if (!digitsfit(p)) return invalidnumber();
    b = nearest(p, power, 40, false);
  }
  const int exponent = b->exp2 + 39 + Real48::Bias;
  if (exponent > 255) return invalidnumber();
  return Real48::make(p.negative, exponent, b->sig);  // below the range: zero
#endif
}

}  // namespace TX_BUILD
}  // namespace tx
