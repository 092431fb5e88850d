#include "console/console.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "console/keys.hpp"
#include "console/lineinput.hpp"
#include "console/numberinput.hpp"
#include "console/terminal.hpp"
#include "numeric/numtext.hpp"

namespace tx {
namespace {

using Clock = std::chrono::steady_clock;

// While the program computes, the terminal is brought up to date at most this often.
constexpr auto FrameInterval = std::chrono::microseconds(16667);
// How long the rest of an escape sequence may take to arrive after its Esc.
constexpr int EscWaitMs = 50;

// The screen model, where the integer fields written last may not be in the cells yet. The
// conversion shows its counters for every point, far more often than a frame can show them:
// such a field is kept as its number, and its characters go into the cells only when something
// looks at the cells or writes into them (a frame, a saved screen, any other output). The cursor
// is always where the writes left it. A field that would wrap is written at once.
class ShownScreen {
 public:
  // The model with every field in its cells.
  Screen& cells() noexcept {
    if (count_ != 0) settle();
    return screen_;
  }
  int column() const noexcept { return screen_.column; }
  int row() const noexcept { return screen_.row; }
  void moveto(int c, int r) noexcept { screen_.moveto(c, r); }
  void clear() noexcept {
    count_ = 0;
    screen_.clear();
  }
  void assign(const Screen& image) noexcept {
    count_ = 0;
    screen_ = image;
  }

  // The text of writeint(i, w) at the cursor, kept as a field; false (nothing done) where it
  // would reach the last column. A field that covers earlier ones whole replaces them.
  bool deferint(long i, int w) noexcept {
    const int length = std::max(w, intlength(i));
    const int c = screen_.column;
    const int r = screen_.row;
    if (c + length > ScreenColumns) return false;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count_; ++k) {
      const Field& f = fields_[k];
      if (f.row != r || f.column < c || f.column + f.length > c + length) fields_[kept++] = f;
    }
    count_ = kept;
    if (count_ == fields_.size()) settle();
    fields_[count_++] = {i, c, r, length};
    screen_.column = c + length;
    return true;
  }

 private:
  struct Field {
    long value;
    int column;
    int row;
    int length;  // the characters of the field, blanks included
  };

  static int intlength(long i) noexcept {
    const unsigned long u =
        i < 0 ? 0ul - static_cast<unsigned long>(i) : static_cast<unsigned long>(i);
    int length = i < 0 ? 2 : 1;
    for (unsigned long p = 10; u >= p; p *= 10) ++length;  // p stops at 10^19, above every u
    return length;
  }

  void settle() noexcept {
    for (std::size_t k = 0; k < count_; ++k) {
      const Field& f = fields_[k];
      char text[IntCharsCapacity];
      const int n = intchars(text, f.value);
      unsigned char* const at =
          screen_.cells[static_cast<std::size_t>(f.row - 1)].data() + (f.column - 1);
      std::memset(at, ' ', static_cast<std::size_t>(f.length - n));
      std::memcpy(at + (f.length - n), text, static_cast<std::size_t>(n));
    }
    count_ = 0;
  }

