#include "format.hpp"

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tx::cli {

namespace {

constexpr char Pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The sixteen digits of `value` (below 10^16, leading zeros written) at `out`.
void sixteendigits(char* out, std::uint64_t value) noexcept {
  const auto high = static_cast<std::uint32_t>(value / 100000000);
  const auto low = static_cast<std::uint32_t>(value % 100000000);
#if defined(__SSE2__)
  // Both halves at once, in 16-bit lanes: each half split into two of four digits (x / 10^4 as
  // x * 0xD1B71759 >> 45), each of those spread over four lanes and divided by 10^3, 10^2, 10 and
  // 1 by multiplications (the high halves of 16-bit products, exact for numbers below 10^4, the
  // lanes scaled by 4 first), and each digit left by taking off ten times the lane before.
  const auto half = [](std::uint32_t v) {
    const __m128i x = _mm_cvtsi32_si128(static_cast<int>(v));
    const __m128i thousands =
        _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
    const __m128i units = _mm_sub_epi32(x, _mm_mul_epu32(thousands, _mm_set1_epi32(10000)));
    const __m128i quads = _mm_slli_epi64(_mm_unpacklo_epi16(thousands, units), 2);
    const __m128i pairs = _mm_unpacklo_epi16(quads, quads);
    const __m128i lanes = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i scaled = _mm_mulhi_epu16(
        lanes, _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768));
    const __m128i heads = _mm_mulhi_epu16(
        scaled, _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768));
    return _mm_sub_epi16(heads, _mm_slli_epi64(_mm_mullo_epi16(heads, _mm_set1_epi16(10)), 16));
  };
  const __m128i digits = _mm_add_epi8(_mm_packus_epi16(half(high), half(low)), _mm_set1_epi8('0'));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
#else
  // Eight digits (leading zeros written) a pair at a time.
  const auto eightdigits = [](char* at, std::uint32_t v) {
    const std::uint32_t upper = v / 10000, lower = v % 10000;
    std::memcpy(at, Pairs + 2 * (upper / 100), 2);
    std::memcpy(at + 2, Pairs + 2 * (upper % 100), 2);
    std::memcpy(at + 4, Pairs + 2 * (lower / 100), 2);
    std::memcpy(at + 6, Pairs + 2 * (lower % 100), 2);
  };
  eightdigits(out, high);
  eightdigits(out + 8, low);
#endif
}

// The number of decimal digits of `value` (at least 1).
int digitcount(std::uint64_t value) noexcept {
  const int guess = (64 - std::countl_zero(value | 1)) * 1233 >> 12;
  return guess + (value >= PowersOfTen[static_cast<std::size_t>(guess)] ? 1 : 0);
}

}  // namespace

char* shortest(char* first, char* last, double value) noexcept {
  // Zero, infinities and NaN go to std::to_chars, and so do the integers from 2^53 up whose
  // fixed form is the shorter: std::to_chars writes such an integer exactly, which may hold other
  // digits than the shortest ones followed by zeros. Below 2^53 an integer's shortest digits and
  // zeros are its exact value.
  constexpr double Exact = 9007199254740992.0;  // 2^53
  // The layouts below copy in pieces of fixed length, past the end of the text: they need this
  // much room, and take the digits from a buffer with room past them too.
  constexpr std::ptrdiff_t Room = 48;
  if (!std::isfinite(value) || value == 0 || last - first < Room)
    return std::to_chars(first, last, value).ptr;
  const auto decimal = fmt::detail::dragonbox::to_decimal(std::abs(value));
  const std::uint64_t digits = decimal.significand;  // at most 17 digits
  const int exponent = decimal.exponent;             // value = digits * 10^exponent
  // The 17 places of the digits, leading zeros first; the n digits themselves from `d`.
  char text[48];
  text[0] = static_cast<char>('0' + digits / 10000000000000000u);
  const std::uint64_t rest = digits % 10000000000000000u;
  sixteendigits(text + 1, rest);
  const int n = digitcount(digits);
  const char* const d = text + 17 - n;
  const int power = exponent + n - 1;  // the exponent of the scientific form
  const int scientific = n + (n > 1 ? 1 : 0) + 2 + (power >= 100 || power <= -100 ? 3 : 2);
  const int fixed = exponent >= 0 ? n + exponent : (n + exponent > 0 ? n + 1 : 2 - exponent);
  if (fixed <= scientific && exponent > 0 && std::abs(value) >= Exact)
    return std::to_chars(first, last, value).ptr;
  char* p = first;
  // The sign without a branch (half the numbers of a map are negative, at random).
  *p = '-';
  p += std::signbit(value) ? 1 : 0;
  if (fixed <= scientific) {
    // Fixed beats scientific only with at most 5 zeros after the digits, or 4 after the point.
    if (exponent >= 0) {
      std::memcpy(p, d, 17);
      std::memset(p + n, '0', 8);
      return p + n + exponent;
    }
    if (const int whole = n + exponent; whole > 0) {
      std::memcpy(p, d, 16);
      p[whole] = '.';
      std::memcpy(p + whole + 1, d + whole, 16);
      return p + n + 1;
    }
    std::memcpy(p, "0.000000", 8);
    p += 2 - (n + exponent);
    std::memcpy(p, d, 17);
    return p + n;
  }
  *p = *d;
  p[1] = '.';
  std::memcpy(p + 2, d + 1, 16);
  p += n > 1 ? n + 1 : 1;
  *p++ = 'e';
  *p++ = power < 0 ? '-' : '+';
  const int magnitude = power < 0 ? -power : power;
  if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
  std::memcpy(p, Pairs + 2 * (magnitude % 100), 2);
  return p + 2;
}

