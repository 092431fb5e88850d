// The point buffers of the file conversion, and the X/Y reader and the data-file writers
// (files/) over the programs' text files.
//
// Every read and write is followed by the check of the pending input/output error, so that a bad
// number (106), a failing read or a failing write (a full disk: 101) ends the program where it
// happens; in the coprocessor build a number beyond the 48-bit range ends it with 205 at the
// store into its buffer slot.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "console/numberinput.hpp"
#include "console/textfile.hpp"
#include "files/writers.hpp"
#include "files/xyreader.hpp"
#include "numeric/failure.hpp"
#include "numeric/numtext.hpp"
#include "numeric/real.hpp"

namespace tx {

// One point buffer of MaxPoints values, indexed from 1.
template <typename T>
class PointBuffer {
 public:
  // Takes the block from the heap; a failed allocation ends the program with error 203.
  PointBuffer() : data_(new (std::nothrow) T[MaxPoints]) {
    if (!data_) runerror(err::OutOfMemory);
  }
  T& operator[](int i) noexcept { return data_[static_cast<std::size_t>(i - 1)]; }
  const T& operator[](int i) const noexcept { return data_[static_cast<std::size_t>(i - 1)]; }
  // The values from..to, as one span.
  std::span<T> slots(int from, int to) noexcept {
    return {&data_[static_cast<std::size_t>(from - 1)], static_cast<std::size_t>(to - from + 1)};
  }

 private:
  std::unique_ptr<T[]> data_;
};

// The four buffers of one file conversion, taken in this order and given back together.
struct PointBuffers {
  PointBuffer<Real48> xbuf;
  PointBuffer<Real48> ybuf;
  PointBuffer<Real> latbuf;
  PointBuffer<Real> lonbuf;
};

class FormattedText;

// A text file as the input of readsegment and the output of the writers, each operation checked.
class CheckedTextFile {
 public:
  explicit CheckedTextFile(TextFile& file) noexcept : file_(file) {}

  Real48 readstored() {
    const Real48 v = file_.readreal48();
    iocheck(ReadCheck());
    return v;
  }
  void readln() {
    file_.readln();
    iocheck(ReadlnCheck());
  }
  bool eof() {
    const bool ended = file_.eof();
    iocheck(EofCheck());
    return ended;
  }

  void write(std::string_view s) {
    file_.write(s);
    iocheck(WriteCheck());
  }
  void writeln() {
    file_.writeln();
    iocheck(WritelnCheck());
  }
  void writeint(long i, int w) {
    file_.writeint(i, w);
    iocheck(WriteIntCheck());
  }
  void writereal(Real v, int w, int d) {
    file_.writereal(v, w, d);
    iocheck(WriteRealCheck());
  }

  // Writes text formatted beforehand, piece by piece, each checked as the call that made it is
  // checked above: the same bytes reach the file in the same pieces of the buffer, and a failure
  // is reported at the same place, as when the calls had been made here.
  void write(const FormattedText& text);

  // The places of the checks of the reads, also for a failure met in reading ahead.
  static std::source_location ReadCheck() noexcept { return std::source_location::current(); }
  static std::source_location ReadlnCheck() noexcept { return std::source_location::current(); }
  static std::source_location EofCheck() noexcept { return std::source_location::current(); }

 private:
  static std::source_location WriteCheck() noexcept { return std::source_location::current(); }
  static std::source_location WritelnCheck() noexcept { return std::source_location::current(); }
  static std::source_location WriteIntCheck() noexcept { return std::source_location::current(); }
  static std::source_location WriteRealCheck() noexcept { return std::source_location::current(); }

 private:
  TextFile& file_;
};

// The output of the writers as text in memory: the bytes a TextFile would be given, and for each
// piece the call that gave it. Made on any thread (nothing here touches a file or the pending
// error), written later by CheckedTextFile::write.
class FormattedText {
 public:
  // Empties the text, keeping its memory for the next.
  void clear() noexcept {
    bytes_.clear();
    pieces_.clear();
  }
  void write(std::string_view s) { add(s, Call::Write); }
  void writeln() { add("\r\n", Call::Writeln); }
  void writeint(long i, int w) {
    char text[IntCharsCapacity];
    const int length = intchars(text, i);
    blanks(w - length);
    add({text, static_cast<std::size_t>(length)}, Call::WriteInt);
  }
  void writereal(Real v, int w, int d) {
    // The field with its blanks as one piece.
    if (w <= RealCharsCapacity) {
      char text[RealCharsCapacity];
      add({text, static_cast<std::size_t>(realfield(text, v, w, d))}, Call::WriteReal);
      return;
    }
    char text[RealCharsCapacity];
    const int length = realchars(text, v, d);
    blanks(w - length);
    add({text, static_cast<std::size_t>(length)}, Call::WriteReal);
  }

