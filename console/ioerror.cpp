#include "console/ioerror.hpp"

#include <cerrno>

#include "console/failure.hpp"

namespace tx {
namespace {
IoHooks iohooks;
}  // namespace

void setiohooks(IoHooks hooks) noexcept { iohooks = hooks; }

void iowait(int fd, short events) noexcept {
  if (iohooks.wait != nullptr) iohooks.wait(fd, events);
}

void iobusy() noexcept {
  if (iohooks.busy != nullptr) iohooks.busy();
}

void iocheck(std::source_location where) noexcept {
  if (PendingIoError != 0) runerror(PendingIoError, where);
}

std::uint16_t takeioerror() noexcept {
  const std::uint16_t code = PendingIoError;
  PendingIoError = 0;
  return code;
}

std::uint16_t ioerrorcode(int errnum) noexcept {
  switch (errnum) {
    case ENOSPC:  // the disk is full, or the file or the quota allows no more
    case EDQUOT:
    case EFBIG:
      return err::DiskFull;
    case ENOMEDIUM:
      return 152;  // drive not ready
    case EMEDIUMTYPE:
      return 157;  // unknown media type
    default:
      // Operating-system errors keep their number where it fits the report's range of them;
      // the rest are device errors of no particular kind.
      if (errnum >= 1 && errnum <= 99) return static_cast<std::uint16_t>(errnum);
      return 162;  // general failure
  }
}

}  // namespace tx
