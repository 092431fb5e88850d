// Dense linear systems of the Newton solver: LU decomposition by Crout's method with partial
// pivoting on implicitly scaled rows, and forward and back substitution.
//
// The solver meets one system of order 2 per Newton iteration (the Jacobian times the step
// equals the negated residual). The records keep the room and the 1-based indexing that the
// solver's routines are written for: a 40 x 40 matrix of which the leading n x n block is used,
// and vectors of 2 entries, so the order n is at most 2.
//
// Each running sum is a Real variable and is rounded after every step, products subtracted in
// increasing order of k; in the coprocessor build each step is evaluated in extended first.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "numeric/real.hpp"
#include "projection/lanes.hpp"

namespace tx {
inline namespace TX_BUILD {

// The order of the systems: an std::int16_t given at run time (at most 2), or one fixed at compile
// time (FixedOrder<2>), for which the routines' loops are written out and their tests of the
// order made once, by the compiler. Either converts to the std::int16_t it stands for.
template <std::int16_t N>
using FixedOrder = std::integral_constant<std::int16_t, N>;

// The rows and columns of a matrix for the systems of an order: 40 when it is given at run time.
template <typename Order>
inline constexpr int MatrixSize = 40;
template <std::int16_t N>
inline constexpr int MatrixSize<FixedOrder<N>> = N;

// N x N stored values (Reals, or another stored type S; projection/lanes.hpp), rows and columns
// 1 to N, stored row after row: 40 x 40 for an order given at run time, whose leading n x n block
// is used, or just the block of a fixed order.
//
// The cells are not initialised: the routines write every element of the leading block before
// they read it and never touch the rest, and clearing the whole room (12.8 KB in the coprocessor
// build) for every solve would cost about as much as a Newton iteration's own arithmetic. A Real
// is an implicit-lifetime type, so the byte storage holds Reals as soon as they are written.
template <typename S, int N = 40>
struct BasicSolveMat {
  using Value = S;
  static constexpr int Size = N;

  BasicSolveMat() noexcept {}  // NOLINT(modernize-use-equals-default): leaves the cells as they are

  S& operator()(int i, int j) noexcept {
    assert(i >= 1 && i <= Size && j >= 1 && j <= Size);
    return cells()[(i - 1) * Size + (j - 1)];
  }
  const S& operator()(int i, int j) const noexcept {
    assert(i >= 1 && i <= Size && j >= 1 && j <= Size);
    return cells()[(i - 1) * Size + (j - 1)];
  }

 private:
  static_assert(std::is_trivially_copyable_v<S> && std::is_trivially_destructible_v<S>);
  S* cells() noexcept { return std::launder(reinterpret_cast<S*>(storage_)); }
  const S* cells() const noexcept { return std::launder(reinterpret_cast<const S*>(storage_)); }
  alignas(S) std::byte storage_[sizeof(S) * Size * Size];
};
using SolveMat = BasicSolveMat<Real>;

// 2 stored values, entries 1 and 2.
template <typename S>
struct BasicSolveVec {
  static constexpr int Size = 2;
  std::array<S, Size> cells;

  S& operator()(int i) noexcept {
    assert(i >= 1 && i <= Size);
    return cells[i - 1];
  }
  const S& operator()(int i) const noexcept {
    assert(i >= 1 && i <= Size);
    return cells[i - 1];
  }
};
using SolveVec = BasicSolveVec<Real>;

// The row-interchange record: 2 signed 16-bit row numbers, entries 1 and 2.
struct PivotVec {
  static constexpr int Size = 2;
  std::array<std::int16_t, Size> cells;

  std::int16_t& operator()(int i) noexcept {
    assert(i >= 1 && i <= Size);
    return cells[i - 1];
  }
  std::int16_t operator()(int i) const noexcept {
    assert(i >= 1 && i <= Size);
    return cells[i - 1];
  }
};

// The zero-pivot substitute; stored as the nearest value of the working type.
inline constexpr RealExt TinyPivot = 1.0E-20_r;

// Replaces the leading n x n block of a by the LU factors of its row-permuted form: below the
// diagonal the multipliers of the unit lower factor, on and above it the upper factor. indx(j)
// receives the row exchanged with row j at column j (j itself when none, never less than j);
// d is +1.0 for an even number of exchanges, -1.0 for an odd one.
//
// The pivot of column j is the first row from j on with the strictly largest scaled magnitude;
// a column whose candidates are all exactly zero keeps row j. A zero pivot is replaced by
// TinyPivot, without any message: the solution of a singular system then has very large
// components.
//
// A row of the input that is entirely zero has no scale factor: the routine returns false with the
// matrix unchanged and indx unset, and the system cannot be solved (the programs then make their
// pause, "pause in LUDCMP - singular matrix": dialogs/solverstop.hpp). Otherwise it returns true.
[[nodiscard]] bool ludcmp(SolveMat& a, std::int16_t n, PivotVec& indx, Real& d);

// Solves a x = b with the factors and interchange record of a successful ludcmp, overwriting
// b with x. Neither a nor indx changes. The forward pass undoes the interchanges and starts its
// sums at the first non-zero element of the permuted right-hand side.
void lusolv(const SolveMat& a, std::int16_t n, const PivotVec& indx, SolveVec& b);

// The two parts of ludcmp, for L systems of the same order side by side (projection/lanes.hpp),
// each with the operations of its own ludcmp and lusolv. Order is std::int16_t or a FixedOrder.
//
// The scale factor of each row, 1 / its largest magnitude, into vv; false for a row of the input
// that is entirely zero.
template <typename S, int N, typename Order>
bool rowscales(const BasicSolveMat<S, N>& a, Order n, BasicSolveVec<S>& vv) {
  for (int i = 1; i <= n; ++i) {
    S big = 0;
    for (int j = 1; j <= n; ++j) {
      const S temp = abs(a(i, j));
      if (temp > big) big = temp;
    }
    if (big == 0) return false;  // nothing to scale the row by, nor to factorise with
    vv(i) = 1 / big;
  }
  return true;
}

// The factorisation of ludcmp after its scale factors vv, which it uses up; d is +1.0 on entry.
template <std::size_t L, typename Mat, typename Order, typename S = typename Mat::Value>
void factoriselanes(const std::array<Mat*, L>& a, Order n, std::array<BasicSolveVec<S>, L>& vv,
                    const std::array<PivotVec*, L>& indx, const std::array<S*, L>& d) {
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      Lanes<L, S> sum;
      forlanes<L>([&](std::size_t l) { sum[l] = (*a[l])(i, j); });
      for (int k = 1; k < i; ++k) {
        forlanes<L>([&](std::size_t l) { sum[l] = sum[l] - (*a[l])(i, k) * (*a[l])(k, j); });
      }
      forlanes<L>([&](std::size_t l) { (*a[l])(i, j) = sum[l]; });
    }
    Lanes<L, S> big;
    std::array<int, L> imax;  // kept when every candidate is zero
    forlanes<L>([&](std::size_t l) {
      big[l] = 0;
      imax[l] = j;
    });
    for (int i = j; i <= n; ++i) {
      Lanes<L, S> sum;
      forlanes<L>([&](std::size_t l) { sum[l] = (*a[l])(i, j); });
      if (j > 1) {
        for (int k = 1; k < j; ++k) {
          forlanes<L>([&](std::size_t l) { sum[l] = sum[l] - (*a[l])(i, k) * (*a[l])(k, j); });
        }
        forlanes<L>([&](std::size_t l) { (*a[l])(i, j) = sum[l]; });
      }
      forlanes<L>([&](std::size_t l) {
        const S dum = vv[l](i) * abs(sum[l]);
        if (dum > big[l]) {
          big[l] = dum;
          imax[l] = i;
        }
      });
    }
    forlanes<L>([&](std::size_t l) {
      Mat& m = *a[l];
      if (imax[l] != j) {
        for (int k = 1; k <= n; ++k) {
          const S dum = m(imax[l], k);
          m(imax[l], k) = m(j, k);
          m(j, k) = dum;
        }
        *d[l] = -*d[l];
        vv[l](imax[l]) = vv[l](j);
      }
      (*indx[l])(j) = static_cast<std::int16_t>(imax[l]);
    });
    if (j != n) {
      Lanes<L, S> dum;
      forlanes<L>([&](std::size_t l) {
        if ((*a[l])(j, j) == 0) (*a[l])(j, j) = TinyPivot;
      });
      forlanes<L>([&](std::size_t l) { dum[l] = 1 / (*a[l])(j, j); });
      for (int i = j + 1; i <= n; ++i) {
        forlanes<L>([&](std::size_t l) { (*a[l])(i, j) = (*a[l])(i, j) * dum[l]; });
      }
    }
  }
  forlanes<L>([&](std::size_t l) {
    if ((*a[l])(n, n) == 0) (*a[l])(n, n) = TinyPivot;
  });
}

