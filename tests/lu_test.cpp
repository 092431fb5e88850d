#include "projection/lu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "numeric/real.hpp"

namespace tx {
namespace {

// Exact in both builds: a Real48 or a double fits in a double.
double val(Real v) { return static_cast<double>(extendedvalue(v)); }

SolveMat matrix(std::int16_t n, const std::vector<Real>& rows) {
  SolveMat a{};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a(i, j) = rows[static_cast<std::size_t>((i - 1) * n + j - 1)];
  return a;
}

struct LuCase {
  const char* name;
  std::int16_t n;
  std::vector<Real> input;    // rows of the matrix
  std::vector<Real> factors;  // rows of the factors as ludcmp leaves them
  std::vector<int> indx;
  int parity;
  std::vector<Real> b;  // right-hand side
  std::vector<Real> x;  // solution
};

// Every value of these systems is exact in both builds, so factors and solutions are compared
// exactly.
TEST(Lu, FactorsInterchangesAndSolutions) {
  const Real tiny = TinyPivot;
  const Real huge = 1 / tiny;
  const LuCase cases[] = {
      {"identity", 2, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 2}, 1, {0, 5}, {0, 5}},
      // Scaled magnitudes 0.002 and 1 in column 1: row 2 is the pivot although 1 < 2.
      {"implicit scaling", 2, {2, 1000, 1, 1}, {1, 1, 2, 998}, {2, 2}, -1, {1002, 2}, {1, 1}},
      // Equal scaled magnitudes: the first row stays the pivot row.
      {"tie", 2, {2, 0, 2, 1}, {2, 0, 1, 1}, {1, 2}, 1, {4, 5}, {2, 1}},
      {"exchange", 2, {0, 1, 1, 0}, {1, 0, 0, 1}, {2, 2}, -1, {3, 4}, {4, 3}},
      {"order 1", 1, {4}, {4}, {1}, 1, {10}, {2.5_r}},
      // Column 2 is zero on the diagonal after elimination: no candidate, row 2 keeps its
      // place, and the zero pivot becomes the substitute, giving huge components.
      {"no pivot in column 2",
       2,
       {1, 1, 1, 1},
       {1, 1, 1, tiny},
       {1, 2},
       1,
       {1, 2},
       {Real(1 - huge), huge}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SolveMat a = matrix(c.n, c.input);
    PivotVec indx{};
    Real d = 0;
    ASSERT_TRUE(ludcmp(a, c.n, indx, d));
    for (int i = 1; i <= c.n; ++i) {
      for (int j = 1; j <= c.n; ++j)
        EXPECT_EQ(val(a(i, j)), val(c.factors[static_cast<std::size_t>((i - 1) * c.n + j - 1)]))
            << "factor " << i << "," << j;
      EXPECT_EQ(indx(i), c.indx[static_cast<std::size_t>(i - 1)]) << "indx " << i;
    }
    EXPECT_EQ(val(d), c.parity);

    const SolveMat factors = a;
    const PivotVec record = indx;
    SolveVec b{};
    for (int i = 1; i <= c.n; ++i) b(i) = c.b[static_cast<std::size_t>(i - 1)];
    lusolv(a, c.n, indx, b);
    for (int i = 1; i <= c.n; ++i)
      EXPECT_EQ(val(b(i)), val(c.x[static_cast<std::size_t>(i - 1)])) << "x " << i;
    // lusolv leaves the factors and the record as they were.
    for (int i = 1; i <= c.n; ++i) {
      for (int j = 1; j <= c.n; ++j) EXPECT_EQ(val(a(i, j)), val(factors(i, j)));
      EXPECT_EQ(indx(i), record(i));
    }
  }
}

#if TERRAX_COPROCESSOR
// The forward pass starts its sums at the first non-zero element of the permuted right-hand
// side: with b = (0, 5) the multiplier below the diagonal is never touched. A not-a-number there
// would end the program if it were multiplied in.
TEST(Lu, LeadingZerosOfTheRightHandSideFormNoProducts) {
  SolveMat a = matrix(2, {1, 0, 0, 1});
  PivotVec indx{};
  Real d = 0;
  ASSERT_TRUE(ludcmp(a, 2, indx, d));
  a(2, 1) = Real87::fromdouble(std::numeric_limits<double>::quiet_NaN());
  SolveVec b{};
  b(1) = 0;
  b(2) = 5;
  lusolv(a, 2, indx, b);
  EXPECT_EQ(val(b(1)), 0);
  EXPECT_EQ(val(b(2)), 5);
}
#endif

// A row that is entirely zero has no scale factor: the factorisation gives up before any
// elimination, with the matrix untouched (the programs' pause for it: solverstop_test.cpp).
TEST(Lu, ZeroRowGivesUp) {
  for (const std::vector<Real>& cells :
       {std::vector<Real>{0, 0, 1, 2}, std::vector<Real>{1, 2, 0, 0}}) {
    SolveMat a = matrix(2, cells);
    const SolveMat before = a;
    PivotVec indx{};
    Real d = 0;
    EXPECT_FALSE(ludcmp(a, 2, indx, d));
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(val(a(i, j)), val(before(i, j)));
  }
}

}  // namespace
}  // namespace tx
