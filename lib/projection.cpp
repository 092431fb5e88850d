#include "terrax/projection.hpp"

#include <cstddef>
#include <stdexcept>

#include "lib/arithmetics.hpp"
#include "terrax/pool.hpp"

namespace terrax {

namespace {

using ForwardCall = ForwardResult (*)(Geographic) noexcept;
using InverseCall = InverseResult (*)(Sheet) noexcept;

// The entry of each arithmetic, chosen once per call and not once per point.
ForwardCall forwardcall(Arithmetic arithmetic) noexcept {
  switch (arithmetic) {
    case Arithmetic::x87:
      return detail::x87::forward;
    case Arithmetic::real48:
      return detail::real48::forward;
    case Arithmetic::precise:
      break;
  }
  return detail::precise::forward;
}

InverseCall inversecall(Arithmetic arithmetic) noexcept {
  switch (arithmetic) {
    case Arithmetic::x87:
      return detail::x87::inverse;
    case Arithmetic::real48:
      return detail::real48::inverse;
    case Arithmetic::precise:
      break;
  }
  return detail::precise::inverse;
}

}  // namespace

ForwardResult forward(Arithmetic arithmetic, Geographic point) noexcept {
  return forwardcall(arithmetic)(point);
}

InverseResult inverse(Arithmetic arithmetic, Sheet point) noexcept {
  return inversecall(arithmetic)(point);
}

namespace {

// Points per piece of an array call: enough to make the hand-over of a piece negligible against
// its work, few enough to share the work evenly when some points cost far more than others
// (faithful solves beyond the map run to the iteration limit).
constexpr std::size_t ForwardGrain = 4096;
constexpr std::size_t InverseGrain = 256;

template <class In, class Out>
void samesize(std::span<const In> in, std::span<Out> out) {
  if (in.size() != out.size()) {
    throw std::invalid_argument("terrax: the input and the output spans differ in size");
  }
}

template <class In, class Out, class Point>
void each(std::span<const In> in, std::span<Out> out, Pool& pool, std::size_t grain, Point point) {
  samesize(in, out);
  pool.for_ranges(in.size(), grain, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) out[i] = point(in[i]);
  });
}

}  // namespace

void forward(Arithmetic arithmetic, std::span<const Geographic> in, std::span<ForwardResult> out,
             Pool& pool) {
  if (arithmetic != Arithmetic::precise) {
    each(in, out, pool, ForwardGrain, forwardcall(arithmetic));
    return;
  }
  // The precise series takes a whole piece at once.
  samesize(in, out);
  pool.for_ranges(in.size(), ForwardGrain, [&](std::size_t first, std::size_t last) {
    detail::precise::forward(in.subspan(first, last - first), out.subspan(first, last - first));
  });
}

void inverse(Arithmetic arithmetic, std::span<const Sheet> in, std::span<InverseResult> out,
             Pool& pool) {
  if (arithmetic != Arithmetic::precise) {
    each(in, out, pool, InverseGrain, inversecall(arithmetic));
    return;
  }
  // The precise solves take a whole piece at once, four points side by side.
  samesize(in, out);
  pool.for_ranges(in.size(), InverseGrain, [&](std::size_t first, std::size_t last) {
    detail::precise::inverse(in.subspan(first, last - first), out.subspan(first, last - first));
  });
}

void forward(Arithmetic arithmetic, std::span<const Geographic> in, std::span<ForwardResult> out,
             unsigned threads) {
  Pool pool(threads);
  forward(arithmetic, in, out, pool);
}

void inverse(Arithmetic arithmetic, std::span<const Sheet> in, std::span<InverseResult> out,
             unsigned threads) {
  Pool pool(threads);
  inverse(arithmetic, in, out, pool);
}

}  // namespace terrax
