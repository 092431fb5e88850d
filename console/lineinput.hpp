// The console line input: one typed line with echo at the cursor, fed one key at a time.
//
//   key                                  effect
//   printable character (20h and above)  stored and echoed, unless the line holds 126 characters
//   Backspace (BS, DEL) or Ctrl-S        removes the last character (echo: BS, blank, BS)
//   Esc or Ctrl-A                        removes all characters of the line
//   Ctrl-D                               re-enters the next character of the previous line
//   Ctrl-F                               re-enters the rest of the previous line
//   Enter                                ends the line (echo: CR LF); the line gets CR LF
//   any other control character, and keys without a character code (0 and a scan code): ignored
//
// Typed text is UTF-8: a character keeps all its bytes in the line, counts once towards the
// limit and is echoed as its code-page-437 byte, or as "?" where the page has no glyph for it
// (a byte that is no part of a valid UTF-8 character is a character of its own, shown as "?").
#pragma once

#include <string>
#include <vector>

namespace tx {

class LineInput {
 public:
  static constexpr int MaxCharacters = 126;

  // Starts a new, empty line; the line entered last stays as the previous line.
  void begin();
  // Feeds one key as the key reader gives them; appends the echo (code-page-437 bytes) to `echo`.
  // Returns true when Enter ended the line: line() then holds its bytes followed by CR LF.
  bool feed(int key, std::string& echo);
  const std::string& line() const noexcept { return line_; }
  int length() const noexcept { return static_cast<int>(chars_.size()); }

 private:
  struct Character {
    std::string bytes;
    unsigned char glyph;
  };
  void add(const Character& c, std::string& echo);
  void addbyte(unsigned char b, std::string& echo);
  void flushpartial(std::string& echo);

  std::vector<Character> chars_;
  std::vector<Character> previous_;
  std::string partial_;  // the bytes of a UTF-8 character still coming in
  int missing_ = 0;      // its continuation bytes still to come
  bool scanfollows_ = false;
  std::string line_;
};

}  // namespace tx
