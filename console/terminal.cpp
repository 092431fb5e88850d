#include "console/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tx {
namespace {

// Cursor hidden and auto-wrap off while a frame is drawn; both back on after it.
constexpr std::string_view FrameStart = "\x1b[?25l\x1b[?7l";
constexpr std::string_view FrameEnd = "\x1b[?7h\x1b[?25h";
constexpr std::string_view ClearAll = "\x1b[H\x1b[2J";

// Unchanged cells between two changed ones are drawn again when that is shorter than moving
// the cursor past them.
constexpr int LongestGapToRedraw = 3;

void appendnumber(std::string& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out.push_back(digits[--k]);
}

void moveto(std::string& out, int column, int row) {
  out += "\x1b[";
  appendnumber(out, row);
  out.push_back(';');
  appendnumber(out, column);
  out.push_back('H');
}

}  // namespace

void Renderer::setsize(int columns, int rows) noexcept {
  columns_ = columns > 0 ? std::min(columns, ScreenColumns) : ScreenColumns;
  rows_ = rows > 0 ? std::min(rows, ScreenRows) : ScreenRows;
}

void Renderer::draw(const Screen& screen, std::string& out) {
  bool drawing = false;
  // Where the terminal's cursor is: where the last frame left it; 0 when not known.
  int tcolumn = shown_.column;
  int trow = shown_.row;
  if (!valid_) {
    out += FrameStart;
    out += ClearAll;
    drawing = true;
    shown_.clear();
    tcolumn = 1;
    trow = 1;
    valid_ = true;
  }
  for (int r = 0; r < rows_; ++r) {
    const auto& want = screen.cells[r];
    auto& have = shown_.cells[r];
    if (want == have) continue;
    int c = 0;
    while (c < columns_) {
      if (want[c] == have[c]) {
        ++c;
        continue;
      }
      // A run of changed cells, bridging short gaps of unchanged ones.
      int end = c;  // last changed cell of the run
      for (int k = c + 1; k < columns_ && k - end - 1 <= LongestGapToRedraw; ++k) {
        if (want[k] != have[k]) end = k;
      }
      if (!drawing) {
        out += FrameStart;
        drawing = true;
      }
      if (tcolumn != c + 1 || trow != r + 1) moveto(out, c + 1, r + 1);
      for (int k = c; k <= end; ++k) {
        out += cp437glyph(want[k]);
        have[k] = want[k];
      }
      trow = r + 1;
      tcolumn = end + 2 <= columns_ ? end + 2 : 0;
      c = end + 1;
    }
  }
  const int column = std::min(screen.column, columns_);
  const int row = std::min(screen.row, rows_);
  if (tcolumn != column || trow != row) moveto(out, column, row);
  shown_.column = column;
  shown_.row = row;
  if (drawing) out += FrameEnd;
}

