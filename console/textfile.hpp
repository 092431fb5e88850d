// Text files on POSIX files.
//
// Lines are written with CR LF. When reading, CR LF, CR alone and LF alone each end a line, and
// the end of the file is its physical end or the first Ctrl-Z. An empty name means standard
// input (reading) or standard output (writing). Operating-system errors are recorded in
// PendingIoError: errno values 1 to 99 as they are, a short write or a full disk as 101, others in
// the device-error range 150 to 162. Every operation does nothing while an error is pending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numeric/real.hpp"

namespace tx {

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // closes without reporting

  // Open an existing file read-only / create or empty a file for writing. On failure the error is
  // left in PendingIoError and the file stays closed.
  void openread(const std::string& name);
  void create(const std::string& name);
  bool isopen() const noexcept;

  // Writing.
  void write(std::string_view s);
  void writechar(char c);
  void writeint(long i, int w);
  void writereal(Real v, int w, int d);
  void writeln();
  void flush();
  void close();  // flush, then close

  // Reading.
  Real readreal();   // the number reader (skips blanks and line ends; 106 for a bad token)
  void readln();     // skips the rest of the line and its line end
  bool eof();        // the next byte is Ctrl-Z or the physical end; skips nothing

  // The device and inode of the open file, to tell whether two names are one file.
  bool samefile(const TextFile& other) const noexcept;

 private:
  // (owned by the implementation: descriptor, buffer, positions, mode)
};

}  // namespace tx
