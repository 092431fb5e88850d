#include "textinput.hpp"

#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <terrax/pool.hpp>
#include <vector>

#include "format.hpp"
#include "output.hpp"

namespace tx::cli {
namespace {

constexpr double TerminatorValue = -9999;

bool blank(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

// The next blank-separated token of `line` from `pos`; empty at the end of the line.
std::string_view token(std::string_view line, std::size_t& pos) noexcept {
  const char* p = line.data() + pos;
  const char* const end = line.data() + line.size();
  while (p < end && blank(*p)) ++p;
  const char* const start = p;
  while (p < end && !blank(*p)) ++p;
  pos = static_cast<std::size_t>(p - line.data());
  return {start, static_cast<std::size_t>(p - start)};
}

bool isterminator(std::string_view line) noexcept {
  std::size_t pos = 0;
  const std::string_view first = token(line, pos);
  // Every text of -9999 is "-", leading zeros, then "9999" or "9.999e3" and the like: a cheap
  // test of the first digits before the number is read.
  if (first.size() < 2 || first[0] != '-') return false;
  std::size_t d = 1;
  while (d < first.size() && first[d] == '0') ++d;
  if (d >= first.size() || first[d] != '9') return false;
  double value = 0;
  return parsenumber(first, value) == Why::none && value == TerminatorValue;
}

std::string_view nextline(std::string_view text, std::size_t& pos) noexcept {
  const std::size_t start = pos;
  const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
  const std::size_t end =
      nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
  pos = nl ? end + 1 : end;
  return text.substr(start, end - start);
}

}  // namespace

namespace {

// The first `byte` in `text`, looked for in pieces on every thread of the pool; npos when there is
// none.
std::size_t findbyte(std::string_view text, char byte, terrax::Pool* pool) {
  constexpr std::size_t Piece = 1 << 20;
  if (pool == nullptr || pool->threads() < 2 || text.size() < 2 * Piece) {
    const std::size_t at = text.find(byte);
    return at;
  }
  std::atomic<std::size_t> first{std::string_view::npos};
  pool->for_ranges(text.size(), Piece, [&](std::size_t begin, std::size_t end) {
    if (begin >= first.load(std::memory_order_relaxed)) return;
    const void* at = std::memchr(text.data() + begin, byte, end - begin);
    if (at == nullptr) return;
    const auto pos = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
    std::size_t seen = first.load(std::memory_order_relaxed);
    while (pos < seen && !first.compare_exchange_weak(seen, pos, std::memory_order_relaxed)) {
    }
  });
  return first.load();
}

// Unmaps a file's mapping when its source lets it go, unless it was left to the process's exit.
struct Unmap {
  std::size_t size = 0;
  bool kept = false;
  void operator()(const void* at) const noexcept {
    if (!kept) ::munmap(const_cast<void*>(at), size);
  }
};

// A regular file's bytes in a read-only mapping; false when it cannot be mapped (it is read then).
bool mapfile(int fd, std::size_t size, TextSource& source) {
  void* const at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return false;
  ::madvise(at, size, MADV_WILLNEED);
  source.hold = std::shared_ptr<const void>(at, Unmap{size});
  source.bytes = {static_cast<const char*>(at), size};
  return true;
}

// Reads from `fd` onto the end of `into` until it has grown by `want` bytes or the input ends
// (`ended` set then); 0, or the errno of a failed read (EINTR when a stop signal came).
int readmore(int fd, bool regular, std::string& into, std::size_t want, bool& ended) {
  constexpr std::size_t Step = 1 << 20;
  const std::size_t goal = into.size() + want;
  while (into.size() < goal) {
    // A pipe or a terminal is waited for in steps, so that a stop signal that came just before
    // the read began ends the wait too.
    if (stoprequested() != 0) return EINTR;
    const std::size_t at = into.size();
    std::size_t step = std::min(Step, goal - at);
    if (!regular) {
      pollfd p{fd, POLLIN, 0};
      // Nothing yet, or a signal came (EINTR): the flag is looked at again first.
      if (::poll(&p, 1, 100) <= 0) continue;
      // A pipe's read gives what it holds (64 KB when full): the string grows by that much, not
      // by a whole step that its growth would fill with zeros for every read.
      if (int held = 0; ::ioctl(fd, FIONREAD, &held) == 0 && held > 0)
        step = std::min(step, static_cast<std::size_t>(held));
    }
    into.resize(at + step);
    const ssize_t n = ::read(fd, into.data() + at, step);
    into.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n == 0) {
      ended = true;
      return 0;
    }
    if (n < 0 && !(errno == EINTR && stoprequested() == 0)) return errno;
  }
  return 0;
}

// Reads what is left of `fd` `step` bytes at a time and lets it go, as the bytes after a text's
// Ctrl-Z are; 0, or the errno of a failed read.
int readrest(int fd, bool regular, std::size_t step) {
  int error = 0;
  bool ended = false;
  for (std::string rest; error == 0 && !ended; rest.clear())
    error = readmore(fd, regular, rest, step, ended);
  return error;
}

// The text up to its first Ctrl-Z; a text whose lines end in CR alone (as old Macintosh files
// have them) has its lines by CR.
void endtext(TextSource& source, terrax::Pool* pool) {
  if (const auto z = findbyte(source.bytes, '\x1a', pool); z != std::string_view::npos)
    source.bytes = source.bytes.substr(0, z);
  if (source.bytes.find('\n') == std::string_view::npos &&
      source.bytes.find('\r') != std::string_view::npos) {
    auto copy = std::make_shared<std::string>(source.bytes);
    std::replace(copy->begin(), copy->end(), '\r', '\n');
    source.bytes = *copy;
    source.hold = std::move(copy);
  }
}

}  // namespace

bool readsource(const std::string& path, TextSource& source, terrax::Pool* pool,
                std::unique_ptr<TextStream>* stream) {
  const bool standard = path == "-";
  source.name = standard ? "<stdin>" : path;
  source.bytes = {};
  source.hold.reset();
  if (stream != nullptr) stream->reset();
  const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!standard) ::close(fd);
    errno = EISDIR;
    return false;
  }
  const bool regular = S_ISREG(st.st_mode);
  int error = 0;
  if (!(regular && st.st_size > 0 && mapfile(fd, static_cast<std::size_t>(st.st_size), source))) {
    auto copy = std::make_shared<std::string>();
    if (regular) copy->reserve(static_cast<std::size_t>(st.st_size));
    bool ended = false;
    // A stream's first piece, up to a line feed at least (a text without any has its lines by
    // CR), or the whole text.
    const std::size_t want =
        stream != nullptr && !regular ? TextStream::PieceBytes : std::string::npos / 2;
    do error = readmore(fd, regular, *copy, want, ended);
    while (error == 0 && !ended && copy->find('\n') == std::string::npos);
    if (stream != nullptr && error == 0 && !ended && copy->find('\x1a') == std::string::npos) {
      *stream = std::make_unique<TextStream>(fd, !standard, std::move(*copy));
      source.bytes = (*stream)->head();
      return true;
    }
    // What follows a Ctrl-Z is read all the same, as the whole text would be.
    if (error == 0 && !ended) error = readrest(fd, regular, TextStream::PieceBytes);
    source.bytes = *copy;
    source.hold = std::move(copy);
  }
  if (!standard) ::close(fd);
  endtext(source, pool);
  errno = error;
  return error == 0;
}