namespace terminal {
namespace {

int ttyfd = -1;
termios saved{};
termios rawmodes{};
// The self-pipe: every handler that sets a flag also writes a byte here, so that a wait that
// began just after the flags were tested still wakes.
int wakeread = -1;
int wakewrite = -1;

void wake() noexcept {
  if (wakewrite < 0) return;
  const int savederrno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(wakewrite, &byte, 1);  // a full pipe wakes anyway
  errno = savederrno;
}

// Sets the terminal's modes, also from a process in the background: SIGTTOU is blocked meanwhile,
// so the change is made instead of stopping the process. Async-signal-safe.
void setmodes(const termios& modes) noexcept {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &before);
  while (::tcsetattr(ttyfd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void fatal(int sig) {
  restore();
  // The handler was reset on entry and the signal is not blocked: this ends the process as the
  // signal would have.
  ::raise(sig);
}

void onbreak(int) {
  BreakFlag = 1;
  wake();
}
void onresize(int) {
  ResizeFlag = 1;
  wake();
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

// Stopped from outside (the suspend key itself is off): the shell gets its modes back while the
// program is stopped. The continuation is SIGCONT's.
void onstop(int sig) {
  const int savederrno = errno;
  restore();
  ::raise(sig);  // the default action (the handler was reset on entry): stops here
  handle(SIGTSTP, onstop, SA_RESETHAND | SA_NODEFER);
  errno = savederrno;
}

// Continued, whatever stopped it (SIGTSTP, SIGSTOP, SIGTTIN, ...): raw mode returns when the
// program is in the foreground, and the whole screen is drawn again. A program continued in the
// background leaves the terminal to the shell; it is continued again when it is brought back.
void oncontinue(int) {
  const int savederrno = errno;
  if (ttyfd >= 0 && ::tcgetpgrp(ttyfd) == ::getpgrp()) setmodes(rawmodes);
  ResizeFlag = 1;
  wake();
  errno = savederrno;
}

// Every signal whose default action ends the process, apart from those the program handles
// otherwise: caught so that the terminal is given back first. SIGKILL alone cannot be caught.
bool endsprocess(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGINT:
    case SIGPIPE:
    case SIGXFSZ:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool open() noexcept {
  if (ttyfd >= 0) return true;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  termios raw{};
  if (::tcgetattr(fd, &raw) != 0) {
    ::close(fd);
    return false;
  }
  saved = raw;
  // Input: no break condition signal, no CR/NL translation, no parity check or stripping to 7
  // bits, no XON/XOFF flow control (Ctrl-S and Ctrl-Q are keys of the line input).
  raw.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  // Output: no post-processing; LF moves down only, as on the screen model.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  // Local: no echo, no canonical lines, no extended input processing. ISIG stays: Ctrl-C raises
  // SIGINT at any time, also while the program computes; suspend and quit are switched off.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = 0x03;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  // Reads are made only after poll reports input; each takes what is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSADRAIN, &raw) != 0) {
    ::close(fd);
    return false;
  }
  ttyfd = fd;
  rawmodes = raw;
  return true;
}

void restore() noexcept {
  if (ttyfd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(ttyfd, FrameEnd.data(), FrameEnd.size());
  setmodes(saved);
}

void installsignals() noexcept {
  if (wakeread < 0) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      wakeread = fds[0];
      wakewrite = fds[1];
    }
  }
  // No handler restarts the call it interrupts: a wait in open, read or write returns, so that
  // the break and a new size are seen at once.
  handle(SIGINT, onbreak, 0);
  handle(SIGWINCH, onresize, 0);
  handle(SIGTSTP, onstop, SA_RESETHAND | SA_NODEFER);
  handle(SIGCONT, oncontinue, 0);
  // A write to a pipe without a reader or beyond the file size limit fails with its error
  // (EPIPE, EFBIG) and takes the path of every other failed write.
  handle(SIGPIPE, SIG_IGN, 0);
  handle(SIGXFSZ, SIG_IGN, 0);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (endsprocess(sig)) handle(sig, fatal, SA_RESETHAND | SA_NODEFER);
  }
}

void send(std::string_view bytes) noexcept {
  if (ttyfd < 0) return;
  while (!bytes.empty()) {
    const ssize_t n = ::write(ttyfd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{ttyfd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal has gone
    }
  }
}

int waitfor(int fd, short events, int timeoutms) noexcept {
  pollfd p[2] = {{fd, events, 0}, {wakeread, POLLIN, 0}};
  const int n = ::poll(p, wakeread >= 0 ? 2 : 1, timeoutms);
  if (n < 0) return errno == EINTR ? -1 : -2;
  if (n == 0) return 0;
  // Ready before all: the bytes of the self-pipe stay for the next wait, which they end at once.
  if ((p[0].revents & events) != 0) return 1;
  if (p[1].revents != 0) {
    // A handler ran: its flag is set. Emptied before the caller tests the flags, so that a
    // signal after the test writes a new byte and ends the next wait.
    char bytes[64];
    while (::read(wakeread, bytes, sizeof bytes) > 0) {
    }
    return -1;
  }
  return -2;  // hang-up or error
}

int wait(int timeoutms) noexcept {
  if (ttyfd < 0) return -2;
  return waitfor(ttyfd, POLLIN, timeoutms);
}

int read(unsigned char* buffer, int size) noexcept {
  if (ttyfd < 0) return -2;
  for (;;) {
    const ssize_t n = ::read(ttyfd, buffer, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -2;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -2;
  }
}

void discardinput() noexcept {
  if (ttyfd >= 0) ::tcflush(ttyfd, TCIFLUSH);
}

void size(int& columns, int& rows) noexcept {
  winsize w{};
  if (ttyfd < 0 || ::ioctl(ttyfd, TIOCGWINSZ, &w) != 0) w = winsize{};
  columns = w.ws_col;
  rows = w.ws_row;
}

}  // namespace terminal
}  // namespace tx
