// A failed allocation anywhere ends the program with the run-time failure report 203: injected at
// each allocation of a small command-line conversion in turn, and met for real with the address
// space capped, the terminal's modes compared before and after.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "console/console.hpp"
#include "console/failure.hpp"
#include "shell/commandline.hpp"
#include "tests/support/process.hpp"
#include "tests/support/pty.hpp"

namespace {

// The allocation that fails (counted from 1 once armed, on every thread: the conversion's workers
// allocate too, and a count that lost one of two increments at once ended the walk a step early);
// 0: none.
long failat = 0;
std::atomic<long> allocations = 0;
std::atomic<bool> armed = false;

}  // namespace

// The test program's own allocator: malloc and free, with one failure on request, which calls the
// new handler as the standard allocator does. (GCC takes the free of a block from this new for a
// mismatch.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (armed && ++allocations == failat) {
    armed = false;
    if (const std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tx {
namespace {

namespace fs = std::filesystem;

// Two segments, converted to an ASCII data file beside it.
constexpr std::string_view SmallXy = "10 20\r\n30 40\r\n-9999\r\n-50 -60\r\n-9999\r\n";

TEST(OutOfMemory, EachAllocationOfAConversionInTurn) {
  const support::Scratch dir;
  support::writefile(dir / "small.xy", SmallXy);
  const auto run = [&](long n) {
    return support::runchild([&] {
      catchoutofmemory();
      testconsole::start();
      allocations = 0;
      failat = n;
      armed = true;
      commandline({(dir / "small.xy").string()});
      armed = false;
      std::printf("%ld", allocations.load());
    });
  };
  const support::ChildEnd whole = run(0);
  ASSERT_EQ(whole.exitcode, 0);
  const long count = std::stol(whole.out);
  ASSERT_GT(count, 10) << "the conversion allocates";
  for (long n = 1; n <= count; ++n) {
    const support::ChildEnd end = run(n);
    EXPECT_EQ(end.exitcode, err::OutOfMemory) << "allocation " << n << " of " << count;
    EXPECT_TRUE(end.out.starts_with("Runtime error 203 at ")) << end.out;
  }
}

// With the address space capped ever less tightly, the program first cannot be loaded at all
// (127, or the C++ library's own start fails before the program has written anything), then runs
// out of memory somewhere (203, the report), then converts the file (0): it never ends otherwise,
// and the terminal always gets its modes back.
TEST(OutOfMemory, AddressSpaceCapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap leaves";
#else
  const support::Scratch dir;
  fs::copy_file(fs::path(TERRAX_SOURCE_DIR) / "data" / "land110m.xy", dir / "land.xy");
  const std::string command =
      support::quote(TERRAX_PROGRAM) + " " + support::quote((dir / "land.xy").string());
  int reports = 0;
  bool converted = false;
  for (long kib = 2048; kib <= 65536 && !converted; kib += 64) {
    support::PtyRun run("/bin/sh",
                        {"-c", "ulimit -v " + std::to_string(kib) + "; exec " + command});
    const int code = run.wait();
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const bool started = run.output().find('\x1b') != std::string::npos;
    ASSERT_TRUE(code == 0 || code == err::OutOfMemory || (!started && code != 0))
        << code << run.output();
    EXPECT_EQ(run.modes(), run.modesbefore());
    if (code == err::OutOfMemory) {
      ++reports;
      EXPECT_NE(run.output().find("Runtime error 203 at "), std::string::npos) << run.output();
    }
    converted = code == 0;
  }
  EXPECT_TRUE(converted);
  EXPECT_GT(reports, 0);
#endif
}

}  // namespace
}  // namespace tx