  Screen screen_;
  std::array<Field, 4> fields_{};
  std::size_t count_ = 0;
};

enum class Mode {
  Test,        // keys from a queue, no terminal (in-process tests)
  Terminal,    // the controlling terminal
  NoTerminal,  // no controlling terminal: the screen's text goes to standard error
};

struct Console {
  Mode mode = Mode::Test;
  ShownScreen screen;
  // Set by the first clear screen. Before it the program does not own the terminal's contents:
  // output then runs at the terminal's cursor like the output of any command.
  bool owned = false;
  Renderer renderer;
  std::string pending;  // bytes for the terminal not yet sent
  Clock::time_point lastframe{};
  bool dirty = false;    // the model changed since the last frame
  unsigned changes = 0;  // changes of the screen, for looking at the clock after some of them
  // Keys.
  KeyDecoder decoder;
  std::deque<int> keys;
  std::string testkeys;
  std::size_t testnext = 0;
  // A key-pressed test found nothing; a second one with no output in between blocks.
  bool idle = false;
  // Console input: the typed line being read and the position in it.
  LineInput editor;
  std::string line;
  std::size_t linenext = 0;
  // Without a terminal: the text last written to standard error for a whole screen.
  std::string lastdump;
};

Console con;

void writestderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Without a terminal, before the first clear screen: each finished row goes out as a line.
void dumprow(int r) {
  std::string text = cp437toutf8(con.screen.cells().rowtext(r));
  text.push_back('\n');
  writestderr(text);
}

// Without a terminal: the whole screen as plain lines, when it changed since the last time.
void dumpscreen() {
  std::string text;
  int last = ScreenRows;
  while (last > 0 && con.screen.cells().rowblank(last)) --last;
  for (int r = 1; r <= last; ++r) {
    text += cp437toutf8(con.screen.cells().rowtext(r));
    text.push_back('\n');
  }
  if (text == con.lastdump) return;
  con.lastdump = text;
  writestderr(text);
}

// One byte of output: into the model, and before the first clear screen also to the terminal
// as a stream at its cursor.
void emit(unsigned char c) {
  Screen& s = con.screen.cells();
  if (con.mode == Mode::Terminal) {
    if (c == Bell) {
      con.pending.push_back('\a');
    } else if (!con.owned) {
      switch (c) {
        case '\r':
        case '\n':
          con.pending.push_back(static_cast<char>(c));
          break;
        case '\b':
          if (s.column > 1) con.pending.push_back('\b');
          break;
        default:
          con.pending += cp437glyph(c);
          if (s.column == ScreenColumns) con.pending += "\r\n";
      }
    }
  } else if (con.mode == Mode::NoTerminal && !con.owned) {
    const bool shown = c != '\r' && c != '\n' && c != '\b' && c != Bell;
    if (c == '\n' || (shown && s.column == ScreenColumns)) {
      // The row is finished: it goes out as a line (one row up if the screen scrolled).
      const int r = s.row;
      s.put(c);
      dumprow(s.row == r ? r - 1 : r);
      return;
    }
  }
  s.put(c);
}

void emit(std::string_view text) {
  for (const char c : text) emit(static_cast<unsigned char>(c));
}

// The renderer draws only what fits on the terminal.
void takesize() noexcept {
  int columns = 0;
  int rows = 0;
  terminal::size(columns, rows);
  con.renderer.setsize(columns, rows);
}

// Brings the terminal up to date with the model.
void flush() noexcept {
  if (con.mode != Mode::Terminal) return;
  if (ResizeFlag != 0) {
    ResizeFlag = 0;
    takesize();
    if (con.owned) con.renderer.invalidate();
  }
  if (con.owned) con.renderer.draw(con.screen.cells(), con.pending);
  if (!con.pending.empty()) {
    terminal::send(con.pending);
    con.pending.clear();
  }
  con.lastframe = Clock::now();
  con.dirty = false;
}

bool framedue() noexcept { return Clock::now() - con.lastframe >= FrameInterval; }

// After every change of the screen: a frame when the last one is old enough. The clock is looked
// at after every eighth change: a program that changes the screen at every step of its work
// (the conversion's counters) would spend more on reading the clock than on the frames. Every
// wait and the end of the program bring the terminal up to date as well.
void changed() {
  con.idle = false;
  con.dirty = true;
  if (con.mode == Mode::Terminal && ++con.changes % 8 == 0 && framedue()) flush();
}

// Ctrl-C: the typed keys are dropped, "^C" and a line end are shown, the program ends.
[[noreturn]] void endforbreak() {
  BreakFlag = 0;
  con.keys.clear();
  con.decoder.reset();
  con.testnext = con.testkeys.size();
  terminal::discardinput();
  emit("^C\r\n");
  endprogram(exitcode::Break);
}

void testbreak() {
  if (BreakFlag != 0) endforbreak();
}

// While a file operation works: after each block and each interrupted call.
void filebusy() noexcept {
  testbreak();
  if (con.mode == Mode::Terminal && (ResizeFlag != 0 || (con.dirty && framedue()))) flush();
}

// Before a file operation that may wait: the wait ends for a break, draws a new size at once and
// a change of the screen when its frame is due. fd < 0: a call that cannot be waited for (an
// open), which gets the screen as it stands.
void filewait(int fd, short events) noexcept {
  if (con.mode == Mode::Test) return;
  if (fd < 0) {
    filebusy();
    if (con.mode == Mode::Terminal && con.dirty) flush();
    return;
  }
  // A descriptor that is ready is not waited for, and the break is left to the next screen write:
  // a write to a file ends only between segments, so that the output holds whole ones.
  if (const int got = terminal::waitfor(fd, events, 0); got == 1 || got == -2) {
    if (con.mode == Mode::Terminal && (ResizeFlag != 0 || (con.dirty && framedue()))) flush();
    return;
  }
  for (;;) {
    filebusy();
    int timeoutms = -1;
    if (con.mode == Mode::Terminal && con.dirty) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          FrameInterval - (Clock::now() - con.lastframe));
      timeoutms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int got = terminal::waitfor(fd, events, timeoutms);
    // Ready, or a hang-up or an error that the call itself will report.
    if (got == 1 || got == -2) return;
  }
}

