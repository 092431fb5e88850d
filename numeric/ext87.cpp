/*
 * Sorts non-finite results: NaN, unequal to itself, is invalid; infinity is overflow.
 */
#include "numeric/ext87.hpp"

namespace tx::detail {

void extfailure(long double result, std::source_location where) {
  arithmeticfailure(result != result ? err::InvalidOperation : err::Overflow, where);
}

}  // namespace tx::detail