void leavetoexit(TextSource& source) noexcept {
  if (Unmap* unmap = std::get_deleter<Unmap>(source.hold)) unmap->kept = true;
}

TextStream::TextStream(int fd, bool own, std::string head, std::size_t piece)
    : fd_(fd), own_(own), piece_(piece), text_(std::move(head)) {}

TextStream::~TextStream() {
  if (own_) ::close(fd_);
}

bool TextStream::whole(TextSource& source, terrax::Pool* pool) {
  auto copy = std::make_shared<std::string>(std::move(text_));
  bool ended = false;
  while (error_ == 0 && !ended) error_ = readmore(fd_, false, *copy, piece_, ended);
  ended_ = true;
  source.bytes = *copy;
  source.hold = std::move(copy);
  endtext(source, pool);
  errno = error_;
  return error_ == 0;
}

bool TextStream::next(Piece& piece, std::size_t spanbytes, terrax::Pool* pool) {
  if (ended_) return false;
  if (first_) {
    first_ = false;  // the first look read the first piece, and it holds no Ctrl-Z
  } else {
    // What was left of the last piece, and at least as much again.
    const std::size_t held = text_.size();
    bool end = false;
    error_ = readmore(fd_, false, text_, std::max(piece_, held), end);
    if (error_ != 0) {
      ended_ = true;
      return false;
    }
    if (const auto z = text_.find('\x1a', held); z != std::string::npos) {
      // The text ends at its first Ctrl-Z; what follows is read all the same.
      text_.resize(z);
      if (!end) error_ = readrest(fd_, false, piece_);
      end = true;
    }
    ended_ = end;
  }
  auto text = std::make_shared<std::string>(std::move(text_));
  text_.clear();
  std::vector<TextSpan> spans = cutspans(*text, spanbytes, pool);
  // Short of its end, the text's last span may hold the start of a segment that goes on in what
  // is not read yet: it is read again with the next piece.
  long line = line_, segment = segment_;
  if (!ended_ && !spans.empty()) {
    const TextSpan last = spans.back();
    spans.pop_back();
    text_.assign(*text, last.begin, last.end - last.begin);
    text->resize(last.begin);
    line = line_ + last.firstline - 1;
    segment = segment_ + last.firstsegment - 1;
  }
  for (TextSpan& span : spans) {
    span.firstline += line_ - 1;
    span.firstsegment += segment_ - 1;
  }
  line_ = line, segment_ = segment;
  piece.text = std::move(text);
  piece.spans = std::move(spans);
  return true;
}

