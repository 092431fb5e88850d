// Text files on POSIX files.
//
// Lines are written with CR LF. When reading, CR LF, CR alone and LF alone each end a line, and
// the end of the file is its physical end or the first Ctrl-Z. An empty name means standard
// input (reading) or standard output (writing). Operating-system errors are recorded in
// PendingIoError: errno values 1 to 99 as they are, a short write or a full disk as 101, others in
// the device-error range 150 to 162 (ioerrorcode). Every operation does nothing while an error is
// pending. Data written reach the file when the buffer is full, on flush and on close. Every wait
// and every block goes through the console's hooks (iowait, iobusy), so that a break ends the
// program also in an open, read or write that would never end; an interrupted system call is
// then repeated. A name that leads to the controlling terminal is refused (error 16, EBUSY): the
// terminal is the screen and the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "numeric/real.hpp"

namespace tx {

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // writes what the buffer holds and closes, without reporting an error

  // Open an existing file read-only / create or empty a file for writing (created with mode 0666
  // less the umask). A file that is open is closed first. On failure the error is left in
  // PendingIoError and the file stays closed; a directory cannot be opened (error 21). A
  // symbolic link at the name of a file to be created is not followed: that creation fails
  // (error 40), whatever the link points to.
  void openread(const std::string& name);
  void create(const std::string& name);
  bool isopen() const noexcept;
  // Open on a regular file, whose reads never wait for data still to come.
  bool regular() const noexcept { return isopen() && regular_; }

  // Writing.
  void write(std::string_view s);
  void writechar(char c);
  void writeint(long i, int w);
  void writereal(Real v, int w, int d);
  void writeln();
  void flush();
  // Writing: the bytes the buffer takes before it is full and written out (0 when not writing).
  std::size_t room() const noexcept { return mode_ == Mode::Writing ? capacity_ - waiting_ : 0; }
  void close();  // flush, then close (standard input and output are not closed)

  // A regular file open for writing: the size it has once the buffer is written, and a cut back
  // to such a size, which takes back everything written beyond it (the buffer is written first).
  // Nothing written to a pipe or a device can be taken back: there writtensize gives 0 and cutback
  // does nothing.
  std::uint64_t writtensize() const noexcept;
  void cutback(std::uint64_t size);

  // Reading.
  Real readreal();      // the number reader (skips blanks and line ends; 106 for a bad token)
  Real48 readreal48();  // the same, stored once into a Real48 (the coprocessor build narrows the
                        // extended value directly: 205 beyond the Real48 range)
  // The store of readreal48: a number read as it goes into its Real48.
  static Real48 stored(RealExt v);
  void readln();  // skips the rest of the line and its line end (CR LF, CR or LF)
  bool eof();     // the next byte is Ctrl-Z or the physical end; skips nothing; true when not open
                  // for reading, false while an error is pending

  // The file as the byte source of the number reader: the next byte (0 to 255), or -1 at the
  // end of the file, at a Ctrl-Z, after a read error and when not open for reading.
  int peek() noexcept {
    if (next_ < end_) [[likely]] {
      const unsigned char c = buffer_[next_];
      return c == CtrlZ ? -1 : c;
    }
    return peekslow();
  }
  void next() noexcept { ++next_; }  // only after a peek that gave a byte
  // The bytes read from the file and not yet taken, for a reader that scans them where they are
  // (a Ctrl-Z among them is not an end here); taketo(p) takes those before p. Empty when the
  // buffer is used up: peek then reads on.
  const unsigned char* bufferednext() const noexcept { return buffer_.get() + next_; }
  const unsigned char* bufferedend() const noexcept { return buffer_.get() + end_; }
  void taketo(const unsigned char* p) noexcept {
    next_ = static_cast<std::size_t>(p - buffer_.get());
  }

  // The device and inode of the open file, to tell whether two names are one file.
  bool samefile(const TextFile& other) const noexcept;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> id() const;

  static constexpr unsigned char CtrlZ = 0x1A;  // the end of the text for the readers

 private:
  enum class Mode : std::uint8_t { Closed, Reading, Writing };

  int peekslow() noexcept;
  RealExt readtoken();
  void writebytes(const char* data, std::size_t length) noexcept;
  bool drain() noexcept;  // writes the buffer; false (and the error pending) on failure
  void release() noexcept;
  void opendescriptor(const std::string& name, bool writing);

  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t next_ = 0;     // reading: the next byte
  std::size_t end_ = 0;      // reading: the end of the bytes read (0 unless reading)
  std::size_t waiting_ = 0;  // writing: the bytes not yet written
  int fd_ = -1;
  bool ownsfd_ = false;  // false for standard input and output
  bool atend_ = false;   // reading: the physical end has been met
  bool regular_ = false;
  Mode mode_ = Mode::Closed;
  std::uint64_t device_ = 0, inode_ = 0;
};

}  // namespace tx