 private:
  friend class CheckedTextFile;
  enum class Call : std::uint8_t { Write, Writeln, WriteInt, WriteReal };
  struct Piece {
    std::uint32_t end;  // the offset in bytes_ after the piece
    Call call;
  };

  // Blanks before a field join the field's piece.
  void blanks(int count) {
    if (count > 0) bytes_.append(static_cast<std::size_t>(count), ' ');
  }
  void add(std::string_view s, Call call) {
    bytes_ += s;
    pieces_.push_back({static_cast<std::uint32_t>(bytes_.size()), call});
  }

  std::string bytes_;
  std::vector<Piece> pieces_;
};

inline void CheckedTextFile::write(const FormattedText& text) {
  const std::string_view bytes = text.bytes_;
  const auto& pieces = text.pieces_;
  std::uint32_t start = 0;
  auto piece = pieces.begin();
  while (piece != pieces.end()) {
    // The pieces that end before the buffer is full go in as one copy: nothing is written out
    // while they are copied, so nothing can fail. The piece that fills it is written alone and
    // checked as the call that made it.
    const std::uint64_t full = std::uint64_t{start} + file_.room();
    const auto filling = std::lower_bound(
        piece, pieces.end(), full,
        [](const FormattedText::Piece& p, std::uint64_t end) { return p.end < end; });
    if (filling != piece) {
      const std::uint32_t end = std::prev(filling)->end;
      file_.write(bytes.substr(start, end - start));
      start = end;
      piece = filling;
      continue;
    }
    file_.write(bytes.substr(start, piece->end - start));
    start = piece->end;
    switch (piece->call) {
      case FormattedText::Call::Write:
        iocheck(WriteCheck());
        break;
      case FormattedText::Call::Writeln:
        iocheck(WritelnCheck());
        break;
      case FormattedText::Call::WriteInt:
        iocheck(WriteIntCheck());
        break;
      case FormattedText::Call::WriteReal:
        iocheck(WriteRealCheck());
        break;
    }
    ++piece;
  }
}

// A failure met in reading a segment ahead of its turn, kept until the segments before it are
// written: an input/output error with the place of the check that found it, or an arithmetic
// failure (in the coprocessor build, a number beyond the range of its buffer slot).
class ReadFailure {
 public:
  static ReadFailure io(std::uint16_t error, std::source_location where) noexcept {
    ReadFailure f;
    f.error_ = error;
    f.where_ = where;
    return f;
  }
  static ReadFailure arithmetic(const ArithmeticFailure& failure) noexcept {
    ReadFailure f;
    f.arithmetic_ = failure;
    return f;
  }

  // Ends the program as the failure ended it where it happened: the error is pending again and
  // its check reports it, or the arithmetic failure goes its way.
  [[noreturn]] void raise() const {
    if (arithmetic_) throw *arithmetic_;
    PendingIoError = error_;
    runerror(error_, where_);
  }

 private:
  std::uint16_t error_ = 0;
  std::source_location where_;
  std::optional<ArithmeticFailure> arithmetic_;
};

// The numbers of a segment read ahead, as their tokens: the program's thread only cuts the text
// into tokens, and the threads that solve the points convert them. Entries for the x and the y of
// every buffer slot; a token that is no longer pending has its number in the buffers already.
class SegmentTokens {
 public:
  struct Entry {
    std::uint32_t offset = 0;
    std::uint8_t length = 0;
    bool pending = false;  // the number is still to be converted from the token
  };

  SegmentTokens()
      : entries_(Slots),
        text_(std::make_unique_for_overwrite<char[]>(Slots * TokenLength + std::size_t{Slack})) {}

  // Starts a segment whose reads begin at slot `first`.
  void start(int first) noexcept {
    used_ = 0;
    first_ = first;
    reads_ = 0;
  }
  int first() const noexcept { return first_; }
  int reads() const noexcept { return reads_; }  // numbers read, x and y in turn from first()

