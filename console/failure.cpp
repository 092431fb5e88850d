#include "console/failure.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "console/ioerror.hpp"

// The writer of the profile of a run (GCC's libgcov), in the programs that record one for
// profile-guided optimisation, where it otherwise runs only at a normal exit; absent (null) in
// every other build.
extern "C" [[gnu::weak]] void __gcov_dump();  // NOLINT(bugprone-reserved-identifier)

namespace tx {
namespace {

ShutdownHook shutdownhook = nullptr;

// Ends the process at once, without the exit handlers; a build that records a profile of its
// run for the optimiser writes the profile first.
[[noreturn]] void quit(int code) noexcept {
  if (__gcov_dump != nullptr) __gcov_dump();
  std::_Exit(code & 0xFF);
}

// Enough for the last frame of the screen and the report, given back when memory has run out.
constexpr std::size_t ReserveSize = 256 * 1024;
void* reserve = nullptr;

void outofmemory() {
  std::free(reserve);
  reserve = nullptr;
  runerror(err::OutOfMemory);
}

void runshutdown() noexcept {
  // Taken out before it runs, so that a failure inside the hook cannot recurse.
  ShutdownHook hook = shutdownhook;
  shutdownhook = nullptr;
  if (hook != nullptr) hook();
}

// Writes the whole text; the errno value of the failure (ENOSPC for a write that stored nothing),
// or 0 when everything was written.
int writeall(int fd, const char* text, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

[[noreturn]] void report(int code, FailureLocation at) noexcept {
  char text[40];
  int n = formatfailure(text, code, at);
  text[n++] = '\r';
  text[n++] = '\n';
  writeall(STDOUT_FILENO, text, static_cast<std::size_t>(n));
  quit(code);
}

// 16-bit FNV-1a of the file's base name: stable across builds and checkouts.
std::uint16_t filecode(std::string_view path) noexcept {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

FailureLocation failurelocation(const std::source_location& where) noexcept {
  return {filecode(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

int formatfailure(char* out, int code, FailureLocation at) noexcept {
  constexpr std::string_view head = "Runtime error ";
  constexpr char hex[] = "0123456789ABCDEF";
  int n = 0;
  for (const char c : head) out[n++] = c;
  const int c3 = ((code % 1000) + 1000) % 1000;
  out[n++] = static_cast<char>('0' + c3 / 100);
  out[n++] = static_cast<char>('0' + c3 / 10 % 10);
  out[n++] = static_cast<char>('0' + c3 % 10);
  for (const char c : std::string_view(" at ")) out[n++] = c;
  for (int shift = 12; shift >= 0; shift -= 4) out[n++] = hex[(at.segment >> shift) & 0xF];
  out[n++] = ':';
  for (int shift = 12; shift >= 0; shift -= 4) out[n++] = hex[(at.offset >> shift) & 0xF];
  out[n++] = '.';
  return n;
}

void setshutdownhook(ShutdownHook hook) noexcept { shutdownhook = hook; }

namespace {

// An exception that no handler catches reaches std::terminate before any frame is unwound.
[[noreturn]] void uncaught() noexcept {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const ArithmeticFailure& failure) {
      runerror(failure.code, failure.where);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

void reportarithmeticfailures() noexcept { std::set_terminate(uncaught); }

void catchoutofmemory() noexcept {
  if (reserve == nullptr) reserve = std::malloc(ReserveSize);
  std::set_new_handler(outofmemory);
}

void runerror(int code, std::source_location where) noexcept {
  runshutdown();
  report(code, failurelocation(where));
}

void endprogram(int code) noexcept {
  runshutdown();
  quit(code);
}

void endprogram(int code, std::string_view text, std::source_location where) noexcept {
  runshutdown();
  const int errnum = writeall(STDOUT_FILENO, text.data(), text.size());
  if (errnum != 0) report(ioerrorcode(errnum), failurelocation(where));
  quit(code);
}

}  // namespace tx
