// The pending input/output error.
//
// A failing text operation (on the console or on a text file) records its error number here;
// while it is non-zero every further text read and write does nothing (a read gives 0 or an empty
// string, the end-of-file test gives false). iocheck ends the program with the run-time failure
// report for it; takeioerror hands it to a caller that handles the failure itself.
#pragma once

#include <cstdint>
#include <source_location>

namespace tx {

// 0 when no error is pending. Program-wide, as every text operation shares it.
inline std::uint16_t PendingIoError = 0;

// Ends the program with the run-time failure report when an error is pending.
void iocheck(std::source_location where = std::source_location::current()) noexcept;

// Returns the pending error and clears it.
std::uint16_t takeioerror() noexcept;

// The console's part in a file operation that waits or runs long, so that the break key ends the
// program there too (exit code 255) and the screen keeps up with the program's state. The file
// layer calls iowait(fd, events) before each read or write, iowait(-1, 0) before an open that may
// block (a FIFO), iobusy after each block read and after each call that a signal interrupted. A
// write to a descriptor that is ready sees no break, so that a break cuts no segment in two.
// Without a console registered both return at once.
struct IoHooks {
  void (*wait)(int fd, short events) noexcept = nullptr;  // returns once fd is ready
  void (*busy)() noexcept = nullptr;
};
void setiohooks(IoHooks hooks) noexcept;
void iowait(int fd, short events) noexcept;
void iobusy() noexcept;

// The error number for an errno value of a failed file operation:
//   ENOSPC, EDQUOT, EFBIG           101  the disk is full (a write stored fewer bytes than asked)
//   any other value from 1 to 99    the value itself (EIO 5, EACCES 13, EROFS 30, ...)
//   ENOMEDIUM                       152  drive not ready
//   EMEDIUMTYPE                     157  unknown media type
//   any other value                 162  general failure
std::uint16_t ioerrorcode(int errnum) noexcept;

}  // namespace tx
