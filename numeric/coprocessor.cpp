#include "numeric/coprocessor.hpp"

#include <cfloat>
#include <cstdint>

namespace tx {
namespace {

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

}  // namespace tx
