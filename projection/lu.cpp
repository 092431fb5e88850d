#include "projection/lu.hpp"

namespace tx {
inline namespace TX_BUILD {

bool ludcmp(SolveMat& a, std::int16_t n, PivotVec& indx, Real& d) {
  SolveVec vv;  // the scale factor of each row: 1 / its largest magnitude
  d = 1;
  for (int i = 1; i <= n; ++i) {
    Real big = 0;
    for (int j = 1; j <= n; ++j) {
      const Real temp = abs(a(i, j));
      if (temp > big) big = temp;
    }
    if (big == 0) return false;  // nothing to scale the row by, nor to factorise with
    vv(i) = 1 / big;
  }

  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      Real sum = a(i, j);
      for (int k = 1; k < i; ++k) sum = sum - a(i, k) * a(k, j);
      a(i, j) = sum;
    }
    Real big = 0;
    int imax = j;  // kept when every candidate is zero
    for (int i = j; i <= n; ++i) {
      Real sum = a(i, j);
      if (j > 1) {
        for (int k = 1; k < j; ++k) sum = sum - a(i, k) * a(k, j);
        a(i, j) = sum;
      }
      const Real dum = vv(i) * abs(sum);
      if (dum > big) {
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      for (int k = 1; k <= n; ++k) {
        const Real dum = a(imax, k);
        a(imax, k) = a(j, k);
        a(j, k) = dum;
      }
      d = -d;
      vv(imax) = vv(j);
    }
    indx(j) = static_cast<std::int16_t>(imax);
    if (j != n) {
      if (a(j, j) == 0) a(j, j) = TinyPivot;
      const Real dum = 1 / a(j, j);
      for (int i = j + 1; i <= n; ++i) a(i, j) = a(i, j) * dum;
    }
  }
  if (a(n, n) == 0) a(n, n) = TinyPivot;
  return true;
}

void lusolv(const SolveMat& a, std::int16_t n, const PivotVec& indx, SolveVec& b) {
  int ii = 0;  // the first row whose permuted right-hand side is non-zero, 0 until then
  for (int i = 1; i <= n; ++i) {
    const int ip = indx(i);
    Real sum = b(ip);
    b(ip) = b(i);
    if (ii != 0) {
      for (int j = ii; j < i; ++j) sum = sum - a(i, j) * b(j);
    } else if (sum != 0) {
      ii = i;
    }
    b(i) = sum;
  }
  for (int i = n; i >= 1; --i) {
    Real sum = b(i);
    for (int j = i + 1; j <= n; ++j) sum = sum - a(i, j) * b(j);
    b(i) = sum / a(i, i);
  }
}

}  // namespace TX_BUILD
}  // namespace tx
