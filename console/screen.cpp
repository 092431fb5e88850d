/*
 * Keeps a grid of code-page-437 bytes with a cursor and converts characters between that page,
 * Unicode and UTF-8. Output passes from write to put, which stores a byte or moves the cursor and
 * leaves scrolling to linefeed. In put the cursor indexes the cells directly, so it must be inside
 * the grid, where put and moveto leave it. For typed text, cp437fromutf8 decodes a character and
 * cp437fromunicode searches the glyph table that cp437toutf8 reads by index.
 */
#include "console/screen.hpp"

#include <algorithm>

namespace tx {
namespace {

// The glyphs of code page 437 in UTF-8, indexed by byte. 00h and FFh (a non-breaking space) are
// drawn as blanks.
constexpr std::string_view Glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  "►",  "◄", "↕",
    "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",  "$", "%",
    "&", "'", "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4", "5",  "6",  "7", "8",
    "9", ":", ";", "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F", "G", "H",  "I",  "J", "K",
    "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[",  "\\", "]", "^",
    "_", "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",  "o",  "p", "q",
    "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂", "Ç", "ü",  "é",  "â", "ä",
    "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö",  "ò",  "û", "ù",
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  "¿",  "⌐", "¬",
    "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║",  "╗",  "╝", "╜",
    "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═",  "╬",  "╧", "╨",
    "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α",  "ß",  "Γ", "π",
    "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±", "≥", "≤",  "⌠",  "⌡", "÷",
    "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

}  // namespace

void Screen::clear() noexcept {
  for (auto& line : cells) line.fill(' ');
  column = 1;
  row = 1;
}

void Screen::moveto(int c, int r) noexcept {
  if (c < 1 || c > ScreenColumns || r < 1 || r > ScreenRows) return;
  column = c;
  row = r;
}

void Screen::scroll() noexcept {
  // Rows move front to back, so each is copied up before it is itself overwritten.
  std::move(cells.begin() + 1, cells.end(), cells.begin());
  cells.back().fill(' ');
}

void Screen::linefeed() noexcept {
  if (row == ScreenRows) {
    scroll();
  } else {
    ++row;
  }
}

void Screen::put(unsigned char c) noexcept {
  switch (c) {
    case '\r':
      column = 1;
      return;
    case '\n':
      linefeed();
      return;
    case '\b':
      if (column > 1) --column;
      return;
    case Bell:
      return;
    default:
      cells[row - 1][column - 1] = c;
      if (column < ScreenColumns) {
        ++column;
        return;
      }
      // The wrap comes as soon as column 80 is filled, not with the next byte: a character put at
      // column 80 of row 25 scrolls at once and leaves the cursor at column 1 of row 25.
      column = 1;
      linefeed();
  }
}

void Screen::write(std::string_view s) noexcept {
  for (const char c : s) put(static_cast<unsigned char>(c));
}

std::string Screen::rowbytes(int r) const {
  const auto& line = cells[r - 1];
  return std::string(line.begin(), line.end());
}

std::string Screen::rowtext(int r) const {
  std::string text = rowbytes(r);
  // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Only 20h counts as blank: a cell of 00h or FFh makes the row non-blank although it is drawn
// empty.
bool Screen::rowblank(int r) const noexcept {
  const auto& line = cells[r - 1];
  return std::all_of(line.begin(), line.end(), [](unsigned char c) { return c == ' '; });
}

std::string_view cp437glyph(unsigned char c) noexcept { return Glyphs[c]; }

int cp437fromunicode(char32_t u) noexcept {
  if (u >= 0x20 && u < 0x80) return static_cast<int>(u);
  // The table holds a plain space at FFh, so a search could not find the non-breaking space.
  if (u == 0xA0) return 0xFF;
  // 00h and FFh stay out of the search: their glyph is one byte long, and the decoding below reads
  // two or three.
  for (int c = 0x01; c < 0xFF; ++c) {
    // The glyphs of the four codes that the screen acts on (bell, backspace, line feed, carriage
    // return) are not theirs to show; the printable ASCII bytes are their own characters.
    if (c == Bell || c == '\b' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F)) continue;
    const std::string_view g = Glyphs[c];
    char32_t v = 0;
    const auto b0 = static_cast<unsigned char>(g[0]);
    if (g.size() == 2) {
      v = (char32_t{b0} & 0x1F) << 6 | (static_cast<unsigned char>(g[1]) & 0x3F);
    } else {
      v = (char32_t{b0} & 0x0F) << 12 | (static_cast<unsigned char>(g[1]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(g[2]) & 0x3F);
    }
    if (v == u) return c;
  }
  return -1;
}

int utf8continuations(unsigned char lead) noexcept {
  if (lead < 0x80) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  // 80h to BFh only continue a character, C0h and C1h could only start overlong forms, and F5h
  // upwards would pass U+10FFFF.
  return -1;
}

unsigned char cp437fromutf8(std::string_view character) noexcept {
  const auto b0 = static_cast<unsigned char>(character[0]);
  char32_t u = 0;
  switch (character.size()) {
    case 1:
      u = b0;
      break;
    case 2:
      u = char32_t{b0} & 0x1F;
      break;
    case 3:
      u = char32_t{b0} & 0x0F;
      break;
    default:
      u = char32_t{b0} & 0x07;
      break;
  }
  // Each continuation byte adds six bits: E2h 82h ACh gives 2, then 82h, then 20ACh, which the
  // page lacks, so the result is a question mark.
  for (std::size_t i = 1; i < character.size(); ++i) {
    u = u << 6 | (static_cast<unsigned char>(character[i]) & 0x3Fu);
  }
  const int c = cp437fromunicode(u);
  return c < 0 ? '?' : static_cast<unsigned char>(c);
}

std::string cp437toutf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) out += Glyphs[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace tx
