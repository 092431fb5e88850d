#include "shell/startup.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/failure.hpp"

namespace tx {
namespace {

CoprocessorClassValue currentclass = 0;

}  // namespace

CoprocessorClassValue CoprocessorClass() noexcept { return currentclass; }

void startcoprocessor() noexcept {
  currentclass = detectcoprocessor(std::getenv("87"));
  if (currentclass == 0) {
    constexpr std::string_view message = "Numeric co-processor required\r\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, message.data(), message.size());
    std::_Exit(exitcode::NoCoprocessor);
  }
  // The unit's mode for the whole run: 64-bit precision, rounding to nearest, infinities kept
  // apart, every exception masked. Overflow, division by zero and invalid operations are found
  // by the check of each extended result and of each store (numeric/ext87.hpp), which ends the
  // program with the report an unmasked exception would give; underflow and precision stay
  // silent, and denormal operands are taken as they are.
#if defined(__x86_64__) || defined(__i386__)
  static const std::uint16_t ControlWord = 0x137F;
  __asm__ volatile("fldcw %0" : : "m"(ControlWord));
#endif
}

}  // namespace tx
