// Placeholders of the three arithmetics until their sources join the library.
#include <limits>
#include <stdexcept>

#include "lib/arithmetics.hpp"

namespace terrax::detail {

// Gives the three arithmetics the same five functions without computing anything: points come back
// as NaN with invalid_input, tokens as nullopt, and format throws.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

namespace precise {
ForwardResult forward(Geographic) noexcept { return {{Nan, Nan}, Status::invalid_input}; }
// convert stops with a FileError at the first point with this status, whereas no_solution would
// only be counted.
InverseResult inverse(Sheet) noexcept { return {{Nan, Nan}, Status::invalid_input, 0}; }
std::string format(double, int, int) { throw std::logic_error("terrax: not built yet"); }
std::optional<double> parse(std::string_view) noexcept { return std::nullopt; }
std::optional<double> parsestored(std::string_view) noexcept { return std::nullopt; }
}  // namespace precise

namespace x87 {
ForwardResult forward(Geographic) noexcept { return {{Nan, Nan}, Status::invalid_input}; }
InverseResult inverse(Sheet) noexcept { return {{Nan, Nan}, Status::invalid_input, 0}; }
// Not noexcept like its neighbours, so the exception reaches the caller instead of ending the
// program.
std::string format(double, int, int) { throw std::logic_error("terrax: not built yet"); }
std::optional<double> parse(std::string_view) noexcept { return std::nullopt; }
std::optional<double> parsestored(std::string_view) noexcept { return std::nullopt; }
}  // namespace x87

namespace real48 {
ForwardResult forward(Geographic) noexcept { return {{Nan, Nan}, Status::invalid_input}; }
// The NaN pair backs up the status: segmenttext throws invalid_argument for such a point.
InverseResult inverse(Sheet) noexcept { return {{Nan, Nan}, Status::invalid_input, 0}; }
std::string format(double, int, int) { throw std::logic_error("terrax: not built yet"); }
std::optional<double> parse(std::string_view) noexcept { return std::nullopt; }
// XYReader turns nullopt into a "not a number" FileError at the first token it reads.
std::optional<double> parsestored(std::string_view) noexcept { return std::nullopt; }
}  // namespace real48

}  // namespace terrax::detail