namespace {

// 10^0 .. 10^22, the powers of ten that are exact doubles.
constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Clinger's fast path: a decimal of at most 19 digits whose digits form an integer below 2^53 and
// whose power of ten is within 10^+-22 is that integer times or divided by the power, both exact
// doubles, so the one rounding of the product or quotient is the correctly rounded value. The
// usual coordinates (up to 15 significant digits) are read this way; every other text goes to
// std::from_chars. False when the text is not of that simple form.
bool fastdecimal(std::string_view t, double& value) noexcept {
  const char* p = t.data();
  const char* const e = p + t.size();
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  // Leading zeros count for nothing; more than 19 digits may wrap `m`, and such a text is
  // left to from_chars below.
  const char* const whole = p;
  while (p < e && *p == '0') ++p;
  const char* first = p;
  std::uint64_t m = 0;
  while (p < e && digit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t digits = p - first;
  bool any = p > whole;
  int scale = 0;
  if (p < e && *p == '.') {
    const char* const fraction = ++p;
    if (m == 0)
      while (p < e && *p == '0') ++p;
    first = p;
    while (p < e && digit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0');
    digits += p - first;
    scale = -static_cast<int>(p - fraction);
    any = any || p > fraction;
  }
  if (!any || digits > 19) return false;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool down = p < e && *p == '-';
    if (p < e && (*p == '-' || *p == '+')) ++p;
    int x = 0;
    bool edigits = false;
    for (; p < e && digit(*p); ++p, edigits = true)
      if ((x = x * 10 + (*p - '0')) > 1000) return false;
    if (!edigits) return false;
    scale += down ? -x : x;
  }
  if (p != e || m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
  const double d = static_cast<double>(m);
  value = scale >= 0 ? d * ExactPowers[scale] : d / ExactPowers[-scale];
  if (negative) value = -value;
  return true;
}

// The double nearest to m * 10^scale, negated, as std::from_chars rounds it, by the Eisel-Lemire
// method of fast_float (exact for m below 2^64). False where the method cannot tell, and for a
// value that is not a normal double.
[[gnu::always_inline]] inline bool eiselemire(bool negative, std::uint64_t m, std::int64_t scale,
                                              double& value) noexcept {
  using Binary = fast_float::binary_format<double>;
  const fast_float::adjusted_mantissa am = fast_float::compute_float<Binary>(scale, m);
  if (am.power2 <= 0 || am.power2 >= Binary::infinite_power()) return false;
  fast_float::to_float(negative, am, value);
  return true;
}

// A decimal of the plain form [-]digits[.digits] with at most 19 significant digits, read from
// `p` up to the first blank or `end`, as std::from_chars reads it: by Clinger's path where the
// digits and the power of ten are exact doubles, else by the Eisel-Lemire method of fast_float,
// which is exact for 19 digits or fewer. `p` is left after the number. False, with `p` as it was,
// for every other text, and for a value that is not a normal double (or zero): those are left to
// parsenumber and its reasons.
bool quicknumber(const char*& p, const char* end, double& value) noexcept {
  const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  const char* const whole = q;
  while (q < end && *q == '0') ++q;
  std::uint64_t m = 0;
  const char* first = q;
  while (q < end && digit(*q)) m = m * 10 + static_cast<unsigned>(*q++ - '0');
  std::ptrdiff_t digits = q - first;
  bool any = q > whole;
  std::int64_t scale = 0;  // the value is m * 10^scale
  if (q < end && *q == '.') {
    const char* const fraction = ++q;
    if (m == 0)
      while (q < end && *q == '0') ++q;
    first = q;
    // Eight digits at a time while there are eight (wrapping past 19 digits does not matter: such
    // a text is refused below).
    while (end - q >= 8 && fast_float::is_made_of_eight_digits_fast(q)) {
      m = m * 100000000 + fast_float::parse_eight_digits_unrolled(q);
      q += 8;
    }
    while (q < end && digit(*q)) m = m * 10 + static_cast<unsigned>(*q++ - '0');
    digits += q - first;
    scale = -(q - fraction);
    any = any || q > fraction;
  }
  if (!any || digits > 19 || (q < end && !blank(*q))) return false;
  if (m == 0) {
    value = negative ? -0.0 : 0.0;
  } else if (m <= (std::uint64_t{1} << 53) && scale >= -22) {
    value = static_cast<double>(m) / ExactPowers[-scale];
    if (negative) value = -value;
  } else if (!eiselemire(negative, m, scale, value)) {
    return false;
  }
  p = q;
  return true;
}

#if defined(__SSE2__)
// The common token of an X/Y line, [-]digits[.digits] with at most 8 digits before the point, 16
// after it and 19 in all, followed by a blank, read as quicknumber reads it, without a loop: the
// token's shape from masks of the 32 bytes at its start, its digits eight at a time from the
// bytes that end at the last one (the places before the first digit taken as zeros). The bytes
// from 16 before `p` to 32 after it must lie in the text, [lo, hi). False, with `p` as it was,
// for every other text (quicknumber reads it then).
bool commonnumber(const char*& p, const char* lo, const char* hi, double& value) noexcept {
  if (p - lo < 16 || hi - p < 33) return false;
  const bool negative = *p == '-';
  const char* const q = p + (negative ? 1 : 0);
  const auto digits = [](const char* at) {
    const __m128i d =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8('0'));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
  };
  const std::uint64_t mask = digits(q) | std::uint64_t{digits(q + 16)} << 16;
  const int whole = std::countr_zero(~mask);
  if (whole > 8) return false;
  const bool point = q[whole] == '.';
  const int fraction = point ? std::countr_zero(~(mask >> (whole + 1))) : 0;
  const char* const last = q + whole + (point ? 1 + fraction : 0);  // after the last digit
  if (fraction > 16 || whole + fraction > 19 || whole + fraction == 0 || !blank(*last))
    return false;
  // The n digits that end at `at` + 8, the places before them read as zeros.
  const auto eight = [](const char* at, int n) -> std::uint64_t {
    std::uint64_t w = 0;
    std::memcpy(&w, at, 8);
    const std::uint64_t keep = n > 0 ? ~std::uint64_t{0} << (64 - 8 * n) : 0;
    return fast_float::parse_eight_digits_unrolled((w & keep) | (0x3030303030303030 & ~keep));
  };
  const std::uint64_t m =
      eight(q + whole - 8, whole) * PowersOfTen[static_cast<std::size_t>(fraction)] +
      eight(last - 16, std::max(fraction - 8, 0)) * 100000000 +
      eight(last - 8, std::min(fraction, 8));
  // The one way for every m, without a branch between Clinger's division and the Eisel-Lemire
  // method (which give the same double wherever both apply): the multiplications of the method
  // overlap with the next numbers' better than a division does.
  if (m == 0)
    value = negative ? -0.0 : 0.0;
  else if (!eiselemire(negative, m, -fraction, value))
    return false;
  p = last;
  return true;
}
#endif

}  // namespace

Why parsenumber(std::string_view token, double& value) noexcept {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  if (token.empty() || token[0] == '+') return Why::not_a_number;
  if (const char* p = token.data(); quicknumber(p, token.data() + token.size(), value))
    return Why::none;
  // A short decimal (up to 15 digits: the usual coordinates) is read fastest by Clinger's path
  // above; a longer one (the 17 digits of shortest output) by fast_float's Eisel-Lemire method,
  // which rounds as std::from_chars does. What both leave (zero, subnormal and out-of-range
  // values, texts neither takes whole) goes to std::from_chars, so that the errors stay its own.
  if (token.size() <= 16 && fastdecimal(token, value)) return Why::none;
  const char* const end = token.data() + token.size();
  if (const auto r = fast_float::from_chars(token.data(), end, value);
      r.ec == std::errc() && r.ptr == end && std::isnormal(value))
    return Why::none;
  const auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
  if (ptr != end) return Why::not_a_number;
  if (ec == std::errc::result_out_of_range) return Why::not_finite;
  if (ec != std::errc()) return Why::not_a_number;
  if (!std::isfinite(value)) return Why::not_finite;
  return Why::none;
}

std::string readfault(const std::string& name, long line, Why why, std::string_view token) {
  std::string text = name + ":" + std::to_string(line) + ": ";
  switch (why) {
    case Why::one_number:
      return text + "a point needs two numbers; the line holds one";
    case Why::not_finite:
      return text + "'" + std::string(token) + "' is not a finite number";
    default:
      return text + "'" + std::string(token) + "' is not a number";
  }
}

namespace {

// What one block of an X/Y text holds: its lines (those that start in it), its terminator lines,
// and where the first of these ends, with the lines and terminators up to and including it.
struct Block {
  long lines = 0, terminators = 0;
  std::size_t cut = std::string_view::npos;
  long linesbefore = 0, terminatorsbefore = 0;
};

// Whether the line that starts at `start` is a terminator line. Only a line whose first token
// starts "-9" or "-0" can be one, and only such a line is read as a number.
bool terminatorat(std::string_view text, std::size_t start) noexcept {
  const char* const data = text.data();
  std::size_t q = start;
  while (q < text.size() && (data[q] == ' ' || data[q] == '\t')) ++q;
  return q + 1 < text.size() && data[q] == '-' && (data[q + 1] == '9' || data[q + 1] == '0') &&
         isterminator(text.substr(q));
}

// The lines and the terminator lines that start at or after `pos` (the start of a line) and
// before `end`, added to the block's counts.
void countlines(std::string_view text, std::size_t pos, std::size_t end, Block& b) noexcept {
  const char* const data = text.data();
  end = std::min(end, text.size());
#if defined(__SSE2__)
  // Sixteen places at a time: a line starts at s where data[s - 1] is a line feed, and it may be a
  // terminator only where data[s] is a blank, or a '-' followed by a 9 or a 0; only those lines
  // are looked at one by one.
  if (pos < end && pos > 0) {
    const __m128i feed = _mm_set1_epi8('\n'), minus = _mm_set1_epi8('-');
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const __m128i nine = _mm_set1_epi8('9'), zero = _mm_set1_epi8('0');
    const __m128i one = _mm_set1_epi8(1);
    __m128i starts = _mm_setzero_si128();  // the line feeds, summed in two 64-bit lanes
    for (; pos + 16 <= end && pos + 17 <= text.size(); pos += 16) {
      const auto at = [&](std::size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
      };
      const __m128i before = at(pos - 1), here = at(pos), next = at(pos + 1);
      const __m128i feeds = _mm_cmpeq_epi8(before, feed);
      starts = _mm_add_epi64(starts, _mm_sad_epu8(_mm_and_si128(feeds, one), _mm_setzero_si128()));
      const __m128i dash =
          _mm_and_si128(_mm_cmpeq_epi8(here, minus),
                        _mm_or_si128(_mm_cmpeq_epi8(next, nine), _mm_cmpeq_epi8(next, zero)));
      const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(here, space), _mm_cmpeq_epi8(here, tab));
      for (auto maybe = static_cast<unsigned>(
               _mm_movemask_epi8(_mm_and_si128(feeds, _mm_or_si128(dash, blanks))));
           maybe != 0; maybe &= maybe - 1)
        if (terminatorat(text, pos + static_cast<std::size_t>(std::countr_zero(maybe))))
          ++b.terminators;
    }
    b.lines += _mm_cvtsi128_si64(starts) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(starts, starts));
  }
#endif
  for (; pos < end; ++pos)
    if (pos == 0 || data[pos - 1] == '\n') {
      ++b.lines;
      if (terminatorat(text, pos)) ++b.terminators;
    }
}

