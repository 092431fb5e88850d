/*
 * Builds one edited input line from single keys, appending the echo to a string the caller passes
 * in. After begin empties the line, feed takes keys until it returns true; keys from 20h to FFh go
 * through addbyte, which gathers the bytes of a UTF-8 character before add stores it. Enter leaves
 * the characters in place, so begin must run before the next line.
 */
#include "console/lineinput.hpp"

#include "console/keys.hpp"
#include "console/screen.hpp"

namespace tx {
namespace {

constexpr unsigned char Unknown = '?';

void rubout(std::string& echo) { echo += "\b \b"; }

}  // namespace

void LineInput::begin() {
  chars_.clear();
  partial_.clear();
  missing_ = 0;
  scanfollows_ = false;
  line_.clear();
}

void LineInput::add(const Character& c, std::string& echo) {
  if (length() >= MaxCharacters) return;
  chars_.push_back(c);
  echo.push_back(static_cast<char>(c.glyph));
}

// An unfinished UTF-8 character interrupted by another key: its bytes become one character.
void LineInput::flushpartial(std::string& echo) {
  if (partial_.empty()) return;
  add({partial_, Unknown}, echo);
  partial_.clear();
  missing_ = 0;
}

void LineInput::addbyte(unsigned char b, std::string& echo) {
  if (missing_ > 0) {
    if ((b & 0xC0) == 0x80) {
      partial_.push_back(static_cast<char>(b));
      if (--missing_ == 0) {
        // For C3h A9h the line keeps both bytes, while the echo is the single byte 82h.
        const Character c{partial_, cp437fromutf8(partial_)};
        partial_.clear();
        add(c, echo);
      }
      return;
    }
    flushpartial(echo);
  }
  const int n = utf8continuations(b);
  if (n == 0) {
    add({std::string(1, static_cast<char>(b)), b}, echo);
  } else if (n < 0) {
    add({std::string(1, static_cast<char>(b)), Unknown}, echo);
  } else {
    partial_.assign(1, static_cast<char>(b));
    missing_ = n;
  }
}

bool LineInput::feed(int key, std::string& echo) {
  // Tested before the range check: Up arrives as 0 then 72, and 72 would otherwise be typed as H.
  if (scanfollows_) {
    scanfollows_ = false;
    return false;
  }
  if (key >= 0x20 && key <= 0xFF) {
    addbyte(static_cast<unsigned char>(key), echo);
    return false;
  }
  // A half-received character counts as typed before the control key acts, so Backspace removes it
  // and Enter keeps its bytes.
  flushpartial(echo);
  switch (key) {
    case keycode::Extended:
      scanfollows_ = true;
      break;
    case keycode::Backspace:
    case keycode::CtrlS:
      if (!chars_.empty()) {
        chars_.pop_back();
        rubout(echo);
      }
      break;
    case keycode::Esc:
    case keycode::CtrlA:
      for (; !chars_.empty(); chars_.pop_back()) rubout(echo);
      break;
    case keycode::CtrlD:
      // The current length is the position: with hello entered before and ab typed now, Ctrl-D
      // adds l.
      if (chars_.size() < previous_.size()) add(previous_[chars_.size()], echo);
      break;
    case keycode::CtrlF:
      while (chars_.size() < previous_.size() && length() < MaxCharacters) {
        add(previous_[chars_.size()], echo);
      }
      break;
    case keycode::Enter:
      echo += "\r\n";
      line_.clear();
      for (const Character& c : chars_) line_ += c.bytes;
      line_ += "\r\n";
      previous_ = chars_;
      return true;
    default:
      break;  // other control characters are ignored
  }
  return false;
}

}  // namespace tx
