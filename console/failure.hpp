// The run-time failure report and the ends of the program.
//
// Every failure that the program does not handle itself (an input/output error taken up by
// iocheck, an arithmetic failure of either build, a failed allocation) ends the program here:
// the console is put back in order, "Runtime error NNN at SSSS:OOOO." and CR LF are written to
// standard output, and the process ends with the error number as its exit code.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "numeric/failure.hpp"

namespace tx {

// Exit codes of the ends that the program chooses itself.
namespace exitcode {
inline constexpr int Normal = 0;
// A command-line run in which some file it was asked for could not be converted (it could not be
// opened, its output could not be created or was refused, or a wildcard matched nothing).
inline constexpr int NotAllConverted = 1;
// A bad command line, after its message and the syntax help.
inline constexpr int BadCommandLine = 2;
inline constexpr int Break = 255;
inline constexpr int NoCoprocessor = 255;
// The Newton solver's stops ("MAXITS exceeded in newt", "Convergence problems in xy2cnewt"): a
// conversion that could not be finished must not look like a success.
inline constexpr int SolverStop = 254;
}  // namespace exitcode

// The location of a report: two 16-bit groups that identify where the failure was detected. The
// first group names the source file, the second the line in it.
struct FailureLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};
FailureLocation failurelocation(const std::source_location& where) noexcept;

// The text of the report, without the line end: "Runtime error 205 at 1A2B:0042.".
// Needs room for 31 characters; returns the number written.
int formatfailure(char* out, int code, FailureLocation at) noexcept;

// Ends the program with the run-time failure report for error `code`.
[[noreturn]] void runerror(int code,
                           std::source_location where = std::source_location::current()) noexcept;

// An arithmetic failure (numeric/failure.hpp) that nothing catches ends the program with the report
// for its error and its place, where it happened: no frame is unwound, so nothing that the
// failing run holds (an output file's unwritten bytes) is finished as a normal return would
// finish it. Installed once, first thing in main.
void reportarithmeticfailures() noexcept;

// Runs f(); an arithmetic failure inside it ends the program with its report. For the callers
// that must not let the failure travel further (the tests run each routine this way).
template <class F>
decltype(auto) orreport(F&& f) {
  try {
    return f();
  } catch (const ArithmeticFailure& failure) {
    runerror(failure.code, failure.where);
  }
}
// From now on a failed allocation anywhere (a buffer, a string, the screen's renderer) ends the
// program with the run-time failure report 203, the terminal restored, instead of an exception
// that may meet a noexcept function. A reserve taken here is given back first, so that the way
// out has the memory it needs.
void catchoutofmemory() noexcept;

// Ends the program with exit code `code`, without a report (the console is put in order first).
[[noreturn]] void endprogram(int code) noexcept;

// The same, with `text` written to standard output once the console is in order, so that a line
// meant for the shell (the version line) reaches a terminal in its own modes, line ends and all.
// When the text cannot be written whole (a full device, a closed pipe), the program ends with the
// run-time failure report for that error instead: the line did not reach its reader.
[[noreturn]] void endprogram(int code, std::string_view text,
                             std::source_location where = std::source_location::current()) noexcept;

// The console registers here what must happen before the process ends: bring the terminal up to
// date and restore its modes. Called once on every way out, before the report is written.
using ShutdownHook = void (*)() noexcept;
void setshutdownhook(ShutdownHook hook) noexcept;

}  // namespace tx