// After each write statement.
void written() {
  testbreak();
  changed();
}

void shutdown() noexcept {
  switch (con.mode) {
    case Mode::Terminal:
      flush();
      terminal::restore();
      break;
    case Mode::NoTerminal:
      if (!con.owned) {
        if (!con.screen.cells().rowblank(con.screen.row())) dumprow(con.screen.row());
      } else {
        dumpscreen();
      }
      break;
    case Mode::Test:
      break;
  }
}

// Takes keys from the source into the decoded queue; returns when at least one key is there,
// or when a break or a signal interrupted the wait.
void fetchkeys() {
  switch (con.mode) {
    case Mode::Test:
      while (con.keys.empty() && BreakFlag == 0) {
        if (con.testnext >= con.testkeys.size()) {
          if (!con.decoder.pending()) throw testconsole::KeysExhausted{};
          con.decoder.timeout(con.keys);
          continue;
        }
        const auto b = static_cast<unsigned char>(con.testkeys[con.testnext++]);
        if (b == 0x03) {
          BreakFlag = 1;  // the terminal's interrupt key
        } else {
          con.decoder.feed(b, con.keys);
        }
      }
      return;
    case Mode::NoTerminal:
      endforbreak();  // a key read meets the end of input
    case Mode::Terminal: {
      flush();
      const int got = terminal::wait(con.decoder.pending() ? EscWaitMs : -1);
      if (got == -2) endforbreak();
      if (got == 0) {
        con.decoder.timeout(con.keys);
        return;
      }
      if (got < 0) return;
      // One byte at a time: keys typed ahead stay in the terminal, for the next read or, after
      // the program has ended, for the shell.
      unsigned char byte = 0;
      const int n = terminal::read(&byte, 1);
      if (n == -2) endforbreak();
      if (n == 1) con.decoder.feed(byte, con.keys);
      return;
    }
  }
}

int nextkey() {
  for (;;) {
    testbreak();
    if (!con.keys.empty()) {
      const int k = con.keys.front();
      con.keys.pop_front();
      con.idle = false;
      return k;
    }
    fetchkeys();
  }
}

// One line typed at the console, with echo, into the console input.
void typeline() {
  con.editor.begin();
  std::string echo;
  for (;;) {
    const int k = nextkey();
    echo.clear();
    const bool done = con.editor.feed(k, echo);
    emit(echo);
    changed();
    if (done) break;
  }
  con.line = con.editor.line();
  con.linenext = 0;
}

// The console input as a source of bytes for the number reader: a new line is typed whenever
// the last one is used up (console input has no end of file).
struct ConsoleSource {
  int peek() {
    if (con.linenext >= con.line.size()) typeline();
    return static_cast<unsigned char>(con.line[con.linenext]);
  }
  void next() { ++con.linenext; }
};

bool lineused() { return con.linenext >= con.line.size(); }

}  // namespace

void startconsole() {
  terminal::installsignals();
  con = Console{};
  con.mode = terminal::open() ? Mode::Terminal : Mode::NoTerminal;
  if (con.mode == Mode::Terminal) takesize();
  setshutdownhook(shutdown);
  setiohooks({filewait, filebusy});
}

