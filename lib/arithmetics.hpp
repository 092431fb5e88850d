// The library's entry points into each arithmetic, one namespace per arithmetic, each with the
// same five functions:
//   forward, inverse  the point calls of terrax/projection.hpp;
//   format, parse     the text forms of terrax/text.hpp;
//   parsestored       a token as the X/Y buffers keep it: in both faithful builds a Real48 (the
//                     coprocessor build narrows its extended reading once), in precise a double.
// The faithful ones are compiled from one source, lib/faithful.cpp, once per program build.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terrax/projection.hpp"

namespace terrax::detail {

namespace precise {
ForwardResult forward(Geographic point) noexcept;
// The points of in into out, of the same size: each exactly as the one-point call gives it.
void forward(std::span<const Geographic> in, std::span<ForwardResult> out) noexcept;
InverseResult inverse(Sheet point) noexcept;
// The same for inverse.
void inverse(std::span<const Sheet> in, std::span<InverseResult> out) noexcept;
std::string format(double value, int width, int decimals);
std::optional<double> parse(std::string_view token) noexcept;
std::optional<double> parsestored(std::string_view token) noexcept;
}  // namespace precise

namespace x87 {
ForwardResult forward(Geographic point) noexcept;
InverseResult inverse(Sheet point) noexcept;
std::string format(double value, int width, int decimals);
std::optional<double> parse(std::string_view token) noexcept;
std::optional<double> parsestored(std::string_view token) noexcept;
}  // namespace x87

namespace real48 {
ForwardResult forward(Geographic point) noexcept;
InverseResult inverse(Sheet point) noexcept;
std::string format(double value, int width, int decimals);
std::optional<double> parse(std::string_view token) noexcept;
std::optional<double> parsestored(std::string_view token) noexcept;
}  // namespace real48

}  // namespace terrax::detail