  Entry& x(int i) noexcept { return entries_[static_cast<std::size_t>(2 * i)]; }
  Entry& y(int i) noexcept { return entries_[static_cast<std::size_t>(2 * i + 1)]; }
  const Entry& x(int i) const noexcept { return entries_[static_cast<std::size_t>(2 * i)]; }
  const Entry& y(int i) const noexcept { return entries_[static_cast<std::size_t>(2 * i + 1)]; }
  std::string_view text(const Entry& e) const noexcept {
    return {text_.get() + e.offset, e.length};
  }

  // Room for the next token, TokenLength characters and Slack more that a copy of a whole block
  // may overwrite.
  static constexpr std::ptrdiff_t Slack = 32;
  char* room() noexcept { return text_.get() + used_; }
  // Records a read: the token put into room(), still to be converted, or a number that is in
  // the buffers.
  void pending(Entry& e, int length) noexcept {
    e = {static_cast<std::uint32_t>(used_), static_cast<std::uint8_t>(length), true};
    used_ += static_cast<std::size_t>(length);
    ++reads_;
  }
  // For a cutter that records the pending tokens of whole points itself, in locals: the text, the
  // characters of it used, the entries; then the points it took and the text it used then.
  char* textdata() noexcept { return text_.get(); }
  std::size_t used() const noexcept { return used_; }
  Entry* entrydata() noexcept { return entries_.data(); }
  void tookpoints(int points, std::size_t used) noexcept {
    reads_ += 2 * points;
    used_ = used;
  }
  void converted(Entry& e) noexcept {
    e.pending = false;
    ++reads_;
  }
  // A slot taken over from the segment before (a line that goes on), not read here.
  void carried(Entry& e, bool pending, std::string_view token) noexcept {
    std::memcpy(room(), token.data(), token.size());
    e = {static_cast<std::uint32_t>(used_), static_cast<std::uint8_t>(token.size()), pending};
    used_ += token.size();
  }

 private:
  static constexpr std::size_t Slots = 2 * (MaxPoints + 1);
  std::vector<Entry> entries_;
  std::unique_ptr<char[]> text_;
  std::size_t used_ = 0;
  int first_ = 1;
  int reads_ = 0;
};

// The common point lines of a text file, cut where they lie in its buffer: blanks, an x, blanks,
// a y, and the rest of the line to its line end, with no Ctrl-Z and tokens shorter than 32
// characters, all in the next 64 bytes (the byte after the line end too). The number reader
// reads such a line as two tokens and a skip to the line end that find nothing else.
class CommonLines {
 public:
  static constexpr int Window = 64;
  static constexpr int LongestToken = 31;

  // Bit k for byte k of a block of Window bytes: the blanks (bytes up to 20h, a Ctrl-Z among
  // them), the Ctrl-Zs, the line ends (CR, LF and Ctrl-Z), the digits, the '0's and the '.'s.
  struct ByteMasks {
    std::uint64_t blank = 0;
    std::uint64_t ctrlz = 0;
    std::uint64_t lineend = 0;
    std::uint64_t digit = 0;
    std::uint64_t zero = 0;
    std::uint64_t dot = 0;
  };
  // One line: its tokens from xs to xe and from ys to ye in the block at `block`.
  struct Line {
    const unsigned char* block;
    const ByteMasks& masks;
    int xs, xe, ys, ye;
    std::string_view x() const noexcept { return token(xs, xe); }
    std::string_view y() const noexcept { return token(ys, ye); }
    std::string_view token(int from, int to) const noexcept {
      return {reinterpret_cast<const char*>(block + from), static_cast<std::size_t>(to - from)};
    }
  };