void clrscr() {
  if (con.mode == Mode::NoTerminal && !con.owned &&
      !con.screen.cells().rowblank(con.screen.row())) {
    dumprow(con.screen.row());  // the unfinished line of the output so far
  }
  con.screen.clear();
  if (!con.owned) {
    if (con.mode == Mode::Terminal) {
      flush();  // the output so far, at the terminal's cursor
      con.renderer.invalidate();
    }
    con.owned = true;
  }
  changed();
}

void gotoxy(int column, int row) {
  con.screen.moveto(column, row);
  if (!con.owned && con.mode == Mode::Terminal) {
    // Placing the cursor takes the screen over: from now on the terminal shows the model.
    flush();
    con.owned = true;
    con.renderer.invalidate();
  }
  changed();
}

void writestr(std::string_view s) {
  if (PendingIoError == 0) emit(s);
  written();
}

void writechar(char c) {
  if (PendingIoError == 0) emit(static_cast<unsigned char>(c));
  written();
}

void writeint(long i, int w) {
  // On a screen the program owns, the field's characters go into the cells when they are needed.
  if (PendingIoError == 0 && !(con.owned && con.screen.deferint(i, w))) emit(inttext(i, w));
  written();
}

void writereal(Real v, int w, int d) {
  if (PendingIoError == 0) emit(realtext(v, w, d));
  written();
}

void writeln() {
  if (PendingIoError == 0) emit("\r\n");
  written();
}

void drawscreen() {
  if (con.mode == Mode::Terminal && (con.dirty || ResizeFlag != 0)) flush();
}

int readkey() { return nextkey(); }

bool readyesno() {
  // Without a terminal no one can answer: the question is taken as answered "n", so that a script
  // goes on with what follows (the next file of a command-line run) instead of ending there.
  if (con.mode == Mode::NoTerminal) {
    testbreak();
    if (con.owned) dumpscreen();
    return false;
  }
  for (;;) {
    const int key = readkey();
    if (key == 'y') return true;
    if (key == 'n') return false;
    if (key == 0) readkey();
  }
}

bool keypressed() {
  if (!con.keys.empty()) return true;
  // The break key counts as a waiting key, as Ctrl-Break put one into the keyboard buffer: a
  // wait for any key ends, and the next write or key read ends the program for the break.
  if (BreakFlag != 0) return true;
  switch (con.mode) {
    case Mode::Test:
      if (con.testnext < con.testkeys.size()) return true;
      throw testconsole::KeysExhausted{};
    case Mode::NoTerminal:
      // Before the first clear screen every finished row has gone out as a line already.
      if (con.owned) dumpscreen();
      return true;
    case Mode::Terminal:
      break;
  }
  flush();
  if (con.decoder.pending()) return true;
  // Looks without taking: a key stays in the terminal for the next read, or for the shell.
  const int got = terminal::wait(con.idle ? -1 : 0);
  con.idle = got != 1;
  if (got == -2) return true;  // the terminal has gone: the next read ends the program
  return got == 1;
}

Real readreal() {
  if (PendingIoError != 0) return 0;
  ConsoleSource source;
  return readnumber(source);  // the store rounds (and stops beyond the range)
}

void readln() {
  if (PendingIoError != 0) return;
  if (lineused()) typeline();
  while (con.linenext < con.line.size() && con.line[con.linenext] != '\r') ++con.linenext;
  if (con.linenext < con.line.size()) ++con.linenext;
  if (con.linenext < con.line.size() && con.line[con.linenext] == '\n') ++con.linenext;
}

std::string readlinestring(int capacity) {
  if (PendingIoError != 0) return {};
  if (lineused()) typeline();
  std::string s;
  while (con.linenext < con.line.size() && con.line[con.linenext] != '\r' &&
         static_cast<int>(s.size()) < capacity) {
    s.push_back(con.line[con.linenext++]);
  }
  return s;
}

Screen savescreen() { return con.screen.cells(); }

void restorescreen(const Screen& image) {
  con.screen.assign(image);
  changed();
}

namespace testconsole {

void start(std::string_view keys) {
  con = Console{};
  con.testkeys.assign(keys);
  BreakFlag = 0;
  PendingIoError = 0;
}

void type(std::string_view keys) { con.testkeys.append(keys); }

const Screen& screen() { return con.screen.cells(); }

std::string row(int r) { return con.screen.cells().rowtext(r); }

}  // namespace testconsole
}  // namespace tx
