#include "console/textfile.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/ioerror.hpp"
#include "console/numberinput.hpp"
#include "numeric/numtext.hpp"

namespace tx {
namespace {

// Reads take large blocks, so that a file of a million points costs few system calls; writes
// are delivered in blocks of a size the file systems like.
constexpr std::size_t ReadBufferSize = 64 * 1024;
constexpr std::size_t WriteBufferSize = 16 * 1024;

void fail(int errnum) noexcept {
  if (PendingIoError == 0) PendingIoError = ioerrorcode(errnum);
}

}  // namespace

TextFile::~TextFile() {
  if (mode_ == Mode::Writing) {
    const std::uint16_t before = PendingIoError;
    PendingIoError = 0;
    drain();
    PendingIoError = before;
  }
  release();
}

bool TextFile::isopen() const noexcept { return mode_ != Mode::Closed; }

void TextFile::release() noexcept {
  if (ownsfd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ownsfd_ = false;
  mode_ = Mode::Closed;
  buffer_.reset();
  capacity_ = next_ = end_ = waiting_ = 0;
  atend_ = regular_ = false;
  device_ = inode_ = 0;
}

void TextFile::opendescriptor(const std::string& name, bool writing) {
  if (PendingIoError != 0) return;
  if (isopen()) close();
  if (PendingIoError != 0) return;
  int fd;
  if (name.empty()) {
    fd = writing ? STDOUT_FILENO : STDIN_FILENO;
  } else {
    // The file is replaced in place, never through a link at its name.
    const int flags =
        O_NOCTTY | O_CLOEXEC | (writing ? O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW : O_RDONLY);
    // The open of a FIFO waits for its other end: the screen is drawn first, and a break ends
    // the wait.
    iowait(-1, 0);
    while ((fd = ::open(name.c_str(), flags, 0666)) < 0 && errno == EINTR) iobusy();
    if (fd < 0) {
      fail(errno);
      return;
    }
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      if (!name.empty()) ::close(fd);
      fail(EISDIR);
      return;
    }
    // The controlling terminal is the screen and the keyboard, never data.
    if (!name.empty() && S_ISCHR(info.st_mode) && ::tcgetsid(fd) != -1) {
      ::close(fd);
      fail(EBUSY);
      return;
    }
    regular_ = S_ISREG(info.st_mode);
    device_ = static_cast<std::uint64_t>(info.st_dev);
    inode_ = static_cast<std::uint64_t>(info.st_ino);
  }
  fd_ = fd;
  ownsfd_ = !name.empty();
  mode_ = writing ? Mode::Writing : Mode::Reading;
  capacity_ = writing ? WriteBufferSize : ReadBufferSize;
  buffer_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
}

void TextFile::openread(const std::string& name) { opendescriptor(name, false); }
void TextFile::create(const std::string& name) { opendescriptor(name, true); }

// ----- Writing -----

bool TextFile::drain() noexcept {
  std::size_t done = 0;
  while (done < waiting_) {
    // A block that the file takes at once (a disk file always does) is written without a look
    // at the break, so that a break during a segment's lines ends the program between segments,
    // as they were flushed; only a write that has to wait (a pipe or a FIFO that is not read, a
    // slow device) waits in iowait, where a break ends it.
    iowait(fd_, POLLOUT);
    const ssize_t n = ::write(fd_, buffer_.get() + done, waiting_ - done);
    if (n < 0 && errno == EINTR) {
      iobusy();
      continue;
    }
    if (n < 0) {
      fail(errno);
      break;
    }
    if (n == 0) {  // stored nothing of what was asked
      fail(ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // What could not be written is dropped: the error is pending and every further write skipped.
  waiting_ = 0;
  return PendingIoError == 0;
}

void TextFile::writebytes(const char* data, std::size_t length) noexcept {
  if (PendingIoError != 0 || mode_ != Mode::Writing) return;
  while (length > 0) {
    const std::size_t room = capacity_ - waiting_;
    const std::size_t part = length < room ? length : room;
    std::memcpy(buffer_.get() + waiting_, data, part);
    waiting_ += part;
    data += part;
    length -= part;
    if (waiting_ == capacity_ && !drain()) return;
  }
}

void TextFile::write(std::string_view s) { writebytes(s.data(), s.size()); }

void TextFile::writechar(char c) { writebytes(&c, 1); }

void TextFile::writeint(long i, int w) {
  char text[IntCharsCapacity + 1];
  const int length = intchars(text, i);
  for (int k = length; k < w; ++k) writebytes(" ", 1);
  writebytes(text, static_cast<std::size_t>(length));
}

void TextFile::writereal(Real v, int w, int d) {
  if (PendingIoError != 0 || mode_ != Mode::Writing) return;
  // Where the buffer has room for any such field without filling up, the field is written into
  // it where it stands.
  if (capacity_ - waiting_ > static_cast<std::size_t>(std::max(w, RealCharsCapacity))) {
    waiting_ += static_cast<std::size_t>(
        realfield(reinterpret_cast<char*>(buffer_.get() + waiting_), v, w, d));
    return;
  }
  // The blanks and the digits in one piece, so that the usual fields cost one copy.
  constexpr int Slack = 32;
  char text[Slack + RealCharsCapacity];
  char* digits = text + Slack;
  const int length = realchars(digits, v, d);
  int blanks = w - length;
  while (blanks > Slack) {
    writebytes("                                ", Slack);
    blanks -= Slack;
  }
  if (blanks > 0) {
    digits -= blanks;
    std::memset(digits, ' ', static_cast<std::size_t>(blanks));
  }
  writebytes(digits, static_cast<std::size_t>(length + (blanks > 0 ? blanks : 0)));
}

void TextFile::writeln() { writebytes("\r\n", 2); }

void TextFile::flush() {
  if (PendingIoError != 0 || mode_ != Mode::Writing) return;
  drain();
}

std::uint64_t TextFile::writtensize() const noexcept {
  if (mode_ != Mode::Writing) return 0;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<std::uint64_t>(at) + waiting_;
}

void TextFile::cutback(std::uint64_t size) {
  if (PendingIoError != 0 || mode_ != Mode::Writing || !drain()) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const auto at = static_cast<off_t>(size);
  if (::ftruncate(fd_, at) != 0 || ::lseek(fd_, at, SEEK_SET) < 0) fail(errno);
}

void TextFile::close() {
  if (PendingIoError != 0 || mode_ == Mode::Closed) return;
  if (mode_ == Mode::Writing) drain();
  if (ownsfd_) {
    // The descriptor is gone after close whatever it reports; an interruption is not an error.
    if (::close(fd_) != 0 && errno != EINTR) fail(errno);
    ownsfd_ = false;
  }
  release();
}

// ----- Reading -----

int TextFile::peekslow() noexcept {
  if (mode_ != Mode::Reading || atend_ || PendingIoError != 0) return -1;
  // next_ == end_: the buffer is used up.
  for (;;) {
    iowait(fd_, POLLIN);
    const ssize_t n = ::read(fd_, buffer_.get(), capacity_);
    iobusy();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(errno);
      return -1;
    }
    next_ = 0;
    end_ = static_cast<std::size_t>(n);
    if (n == 0) {
      atend_ = true;
      return -1;
    }
    const unsigned char c = buffer_[0];
    return c == CtrlZ ? -1 : c;
  }
}

// The number reader, which takes a token that lies whole in the buffer, with the blanks before
// it, without going through peek and next for every byte.
RealExt TextFile::readtoken() {
  if (PendingIoError == 0) {
    const unsigned char* const base = buffer_.get();
    const unsigned char* p = base + next_;
    const unsigned char* const end = base + end_;
    while (p < end && *p <= 0x20 && *p != CtrlZ) ++p;
    const unsigned char* const start = p;
    while (p != end && *p > 0x20) ++p;
    // Ended inside the buffer by a blank or a Ctrl-Z: the same token as the reader's.
    if (p != start && p < end) {
      next_ = static_cast<std::size_t>(p - base);
      const auto length = std::min<std::size_t>(static_cast<std::size_t>(p - start), TokenLength);
      return numbertoken({reinterpret_cast<const char*>(start), length});
    }
  }
  return readnumber(*this);
}

Real TextFile::readreal() { return readtoken(); }

Real48 TextFile::readreal48() { return stored(readtoken()); }

Real48 TextFile::stored(RealExt v) {
#if TERRAX_COPROCESSOR
  return Real48::narrow(v.value());
#else
  return v;
#endif
}

void TextFile::readln() {
  if (PendingIoError != 0) return;
  for (;;) {
    // Scan the buffer for the line end; a Ctrl-Z stops there, unread.
    while (next_ < end_) {
      const unsigned char c = buffer_[next_];
      if (c == CtrlZ) return;
      ++next_;
      if (c == '\n') return;
      if (c == '\r') {
        if (peek() == '\n') next();
        return;
      }
    }
    if (peek() < 0) return;
  }
}

bool TextFile::eof() {
  if (PendingIoError != 0) return false;
  if (mode_ != Mode::Reading) return true;
  const int c = peek();
  return c < 0 && PendingIoError == 0;
}

bool TextFile::samefile(const TextFile& other) const noexcept {
  return isopen() && other.isopen() && device_ == other.device_ && inode_ == other.inode_;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> TextFile::id() const {
  if (!isopen()) return std::nullopt;
  return std::pair{device_, inode_};
}

}  // namespace tx
