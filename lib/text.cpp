/*
 * Hands the formatting and parsing of a number to the arithmetic the caller chose, keeping no
 * state; precise also serves a value outside the enumeration, because its call stands after the
 * switch and not inside it.
 */
#include "terrax/text.hpp"

#include "lib/arithmetics.hpp"

namespace terrax {

std::string format(Arithmetic arithmetic, double value, int width, int decimals) {
  switch (arithmetic) {
    case Arithmetic::x87:
      return detail::x87::format(value, width, decimals);
    case Arithmetic::real48:
      return detail::real48::format(value, width, decimals);
    case Arithmetic::precise:
      break;
  }
  return detail::precise::format(value, width, decimals);
}

std::optional<double> parse(Arithmetic arithmetic, std::string_view token) {
  switch (arithmetic) {
    case Arithmetic::x87:
      return detail::x87::parse(token);
    case Arithmetic::real48:
      return detail::real48::parse(token);
    case Arithmetic::precise:
      break;
  }
  return detail::precise::parse(token);
}

}  // namespace terrax