  // The common lines of `file` from slot i on, for slots before MaxPoints, while the buffer holds
  // Window + `slack` bytes from the line on: `take(slot, line)` takes each, or leaves it (false)
  // and with it the lines after it. The lines taken are consumed; returns the slot of the first
  // line left.
  template <class Take>
  static int cut(TextFile& file, int i, std::ptrdiff_t slack, Take&& take) {
    const unsigned char* p = file.bufferednext();
    const unsigned char* const end = file.bufferedend();
    while (i < MaxPoints && end - p >= Window + slack) {
      // The lines that lie whole in the block at p, line after line from k.
      const ByteMasks m = bytemasks(p);
      const std::uint64_t starts = ~m.blank;
      int k = 0;
      while (i < MaxPoints && k < Window) {
        const int xs = from(starts, k);
        if (xs >= Window) break;
        const int xe = from(m.blank, xs);
        if (xe >= Window) break;
        const int ys = from(starts, xe);
        if (ys >= Window) break;
        const int ye = from(m.blank, ys);
        if (ye >= Window) break;
        const int le = from(m.lineend, ye);
        // The line end and the byte after it in the block, no Ctrl-Z up to them.
        if (le >= Window - 1 || (m.ctrlz & ((std::uint64_t{2} << le) - 1)) != 0) break;
        if (xe - xs > LongestToken || ye - ys > LongestToken) break;
        if (!take(i, Line{p, m, xs, xe, ys, ye})) break;
        k = le + (p[le] == '\r' && p[le + 1] == '\n' ? 2 : 1);
        ++i;
      }
      if (k == 0) break;  // a line that is not common, or longer than a block
      p += k;
    }
    file.taketo(p);
    return i;
  }

  // Whether the x of `line` may be the terminator's -9999 once stored: false only for a plain
  // decimal that is positive or whose whole part (less its leading zeros) has other than the four
  // digits 9998 or 9999, which no rounding brings to 9999.
  static bool mayend(const Line& line) noexcept {
    const unsigned char* const p = line.block;
    const ByteMasks& m = line.masks;
    const int xs = line.xs, xe = line.xe;
    if (p[xs] != '-') return false;
    const std::uint64_t rest = ((std::uint64_t{1} << xe) - 1) & ~((std::uint64_t{2} << xs) - 1);
    const std::uint64_t dots = rest & m.dot;
    if ((rest & ~(m.digit | m.dot)) != 0 || (dots & (dots - 1)) != 0) return true;
    const int wholeend = from(m.dot | m.blank, xs + 1);
    const int whole = std::min(from(~m.zero, xs + 1), wholeend);
    return wholeend - whole == 4 &&
           (std::memcmp(p + whole, "9998", 4) == 0 || std::memcmp(p + whole, "9999", 4) == 0);
  }

 private:
  static constexpr unsigned char CtrlZ = TextFile::CtrlZ;

  static ByteMasks bytemasks(const unsigned char* p) noexcept {
    ByteMasks m;
#if defined(__SSE2__)
    const auto part = [&m, p](int at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      // v <= 20h exactly where min(v, 20h) == v.
      const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
      const __m128i ctrlz = _mm_cmpeq_epi8(v, _mm_set1_epi8(CtrlZ));
      const __m128i lineend =
          _mm_or_si128(ctrlz, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
      // v is a digit exactly where v - '0' <= 9 unsigned.
      const __m128i digitvalue = _mm_sub_epi8(v, _mm_set1_epi8('0'));
      const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(digitvalue, _mm_set1_epi8(9)), digitvalue);
      const auto bits = [at](__m128i b) {
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(b))} << at;
      };
      m.blank |= bits(blank);
      m.ctrlz |= bits(ctrlz);
      m.lineend |= bits(lineend);
      m.digit |= bits(digit);
      m.zero |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
      m.dot |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    };
    part(0);
    part(16);
    part(32);
    part(48);
#else
    for (int k = 0; k < Window; ++k) {
      const std::uint64_t bit = std::uint64_t{1} << k;
      if (p[k] <= 0x20) m.blank |= bit;
      if (p[k] == CtrlZ) m.ctrlz |= bit;
      if (p[k] == CtrlZ || p[k] == '\r' || p[k] == '\n') m.lineend |= bit;
      if (p[k] >= '0' && p[k] <= '9') m.digit |= bit;
      if (p[k] == '0') m.zero |= bit;
      if (p[k] == '.') m.dot |= bit;
    }
#endif
    return m;
  }
  // The place of the first bit of `mask` from bit k (below Window) on; Window or more when none.
  static int from(std::uint64_t mask, int k) noexcept { return k + std::countr_zero(mask >> k); }
};

// The input of readsegment for reading ahead: the reads of CheckedTextFile, cut into tokens as the
// number reader cuts them, each kept in `tokens` for the threads to convert. Only an x that may be
// the terminator (its value decides where the segment ends) and the number of the last slot, which
// is read but belongs to the next segment, are converted at once, as the number reader converts
// them. A failure is taken from the pending error and thrown as a ReadFailure, so that the
// program goes on with the segments before it; a token that is not a number is found by the
// threads, and the reads are then made once more in order (replayreads).
class TokenInput {
 public:
  TokenInput(TextFile& file, SegmentTokens& tokens) noexcept : file_(file), tokens_(tokens) {}

