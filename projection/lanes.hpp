// Several independent computations side by side, statement by statement: the lanes.
//
// A computation written with forlanes runs each statement for lane 0, 1, ..., L - 1 before the
// next statement, every lane with exactly the operations it has alone. The lanes' chains of
// dependent operations then sit next to one another in the instruction stream, where the
// processor overlaps them; a single lane (L = 1) is the computation as it was.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "numeric/real.hpp"

namespace tx {
inline namespace TX_BUILD {

// One Real (or another stored type S) for each of L lanes.
template <std::size_t L, typename S = Real>
using Lanes = std::array<S, L>;

// step(0), ..., step(L - 1), written out.
template <std::size_t L, typename Step>
[[gnu::always_inline]] inline void forlanes(Step step) {
  [&]<std::size_t... l>(std::index_sequence<l...>) { (step(l), ...); }
  (std::make_index_sequence<L>{});
}

}  // namespace TX_BUILD
}  // namespace tx
