/*
 * Translates arithmetics to names and back, and statuses to messages and run-time error numbers.
 * Reading a name compares it with what the naming function returns, so the two directions cannot
 * drift apart. The returned views point to string literals and stay valid for the whole run.
 */
#include <optional>
#include <string_view>

#include "terrax/projection.hpp"
#include "terrax/version.hpp"

namespace terrax {

std::string_view version() noexcept { return "1.0.0"; }

std::string_view name(Arithmetic arithmetic) noexcept {
  switch (arithmetic) {
    case Arithmetic::precise:
      return "precise";
    case Arithmetic::x87:
      return "x87";
    case Arithmetic::real48:
      return "real48";
  }
  return "unknown";
}

// The match is exact, case included: "X87" gives nullopt. An arithmetic added to the enumeration
// must join this list to be found.
std::optional<Arithmetic> arithmetic_named(std::string_view text) noexcept {
  for (const Arithmetic a : {Arithmetic::precise, Arithmetic::x87, Arithmetic::real48}) {
    if (text == name(a)) return a;
  }
  return std::nullopt;
}

std::string_view describe(Status status) noexcept {
  switch (status) {
    case Status::ok:
      return "ok";
    case Status::outside_map:
      return "outside the map";
    case Status::no_solution:
      return "no solution";
    case Status::overflow:
      return "floating-point overflow";
    case Status::division_by_zero:
      return "division by zero";
    case Status::invalid_operation:
      return "invalid floating-point operation";
    case Status::iteration_limit:
      return "iteration limit exceeded";
    case Status::convergence_problems:
      return "convergence problems";
    case Status::singular_jacobian:
      return "singular Jacobian";
    case Status::invalid_input:
      return "input not finite";
  }
  return "unknown status";
}

int runtime_error_number(Status status) noexcept {
  switch (status) {
    case Status::overflow:
      return 205;
    case Status::division_by_zero:
      return 200;
    case Status::invalid_operation:
      return 207;
    // 0 marks a status without such a number, ok among them.
    default:
      return 0;
  }
}

}  // namespace terrax
