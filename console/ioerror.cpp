#include "console/ioerror.hpp"

#include <cerrno>

#include "console/failure.hpp"

namespace tx {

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
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::DiskFull;
    case EROFS:
      return 150;  // write-protected
    case ENXIO:
    case ENODEV:
      return 151;  // unknown unit
    case ENOMEDIUM:
      return 152;  // drive not ready
    case EIO:
      return 154;  // data error
    case EMEDIUMTYPE:
      return 157;  // unknown media type
    default:
      if (errnum >= 1 && errnum <= 99) return static_cast<std::uint16_t>(errnum);
      return 162;  // general failure
  }
}

}  // namespace tx
