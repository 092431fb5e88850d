#include "numeric/coprocessor.hpp"

#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/failure.hpp"

namespace tx {
namespace {

CoprocessorClassValue currentclass = 0;

// The x87 unit is the processor's only source of the 64-bit-significand extended format.
constexpr bool HasExtendedUnit = LDBL_MANT_DIG == 64;

}  // namespace

CoprocessorClassValue detectcoprocessor(const char* env87) noexcept {
  if (env87 != nullptr) {
    const bool present = env87[0] == 'Y' || env87[0] == 'y';
    if (!present) return 0;
  } else if (!HasExtendedUnit) {
    return 0;
  }
  // A coprocessor is present. The processor is never an 8086 or 8088 here, and the unit keeps the
  // two infinities apart (affine closure): the 80387 class.
  return HasExtendedUnit ? 3 : 0;
}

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
