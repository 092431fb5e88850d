// The 80 x 25 text screen as the program sees it: cells of code-page-437 bytes and a cursor.
//
// Everything the program shows is written into this model; the terminal is drawn from it. The
// cursor is 1-based. Output at the cursor: CR to column 1, LF one row down (scrolling the screen
// up one row at the bottom), BS one column left but not past column 1, BEL sounds the bell and
// leaves the cells alone, every other byte is stored and advances the cursor, wrapping to the next
// row after column 80 (and scrolling at the bottom).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tx {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;

struct Screen {
  std::array<std::array<unsigned char, ScreenColumns>, ScreenRows> cells;
  int column = 1;
  int row = 1;
  Screen() { clear(); }

  void clear() noexcept;               // blanks, cursor at column 1, row 1
  void moveto(int c, int r) noexcept;  // a position outside the screen is ignored
  void put(unsigned char c) noexcept;  // one byte of output at the cursor
  void write(std::string_view s) noexcept;
  void scroll() noexcept;             // everything one row up, a blank last row
  void linefeed() noexcept;           // one row down, scrolling at the bottom row
  std::string rowbytes(int r) const;  // the 80 bytes of row r
  std::string rowtext(int r) const;   // row r without its trailing blanks
  bool rowblank(int r) const noexcept;
};

inline constexpr unsigned char Bell = 0x07;

// The glyph of a code-page-437 byte in UTF-8 (0 and FFh as a blank, control codes as their
// page glyphs: 03h is the heart).
std::string_view cp437glyph(unsigned char c) noexcept;

// The code-page-437 byte of a Unicode character, or -1 when the page has no glyph for it.
int cp437fromunicode(char32_t u) noexcept;

// The number of continuation bytes a UTF-8 lead byte announces, or -1 for a byte that cannot
// start a character.
int utf8continuations(unsigned char lead) noexcept;

// The code-page-437 byte of one whole UTF-8 character (a lead byte and as many continuation
// bytes as it announces), or "?" where the page has no glyph for it.
unsigned char cp437fromutf8(std::string_view character) noexcept;

// A whole row (or any cp437 text) in UTF-8.
std::string cp437toutf8(std::string_view bytes);

}  // namespace tx
