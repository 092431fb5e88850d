#include "console/keys.hpp"

#include <algorithm>

namespace tx {
namespace {

constexpr unsigned char Escape = 0x1B;
// A sequence longer than this is no key of any terminal: dropped.
constexpr std::size_t LongestSequence = 16;
// Numeric parameters are counted up to here: a larger one names no key either.
constexpr int LargestParameter = 1000;

void extended(std::deque<int>& keys, int scan) {
  keys.push_back(keycode::Extended);
  keys.push_back(scan);
}

// The scan code of the final letter of ESC [ x or ESC O x, or 0 when it names no key.
int letterscan(char c) {
  switch (c) {
    case 'A':
      return 72;
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
      return 59;
    case 'Q':
      return 60;
    case 'R':
      return 61;
    case 'S':
      return 62;
    case 'Z':
      return 15;
    default:
      return 0;
  }
}

// The scan code of ESC [ n ~, or 0 when n names no key.
int tildescan(int n) {
  switch (n) {
    case 1:
    case 7:
      return 71;
    case 2:
      return 82;
    case 3:
      return 83;
    case 4:
    case 8:
      return 79;
    case 5:
      return 73;
    case 6:
      return 81;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return 59 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return 64 + (n - 17);
    case 23:
      return 133;
    case 24:
      return 134;
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::feed(unsigned char byte, std::deque<int>& keys) {
  if (held_.empty()) {
    if (byte == Escape) {
      held_.push_back(static_cast<char>(byte));
    } else if (byte == 0x7F || byte == 0x08) {
      keys.push_back(keycode::Backspace);
    } else if (byte == 0x00) {
      // Ctrl-@ (Ctrl-Space): a key without a character, scan code 3. A bare 0 would make its
      // reader take the next key for a scan code.
      extended(keys, 3);
    } else {
      keys.push_back(byte);
    }
    return;
  }
  if (held_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      held_.push_back(static_cast<char>(byte));
      return;
    }
    // Esc followed by an ordinary key: two keys.
    held_.clear();
    keys.push_back(keycode::Esc);
    feed(byte, keys);
    return;
  }
  if (held_[1] == 'O') {
    // SS3: one final byte.
    held_.clear();
    if (const int scan = letterscan(static_cast<char>(byte)); scan != 0) extended(keys, scan);
    return;
  }
  // CSI: parameter and intermediate bytes 20h to 3Fh, then one final byte 40h to 7Eh. The Linux
  // console's F1 to F5 are ESC [ [ A to E.
  if (held_ == "\x1b[[") {
    held_.clear();
    if (byte >= 'A' && byte <= 'E') extended(keys, 59 + (byte - 'A'));
    return;
  }
  if (byte == '[' && held_.size() == 2) {
    held_.push_back('[');
    return;
  }
  if (byte < 0x20 || byte > 0x7E) {
    // Not part of any sequence: the sequence is dropped, the byte is a key of its own.
    held_.clear();
    feed(byte, keys);
    return;
  }
  held_.push_back(static_cast<char>(byte));
  if (byte >= 0x40) {
    finish(keys);
    return;
  }
  if (held_.size() > LongestSequence) held_.clear();
}

void KeyDecoder::finish(std::deque<int>& keys) {
  const char last = held_.back();
  // The first parameter: the digits up to the first ';'.
  int first = 0;
  for (std::size_t i = 2; i + 1 < held_.size() && held_[i] >= '0' && held_[i] <= '9'; ++i) {
    first = std::min(first * 10 + (held_[i] - '0'), LargestParameter);
  }
  held_.clear();
  const int scan = last == '~' ? tildescan(first) : letterscan(last);
  if (scan != 0) extended(keys, scan);
}

void KeyDecoder::timeout(std::deque<int>& keys) {
  if (held_.empty()) return;
  if (held_.size() <= 2) {
    // A lone Esc, or Esc and a character that did not start a sequence after all.
    const std::string held = held_;
    held_.clear();
    keys.push_back(keycode::Esc);
    if (held.size() == 2) keys.push_back(static_cast<unsigned char>(held[1]));
    return;
  }
  held_.clear();  // a broken sequence: nothing of it is a key
}

}  // namespace tx