Block scanblock(std::string_view text, std::size_t begin, std::size_t end) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  Block b;
  // The first line that starts in the block.
  std::size_t pos = begin;
  if (pos > 0 && data[pos - 1] != '\n') {
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    pos = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1 : size;
  }
  // Line by line up to the first terminator line, where the block's span ends; the rest counted.
  while (pos < end && pos < size) {
    const std::size_t start = pos;
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    pos = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1 : size;
    ++b.lines;
    if (terminatorat(text, start)) {
      ++b.terminators;
      b.cut = pos;
      b.linesbefore = b.lines;
      b.terminatorsbefore = b.terminators;
      countlines(text, pos, end, b);
      break;
    }
  }
  return b;
}

}  // namespace

std::vector<TextSpan> cutspans(std::string_view text, std::size_t target, terrax::Pool* pool) {
  std::vector<TextSpan> spans;
  if (text.empty()) return spans;
  target = std::max<std::size_t>(target, 1);
  const std::size_t count = (text.size() + target - 1) / target;
  std::vector<Block> blocks(count);
  auto scan = [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k)
      blocks[k] = scanblock(text, k * target, std::min(text.size(), (k + 1) * target));
  };
  if (pool != nullptr && count > 1)
    pool->for_ranges(count, 1, scan);
  else
    scan(0, count);
  // A span ends after the first terminator line of each block but the first.
  TextSpan span{0, 0, 1, 1};
  long lines = blocks[0].lines, terminators = blocks[0].terminators;
  for (std::size_t k = 1; k < count; ++k) {
    const Block& b = blocks[k];
    if (b.cut != std::string_view::npos) {
      span.end = b.cut;
      spans.push_back(span);
      span = {b.cut, b.cut, 1 + lines + b.linesbefore, 1 + terminators + b.terminatorsbefore};
    }
    lines += b.lines;
    terminators += b.terminators;
  }
  if (span.begin < text.size()) {
    span.end = text.size();
    spans.push_back(span);
  }
  return spans;
}

