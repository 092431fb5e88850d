// The failures of the arithmetic, as values.
//
// An operation of either build that cannot give a result (an overflow, a division by zero, an
// invalid operation) throws an ArithmeticFailure carrying the run-time error number and the place
// of the source that detected it. Nothing here decides what becomes of it: the library turns it
// into the status of a point, the programs into their run-time failure report (console/failure).
#pragma once

#include <source_location>

namespace tx {

// Error numbers of the run-time failure report.
namespace err {
inline constexpr int DiskFull = 101;
inline constexpr int InvalidNumber = 106;
inline constexpr int DivisionByZero = 200;
inline constexpr int OutOfMemory = 203;
inline constexpr int Overflow = 205;
inline constexpr int InvalidOperation = 207;
}  // namespace err

struct ArithmeticFailure {
  int code;  // err::Overflow, err::DivisionByZero or err::InvalidOperation
  std::source_location where;
};

// Throws the failure; out of line and out of the way of the operations' common path.
[[noreturn, gnu::cold]] void arithmeticfailure(
    int code, std::source_location where = std::source_location::current());

}  // namespace tx