  // The common point lines from slot i on (CommonLines) whose x cannot be the terminator. Both
  // tokens are kept to be converted, as readstored keeps them. Returns the slot of the first line
  // left to the other reads (at most MaxPoints - 1, whose number readstored converts at once).
  int commonlines(int i) {
    if (PendingIoError != 0 || tokens_.reads() % 2 != 0) return i;
    char* const text = tokens_.textdata();
    std::size_t used = tokens_.used();
    SegmentTokens::Entry* const entries = tokens_.entrydata();
    // Each token is copied as a block of Slack bytes, which the buffer holds beyond the window.
    static_assert(CommonLines::LongestToken < SegmentTokens::Slack);
    const auto keep = [&](int slot, const unsigned char* token, int length) {
      std::memcpy(text + used, token, std::size_t{SegmentTokens::Slack});
      entries[slot] = {static_cast<std::uint32_t>(used), static_cast<std::uint8_t>(length), true};
      used += static_cast<std::size_t>(length);
    };
    const int first = i;
    i = CommonLines::cut(file_, i, SegmentTokens::Slack,
                         [&](int slot, const CommonLines::Line& line) {
                           if (CommonLines::mayend(line)) return false;
                           keep(2 * slot, line.block + line.xs, line.xe - line.xs);
                           keep(2 * slot + 1, line.block + line.ys, line.ye - line.ys);
                           return true;
                         });
    tokens_.tookpoints(i - first, used);
    return i;
  }

  Real48 readstored() {
    const bool isx = tokens_.reads() % 2 == 0;
    const int i = tokens_.first() + tokens_.reads() / 2;
    SegmentTokens::Entry& e = isx ? tokens_.x(i) : tokens_.y(i);
    char* const token = tokens_.room();
    int length = 0;
    const bool found = scan(token, length);
    check(CheckedTextFile::ReadCheck());
    const std::string_view t(token, static_cast<std::size_t>(length));
    if (found && !(isx && t[0] == '-' && mayend(t)) && i != MaxPoints) {
      tokens_.pending(e, length);
      return Real48{};
    }
    // At the end of the file before a token the number reader gives 0 without an error.
    Real48 v;
    try {
      v = TextFile::stored(found ? numbertoken(t) : RealExt{});
    } catch (const ArithmeticFailure& failure) {
      throw ReadFailure::arithmetic(failure);
    }
    check(CheckedTextFile::ReadCheck());
    tokens_.converted(e);
    return v;
  }
  void readln() {
    file_.readln();
    check(CheckedTextFile::ReadlnCheck());
  }
  bool eof() { return eof(CheckedTextFile::EofCheck()); }
  // The end-of-file test of a check at `where`.
  bool eof(std::source_location where) {
    const bool ended = file_.eof();
    check(where);
    return ended;
  }

 private:
  // The next token as readnumber takes it (its first TokenLength characters); false at the end
  // of the file before one.
  bool scan(char* token, int& length) {
    if (PendingIoError != 0) return false;
    // The bytes are looked at in the file's buffer; peek reads on where it is used up.
    for (;;) {
      const unsigned char* p = file_.bufferednext();
      const unsigned char* const end = file_.bufferedend();
      while (p < end && *p <= 0x20 && *p != CtrlZ) ++p;
      file_.taketo(p);
      if (p < end) {
        if (*p == CtrlZ) return false;
        break;
      }
      if (file_.peek() < 0) return false;
    }
    for (;;) {
      const unsigned char* p = file_.bufferednext();
      const unsigned char* const end = file_.bufferedend();
      while (p != end && *p > 0x20) {
        if (length < TokenLength) token[length++] = static_cast<char>(*p);
        ++p;
      }
      file_.taketo(p);
      if (p < end || file_.peek() <= 0x20) return true;
    }
  }
  // Whether the token's number may be the terminator's -9999 once stored: false only for a plain
  // decimal that is positive or whose whole part (less its leading zeros) has other than the four
  // digits 9998 or 9999, which no rounding brings to 9999.
  static bool mayend(std::string_view t) noexcept {
    if (t.empty() || t[0] != '-') return false;  // no other token has a negative number
    std::size_t k = 1;
    while (k < t.size() && t[k] == '0') ++k;
    const std::size_t whole = k;
    while (k < t.size() && isdigitchar(t[k])) ++k;
    const std::string_view digits = t.substr(whole, k - whole);
    if (k < t.size() && t[k] == '.') {
      ++k;
      while (k < t.size() && isdigitchar(t[k])) ++k;
    }
    if (k != t.size()) return true;  // an exponent, or no number at all
    return digits == "9998" || digits == "9999";
  }
  static bool isdigitchar(char c) noexcept { return c >= '0' && c <= '9'; }
  static constexpr unsigned char CtrlZ = TextFile::CtrlZ;