char* NumberText::write(char* first, char* last, double value) const noexcept {
  return decimals_ ? std::to_chars(first, last, value, std::chars_format::fixed, *decimals_).ptr
                   : shortest(first, last, value);
}

char* NumberText::line(char* first, double a, char between, double b) const noexcept {
  char* const last = first + LineRoom;
  char* p = write(first, last, a);
  *p++ = between;
  p = write(p, last, b);
  *p++ = '\n';
  return p;
}

void NumberText::line(std::string& out, double a, char between, double b) const {
  const std::size_t at = out.size();
  out.resize(at + LineRoom);
  out.resize(static_cast<std::size_t>(line(out.data() + at, a, between, b) - out.data()));
}

void NumberText::append(std::string& out, double value) const {
  char buffer[LongestText];
  out.append(buffer, write(buffer, buffer + sizeof buffer, value));
}

std::string_view statusword(const Vertex& v) noexcept {
  switch (v.mark) {
    case Mark::ok:
      return "ok";
    case Mark::cut:
      return "cut";
    case Mark::added:
      return "added";
    case Mark::suspect:
      return "no_solution";
    case Mark::failed:
      break;
  }
  switch (v.why) {
    case Why::not_a_number:
      return "not_a_number";
    case Why::one_number:
      return "one_number";
    case Why::not_finite:
      return "not_finite";
    case Why::latitude:
      return "latitude_out_of_range";
    case Why::outside_map:
      return "outside_map";
    case Why::no_solution:
      return "no_solution";
    case Why::arithmetic:
      return "arithmetic_failure";
    case Why::solver:
      return "no_convergence";
    case Why::none:
      break;
  }
  return "failed";
}

namespace {

void integer(std::string& out, long value) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Every ring of a feature as a path of its own, for the formats that have only lines.
template <typename Visit>
void eachpath(const Feature& f, Visit visit) {
  for (const Part& part : f.parts)
    for (const Path& ring : part.rings) visit(ring);
}

}  // namespace

XYText::XYText(std::string& out, const NumberText& numbers)
    : out_(out), numbers_(numbers), used_(out.size()) {}

XYText::~XYText() { out_.resize(used_); }

void XYText::add(const Feature& f) {
  // The lines are written through a pointer into the string, which is kept longer than what is
  // written by at least the longest line: it grows some lines at a time, each byte of it filled
  // once, just before the lines are written over it.
  constexpr std::size_t Ahead = 16 * NumberText::LineRoom;
  char* w = out_.data() + used_;
  const auto room = [&] {
    used_ = static_cast<std::size_t>(w - out_.data());
    if (out_.size() - used_ < NumberText::LineRoom) {
      out_.resize(used_ + Ahead);
      w = out_.data() + used_;
    }
  };
  const auto end = [&] {
    room();
    std::memcpy(w, "-9999\n", 6);
    w += 6;
  };
  bool any = false;
  eachpath(f, [&](const Path& path) {
    any = true;
    bool broken = false;  // a terminator was written for the vertex before
    for (const Vertex& v : path) {
      if (v.mark == Mark::failed) {
        end();
        broken = true;
        continue;
      }
      if (v.start && !broken) end();
      broken = false;
      room();
      w = numbers_.line(w, v.a, ' ', v.b);
    }
    end();
  });
  if (!any) end();
  used_ = static_cast<std::size_t>(w - out_.data());
}

void formatxy(const Batch& batch, const NumberText& numbers, std::string& out) {
  XYText text(out, numbers);
  for (const Feature& f : batch.features) text.add(f);
}

std::string csvheader(bool sheet) {
  return sheet ? "segment,point,line,x,y,status\n" : "segment,point,line,lon,lat,status\n";
}

void formatcsv(const Batch& batch, const NumberText& numbers, std::string& out) {
  for (const Feature& f : batch.features) {
    long point = 0;
    eachpath(f, [&](const Path& path) {
      for (const Vertex& v : path) {
        integer(out, f.segment);
        out += ',';
        integer(out, ++point);
        out += ',';
        if (v.line != 0) integer(out, v.line);
        out += ',';
        if (v.mark != Mark::failed) {
          numbers.append(out, v.a);
          out += ',';
          numbers.append(out, v.b);
        } else {
          out += ',';
        }
        out += ',';
        out += statusword(v);
        out += '\n';
      }
    });
  }
}

