// The controlling terminal: raw-mode keys, the drawing of the screen model, the break key.
//
// The screen and the keyboard are /dev/tty, never standard input and output. The terminal's
// modes are saved once when it is opened and put back on every way out of the program (the
// console's shutdown and every signal that ends a process, SIGKILL alone excepted) and while it
// is stopped.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace tx {

// Set by the signal handlers; read and cleared by the console.
inline volatile std::sig_atomic_t BreakFlag = 0;   // SIGINT: Ctrl-C, this platform's Ctrl-Break
inline volatile std::sig_atomic_t ResizeFlag = 0;  // SIGWINCH: the terminal changed its size

// Draws the screen model in the top-left 80 x 25 cells of a terminal with ANSI/VT sequences,
// sending only the cells that changed since the last frame. A frame hides the cursor and turns
// off auto-wrap while it draws and leaves the terminal's cursor at the model's cursor. A terminal
// smaller than the screen shows the part of it that fits: the cells beyond its last column and
// row are not sent, and the cursor stops at its edge.
class Renderer {
 public:
  // The terminal's contents are unknown (first frame, after a resize): the next frame clears
  // the terminal and draws every cell.
  void invalidate() noexcept { valid_ = false; }
  // The terminal's size; 0 for a size it does not tell. Call invalidate after a change.
  void setsize(int columns, int rows) noexcept;
  // Appends the sequences of one frame to `out` (nothing when nothing changed).
  void draw(const Screen& screen, std::string& out);

 private:
  Screen shown_;
  bool valid_ = false;
  int columns_ = ScreenColumns;  // the part of the screen the terminal shows
  int rows_ = ScreenRows;
};

namespace terminal {

// Opens /dev/tty and puts it in raw mode: no echo, no line editing, no CR/LF translation, no
// flow control (Ctrl-S and Ctrl-Q are keys), 8-bit bytes; Ctrl-C still raises SIGINT, and the
// suspend and quit characters are switched off. Returns false without a controlling terminal.
bool open() noexcept;

// Puts the saved modes back, shows the cursor and turns auto-wrap on again. Async-signal-safe;
// may be called any number of times.
void restore() noexcept;

// Installs the handlers: SIGINT sets BreakFlag, SIGWINCH sets ResizeFlag; every other signal
// that ends a process restores the terminal and then ends it as the signal does; SIGTSTP
// restores it while the program is stopped, and SIGCONT puts raw mode back and sets ResizeFlag
// (the screen is drawn again) after any stop. SIGPIPE and SIGXFSZ are ignored: the write fails
// with its error instead. No handler restarts an interrupted call, and each one that sets a flag
// also ends a wait that is in progress or about to begin.
void installsignals() noexcept;

// Writes all of `bytes` to the terminal (retrying after signals).
void send(std::string_view bytes) noexcept;

// Waits up to `timeoutms` (-1: without limit) for input. Returns 1 when input is waiting, 0 on
// timeout, -1 when a signal interrupted the wait, -2 when the terminal has gone (end of input).
// A signal that set a flag after the caller last tested it ends the wait at once.
int wait(int timeoutms) noexcept;

// The same for any descriptor and poll(2) events: 1 when they are there, 0 on timeout, -1 for a
// signal, -2 for a hang-up or an error without them.
int waitfor(int fd, short events, int timeoutms) noexcept;

// Reads what is waiting, up to `size` bytes, without blocking. Returns the count; 0 when nothing
// was waiting; -2 when the terminal has gone.
int read(unsigned char* buffer, int size) noexcept;

// Discards every byte typed and not yet read.
void discardinput() noexcept;

// The terminal's size in columns and rows; 0 and 0 when it does not tell.
void size(int& columns, int& rows) noexcept;

}  // namespace terminal
}  // namespace tx