  void check(std::source_location where) {
    if (PendingIoError != 0) throw ReadFailure::io(takeioerror(), where);
  }

  TextFile& file_;
  SegmentTokens& tokens_;
};

// Converts the pending tokens of slots from..to on any thread; false when one is not a number or
// fails at its store (replayreads then finds which, and ends the program there).
inline bool converttokens(const SegmentTokens& tokens, PointBuffers& buf, int from,
                          int to) noexcept {
  auto convert = [&](const SegmentTokens::Entry& e, Real48& slot) {
    if (!e.pending) return true;
    const std::optional<RealExt> v = parsenumber(tokens.text(e));
    if (!v) return false;
    try {
      slot = TextFile::stored(*v);
    } catch (const ArithmeticFailure&) {
      return false;
    }
    return true;
  };
  for (int i = from; i <= to; ++i) {
    if (!convert(tokens.x(i), buf.xbuf[i]) || !convert(tokens.y(i), buf.ybuf[i])) return false;
  }
  return true;
}

// The reads of a segment once more, in their order, on the program's thread: the first token that
// is not a number, or that fails at its store, ends the program as the number reader would have.
inline void replayreads(const SegmentTokens& tokens, PointBuffers& buf) {
  for (int k = 0; k < tokens.reads(); ++k) {
    const int i = tokens.first() + k / 2;
    const SegmentTokens::Entry& e = k % 2 == 0 ? tokens.x(i) : tokens.y(i);
    if (!e.pending) continue;
    (k % 2 == 0 ? buf.xbuf[i] : buf.ybuf[i]) = TextFile::stored(numbertoken(tokens.text(e)));
    iocheck(CheckedTextFile::ReadCheck());
  }
}

// The input of readsegment on the program's thread alone: the reads of CheckedTextFile, and the
// common point lines (CommonLines) converted and stored at once. A line whose x is stored as the
// terminator, or one of whose tokens is not a number or fails at its store, is left to those
// reads, which meet it as the number reader does.
class StoredInput : public CheckedTextFile {
 public:
  StoredInput(TextFile& file, PointBuffers& buf) noexcept
      : CheckedTextFile(file), file_(file), buf_(buf) {}

  int commonlines(int i) {
    if (PendingIoError != 0) return i;
    return CommonLines::cut(file_, i, 0, [this](int slot, const CommonLines::Line& line) {
      const std::optional<RealExt> x = parsenumber(line.x());
      if (!x) return false;
      const std::optional<RealExt> y = parsenumber(line.y());
      if (!y) return false;
      Real48 sx, sy;
      try {
        sx = TextFile::stored(*x);
        sy = TextFile::stored(*y);
      } catch (const ArithmeticFailure&) {
        return false;
      }
      if (sx == Terminator) return false;
      buf_.xbuf[slot] = sx;
      buf_.ybuf[slot] = sy;
      return true;
    });
  }

 private:
  TextFile& file_;
  PointBuffers& buf_;
};

inline SegmentRead readsegment(TextFile& in, PointBuffers& buf, bool continued) {
  StoredInput input(in, buf);
  return readsegment(input, buf, continued);
}

inline void writeatlasheader(TextFile& out) {
  CheckedTextFile output(out);
  writeatlasheader(output);
}
// Points 1 to n of buf.latbuf and buf.lonbuf (degrees), n from 0 to MaxSegmentPoints.
inline void writeasciisegment(TextFile& out, const PointBuffers& buf, int n) {
  CheckedTextFile output(out);
  writeasciisegment(output, buf, n);
}
inline void writeatlassegment(TextFile& out, const PointBuffers& buf, int n) {
  CheckedTextFile output(out);
  writeatlassegment(output, buf, n);
}
inline void writeatlastrailer(TextFile& out) {
  CheckedTextFile output(out);
  writeatlastrailer(output);
}

}  // namespace tx