namespace {

// A new line feature of one empty ring at the end of the batch's features, in a spare one's
// buffers where the batch has one.
Feature& linefeature(Batch& batch) {
  // Room for a short piece (most pieces of a cut line are) within malloc's cached sizes. A spare
  // ring keeps its buffer up to the length of a long segment (128 KB), so that segments of some
  // thousands of points are read without growing their buffers anew; a longer one is let go.
  constexpr std::size_t Room = 16, MostKept = 4096;
  if (batch.spare.empty()) {
    Feature& f = batch.features.emplace_back();
    f.parts.emplace_back().rings.emplace_back().reserve(Room);
    return f;
  }
  Feature& f = batch.features.emplace_back();
  f.parts = std::move(batch.spare.back().parts);
  batch.spare.pop_back();
  f.parts.resize(1);
  std::vector<Path>& rings = f.parts.front().rings;
  rings.resize(1);
  Path& ring = rings.front();
  if (ring.capacity() > MostKept) Path().swap(ring);
  ring.clear();
  ring.reserve(Room);
  return f;
}

}  // namespace

void parsexy(std::string_view text, const TextSpan& span, const std::string& name, Batch& batch) {
  batch.features.reserve(batch.spare.size());
  std::size_t pos = span.begin;
  long line = span.firstline;
  long segment = span.firstsegment;
  Feature* open = nullptr;  // the segment being read
  auto current = [&]() -> Path& {
    if (open == nullptr) {
      open = &linefeature(batch);
      open->segment = segment;
    }
    return open->parts.front().rings.front();
  };
  const char* const stop = text.data() + span.end;
  // The blanks of a line, not its end.
  const auto skip = [stop](const char* p) {
    while (p < stop && *p != '\n' && blank(*p)) ++p;
    return p;
  };
  // Where the line that holds `p` ends, after its line feed.
  const auto after = [&](const char* p) -> std::size_t {
    if (p < stop && *p == '\r') ++p;
    if (p < stop && *p != '\n') p = static_cast<const char*>(std::memchr(p, '\n', stop - p));
    return p == nullptr || p >= stop ? span.end : static_cast<std::size_t>(p - text.data()) + 1;
  };
  // A number of the common line: most by their shape at once, the rest digit by digit.
  const auto number = [&text, stop](const char*& p, double& value) {
#if defined(__SSE2__)
    if (commonnumber(p, text.data(), text.data() + text.size(), value)) return true;
#endif
    return quicknumber(p, stop, value);
  };
  for (; pos < span.end; ++line) {
    // The common line, two plain decimals (or a terminator), is read in one pass, its end found
    // after them; every other line is cut out first and read by its tokens.
    double x = 0, y = 0;
    if (const char* p = skip(text.data() + pos); p < stop && *p != '\n' && number(p, x)) {
      if (x == TerminatorValue) {
        pos = after(p);
        current();
        open = nullptr;
        ++segment;
        continue;
      }
      if (p = skip(p); p < stop && *p != '\n' && number(p, y)) {
        pos = after(p);
        ++batch.points;
        current().push_back({x, y, line, Mark::ok, Why::none, false});
        continue;
      }
    }
    const std::string_view l = nextline(text, pos);
    std::size_t at = 0;
    const std::string_view first = token(l, at);
    if (first.empty()) continue;
    Why why = parsenumber(first, x);
    if (why == Why::none && x == TerminatorValue) {
      current();
      open = nullptr;
      ++segment;
      continue;
    }
    ++batch.points;
    std::string_view bad = first;
    if (why == Why::none) {
      const std::string_view second = token(l, at);
      if (second.empty())
        why = Why::one_number;
      else
        why = parsenumber(second, y), bad = second;
    }
    Path& path = current();
    if (why != Why::none) {
      path.push_back({0, 0, line, Mark::failed, why, false});
      batch.messages.push_back({line, 0, readfault(name, line, why, bad)});
      ++batch.failed;
    } else {
      path.push_back({x, y, line, Mark::ok, Why::none, false});
    }
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// The fields of one CSV line: commas between them, double quotes around a field that holds one.
std::vector<std::string> csvfields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
        fields.back() += '"', ++i;
      else if (c == '"')
        quoted = false;
      else
        fields.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  for (std::string& f : fields) {
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
    std::size_t lead = 0;
    while (lead < f.size() && (f[lead] == ' ' || f[lead] == '\t')) ++lead;
    f.erase(0, lead);
  }
  return fields;
}

}  // namespace

