// Keys as the program reads them, decoded from the bytes a terminal sends.
//
// A key with a character code gives that code. A key without one (cursor and function keys)
// gives 0 followed by its PC scan code. DEL (7Fh) and BS (08h) are both Backspace (8); Enter is
// CR (13). A lone Esc is told apart from the start of an escape sequence by a short wait: when
// no further byte arrives in time, the held bytes are given out as the keys they are.
//
//   sequence                          key         code
//   ESC [ A  / ESC O A                Up          0, 72
//   ESC [ B  / ESC O B                Down        0, 80
//   ESC [ C  / ESC O C                Right       0, 77
//   ESC [ D  / ESC O D                Left        0, 75
//   ESC [ H, ESC O H, ESC [ 1 ~, 7 ~  Home        0, 71
//   ESC [ F, ESC O F, ESC [ 4 ~, 8 ~  End         0, 79
//   ESC [ 2 ~                         Insert      0, 82
//   ESC [ 3 ~                         Delete      0, 83
//   ESC [ 5 ~                         Page Up     0, 73
//   ESC [ 6 ~                         Page Down   0, 81
//   ESC O P..S, ESC [ 11..14 ~,
//   ESC [ [ A..E                      F1..F5      0, 59..63
//   ESC [ 15 ~                        F5          0, 63
//   ESC [ 17..21 ~                    F6..F10     0, 64..68
//   ESC [ 23 ~, ESC [ 24 ~            F11, F12    0, 133 / 0, 134
//   ESC [ Z                           Shift-Tab   0, 15
//   NUL                               Ctrl-@      0, 3
//
// Modifier parameters (ESC [ 1 ; 5 A) are read and dropped: the key counts as unmodified. Any
// other complete sequence is swallowed whole, so that no stray characters reach a prompt.
#pragma once

#include <deque>
#include <string>

namespace tx {

namespace keycode {
inline constexpr int Extended = 0;
inline constexpr int CtrlA = 0x01;
inline constexpr int CtrlD = 0x04;
inline constexpr int CtrlF = 0x06;
inline constexpr int Backspace = 0x08;
inline constexpr int Enter = 0x0D;
inline constexpr int CtrlS = 0x13;
inline constexpr int Esc = 0x1B;
}  // namespace keycode

class KeyDecoder {
 public:
  // One byte from the terminal; the keys it completes are appended to `keys`.
  void feed(unsigned char byte, std::deque<int>& keys);
  // No byte came within the wait: the bytes held for an unfinished sequence become keys.
  void timeout(std::deque<int>& keys);
  // Bytes of an unfinished sequence are held (the caller waits only briefly for more).
  bool pending() const noexcept { return !held_.empty(); }
  void reset() noexcept { held_.clear(); }

 private:
  void finish(std::deque<int>& keys);
  std::string held_;
};

}  // namespace tx
