/*
 * Factorises and solves one system at a time by running the lane templates with a single lane.
 */
#include "projection/lu.hpp"

namespace tx {
inline namespace TX_BUILD {

// d is set to 1 even when a zero row makes this return false.
bool ludcmp(SolveMat& a, std::int16_t n, PivotVec& indx, Real& d) {
  d = 1;
  std::array<SolveVec, 1> vv;
  if (!rowscales(a, n, vv[0])) return false;
  factoriselanes<1, SolveMat>({&a}, n, vv, {&indx}, {&d});
  return true;
}

void lusolv(const SolveMat& a, std::int16_t n, const PivotVec& indx, SolveVec& b) {
  lusolvlanes<1, SolveMat>({&a}, n, {&indx}, {&b});
}

}  // namespace TX_BUILD
}  // namespace tx