// lusolv for L systems side by side.
template <std::size_t L, typename Mat, typename Order, typename S = typename Mat::Value>
void lusolvlanes(const std::array<const Mat*, L>& a, Order n,
                 const std::array<const PivotVec*, L>& indx,
                 const std::array<BasicSolveVec<S>*, L>& b) {
  std::array<int, L>
      ii{};  // the first row whose permuted right-hand side is non-zero, 0 until then
  for (int i = 1; i <= n; ++i) {
    forlanes<L>([&](std::size_t l) {
      BasicSolveVec<S>& v = *b[l];
      const int ip = (*indx[l])(i);
      S sum = v(ip);
      v(ip) = v(i);
      if (ii[l] != 0) {
        for (int j = ii[l]; j < i; ++j) sum = sum - (*a[l])(i, j) * v(j);
      } else if (sum != 0) {
        ii[l] = i;
      }
      v(i) = sum;
    });
  }
  for (int i = n; i >= 1; --i) {
    Lanes<L, S> sum;
    forlanes<L>([&](std::size_t l) { sum[l] = (*b[l])(i); });
    for (int j = i + 1; j <= n; ++j) {
      forlanes<L>([&](std::size_t l) { sum[l] = sum[l] - (*a[l])(i, j) * (*b[l])(j); });
    }
    forlanes<L>([&](std::size_t l) { (*b[l])(i) = sum[l] / (*a[l])(i, i); });
  }
}

}  // namespace TX_BUILD
}  // namespace tx
