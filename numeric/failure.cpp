/*
 * Throws the error code together with its source location.
 */
#include "numeric/failure.hpp"

namespace tx {

void arithmeticfailure(int code, std::source_location where) {
  throw ArithmeticFailure{code, where};
}

}  // namespace tx