std::pair<long, long> sourcelines(const Feature& feature) noexcept {
  long first = 0, last = 0;
  for (const Part& part : feature.parts)
    for (const Path& ring : part.rings)
      for (const Vertex& v : ring) {
        if (v.line == 0) continue;
        if (first == 0 || v.line < first) first = v.line;
        last = std::max(last, v.line);
      }
  return {first, last};
}

namespace {

void jsonstring(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void jsonvalue(std::string& out, const Value& v, const NumberText& numbers) {
  if (const auto* i = std::get_if<long long>(&v)) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *i).ptr);
  } else if (const auto* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d))
      numbers.append(out, *d);
    else
      out += "null";
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    jsonstring(out, *s);
  } else {
    out += "null";
  }
}

void jsonposition(std::string& out, const Vertex& v, const NumberText& numbers) {
  out += '[';
  numbers.append(out, v.a);
  out += ',';
  numbers.append(out, v.b);
  out += ']';
}

void jsonpath(std::string& out, const Path& path, const NumberText& numbers) {
  out += '[';
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ',';
    jsonposition(out, path[i], numbers);
  }
  out += ']';
}

// RFC 7946 (3.1.6): exterior rings counterclockwise, holes clockwise.
Path oriented(const Path& ring, bool outer) {
  double area = 0;
  for (std::size_t i = 1; i < ring.size(); ++i)
    area += (ring[i - 1].a * ring[i].b - ring[i].a * ring[i - 1].b);
  Path r = ring;
  if ((area > 0) != outer) std::reverse(r.begin(), r.end());
  return r;
}

void jsongeometry(std::string& out, const Feature& f, const NumberText& numbers) {
  if (f.shape == Shape::point) {
    std::vector<const Vertex*> points;
    eachpath(f, [&](const Path& p) {
      for (const Vertex& v : p)
        if (v.mark != Mark::failed) points.push_back(&v);
    });
    if (points.empty()) {
      out += "null";
    } else if (points.size() == 1 && !f.multi) {
      out += R"({"type":"Point","coordinates":)";
      jsonposition(out, *points.front(), numbers);
      out += '}';
    } else {
      out += R"({"type":"MultiPoint","coordinates":[)";
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ',';
        jsonposition(out, *points[i], numbers);
      }
      out += "]}";
    }
    return;
  }
  if (f.shape == Shape::polygon) {
    if (f.parts.empty()) {
      out += "null";
      return;
    }
    const bool multi = f.parts.size() > 1 || f.multi;
    out +=
        multi ? R"({"type":"MultiPolygon","coordinates":[)" : R"({"type":"Polygon","coordinates":)";
    for (std::size_t p = 0; p < f.parts.size(); ++p) {
      if (p) out += ',';
      out += '[';
      for (std::size_t r = 0; r < f.parts[p].rings.size(); ++r) {
        if (r) out += ',';
        jsonpath(out, oriented(f.parts[p].rings[r], r == 0), numbers);
      }
      out += ']';
    }
    out += multi ? "]}" : "}";
    return;
  }
  std::vector<Path> lines;
  eachpath(f, [&](const Path& p) {
    for (Path& piece : pieces(p))
      if (piece.size() >= 2) lines.push_back(std::move(piece));
  });
  if (lines.empty()) {
    out += "null";
  } else if (lines.size() == 1 && !f.multi) {
    out += R"({"type":"LineString","coordinates":)";
    jsonpath(out, lines.front(), numbers);
    out += '}';
  } else {
    out += R"({"type":"MultiLineString","coordinates":[)";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) out += ',';
      jsonpath(out, lines[i], numbers);
    }
    out += "]}";
  }
}

}  // namespace

std::string geojsonhead() { return "{\"type\":\"FeatureCollection\",\"features\":["; }
std::string geojsontail() { return "\n]}\n"; }

void formatgeojson(const Batch& batch, const std::vector<Field>& schema, const NumberText& numbers,
                   std::string& out) {
  for (const Feature& f : batch.features) {
    out += ",\n{\"type\":\"Feature\",";
    if (f.fid >= 0) {
      out += "\"id\":";
      integer(out, f.fid);
      out += ',';
    }
    out += "\"properties\":{\"segment\":";
    integer(out, f.segment);
    const auto [first, last] = sourcelines(f);
    if (f.fid < 0) {
      out += ",\"first_line\":";
      integer(out, first);
      out += ",\"last_line\":";
      integer(out, last);
    }
    if (f.row < batch.rows.size()) {
      const auto& row = batch.rows[f.row];
      for (std::size_t i = 0; i < schema.size() && i < row.size(); ++i) {
        out += ',';
        jsonstring(out, schema[i].name);
        out += ':';
        jsonvalue(out, row[i], numbers);
      }
    }
    out += "},\"geometry\":";
    jsongeometry(out, f, numbers);
    out += '}';
  }
}

}  // namespace tx::cli