bool parsecsv(const TextSource& source, Batch& batch, std::string& error) {
  const std::string_view text = source.bytes;
  std::size_t pos = 0;
  std::string_view header = nextline(text, pos);
  // A byte-order mark before the header is not part of the first column's name.
  if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
  const std::vector<std::string> names = csvfields(header);
  int a = -1, b = -1, seg = -1, status = -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string n = lower(names[i]);
    const int k = static_cast<int>(i);
    if (a < 0 && (n == "lon" || n == "longitude" || n == "long" || n == "x")) a = k;
    if (b < 0 && (n == "lat" || n == "latitude" || n == "y")) b = k;
    if (seg < 0 && n == "segment") seg = k;
    if (status < 0 && n == "status") status = k;
  }
  if (a < 0 || b < 0) {
    error = source.name + ":1: the header names no lon/lat (or x/y) columns";
    return false;
  }
  long line = 2;
  std::string lastsegment;
  Feature* open = nullptr;
  for (; pos < text.size(); ++line) {
    const std::string_view l = nextline(text, pos);
    if (l.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    const std::vector<std::string> f = csvfields(l);
    const std::string none;
    auto field = [&](int i) -> const std::string& {
      return i >= 0 && static_cast<std::size_t>(i) < f.size() ? f[static_cast<std::size_t>(i)]
                                                              : none;
    };
    if (open == nullptr || (seg >= 0 && field(seg) != lastsegment)) {
      Feature& feature = batch.features.emplace_back();
      feature.shape = Shape::line;
      feature.segment = static_cast<long>(batch.features.size());
      feature.parts.emplace_back().rings.emplace_back();
      open = &feature;
      lastsegment = field(seg);
    }
    Path& path = open->parts.front().rings.front();
    ++batch.points;
    const std::string& st = field(status);
    double x = 0, y = 0;
    Why why = Why::none;
    std::string_view bad;
    if (status >= 0 && !st.empty() && st != "ok" && st != "cut" && st != "added") {
      path.push_back({0, 0, line, Mark::failed, Why::not_a_number, false});
      batch.messages.push_back(
          {line, 0, source.name + ":" + std::to_string(line) + ": the row's status is " + st});
      ++batch.failed;
      continue;
    }
    if ((why = parsenumber(field(a), x)) != Why::none)
      bad = field(a);
    else if ((why = parsenumber(field(b), y)) != Why::none)
      bad = field(b);
    if (why != Why::none) {
      path.push_back({0, 0, line, Mark::failed, why, false});
      batch.messages.push_back({line, 0, readfault(source.name, line, why, bad)});
      ++batch.failed;
    } else {
      path.push_back({x, y, line, Mark::ok, Why::none, false});
    }
  }
  return true;
}

bool parseatlas(const TextSource& source, Batch& batch, std::string& error) {
  const std::string_view text = source.bytes;
  std::size_t pos = 0;
  long line = 0;
  auto fail = [&](const std::string& why) {
    error = source.name + ":" + std::to_string(line) + ": " + why;
    return false;
  };
  const char* header[] = {"FORMAT", "(10F8.2)", "READ"};
  for (const char* h : header) {
    ++line;
    std::string_view l = nextline(text, pos);
    while (!l.empty() && blank(l.back())) l.remove_suffix(1);
    if (l != h) return fail(std::string("an ATLAS data file has the line ") + h + " here");
  }
  // The values after the header as one stream of numbers, each with its line.
  std::string_view l;
  std::size_t at = 0;
  auto value = [&](double& v, long& where) -> bool {
    for (;;) {
      const std::string_view t = token(l, at);
      if (!t.empty()) {
        where = line;
        if (parsenumber(t, v) != Why::none) {
          fail("'" + std::string(t) + "' is not a number");
          return false;
        }
        return true;
      }
      if (pos >= text.size()) {
        fail("the file ends before the trailer line 0");
        return false;
      }
      l = nextline(text, pos);
      ++line;
      at = 0;
    }
  };
  long segment = 0;
  for (;;) {
    double count = 0;
    long where = 0;
    if (!value(count, where)) return false;
    if (count == 0) return true;
    if (count < 1 || count != std::floor(count) || count > 1e9)
      return fail("the count of a segment is not a whole number above 0");
    Feature& f = batch.features.emplace_back();
    f.shape = Shape::line;
    f.segment = ++segment;
    Path& path = f.parts.emplace_back().rings.emplace_back();
    for (long i = 0; i < static_cast<long>(count); ++i) {
      double lat = 0, lon = 0;
      long l1 = 0, l2 = 0;
      if (!value(lat, l1) || !value(lon, l2)) return false;
      if (i == 0) continue;  // the fixed first pair 1000.0, 0.0
      path.push_back({lon, lat, l1, Mark::ok, Why::none, false});
      ++batch.points;
    }
  }
}

bool looksatlas(std::string_view text) noexcept {
  return text.starts_with("FORMAT\r\n") || text.starts_with("FORMAT\n");
}

bool lookscsv(std::string_view text) noexcept {
  const std::string_view first = text.substr(0, text.find('\n'));
  bool letter = false;
  for (const char c : first) letter = letter || std::isalpha(static_cast<unsigned char>(c));
  return letter && first.find(',') != std::string_view::npos;
}

}  // namespace tx::cli
