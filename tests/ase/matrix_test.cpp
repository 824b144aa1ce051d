#include "ase/matrix.h"

#include <gtest/gtest.h>

namespace moxa::ase {
namespace {

TMatrix4 Multiply(const TMatrix4& a, const TMatrix4& b) {
  TMatrix4 m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

void ExpectMatrixNear(const TMatrix4& expected, const TMatrix4& actual) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(expected[r][c], actual[r][c], 1e-12) << "row " << r << " column " << c;
}

TEST(InvertMatrix, GivesTheInverseOfRegularMatrices) {
  const TMatrix4 cases[] = {
      // Node transform: rotation about z by 90 degrees, scale 2, translation.
      {{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {5, -3, 7, 1}}},
      // Zero on the diagonal: only works with a row exchange.
      {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 4, 1}}},
      // Dense, all columns need elimination above and below.
      {{{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {1, 7, 2, 9}}},
  };
  for (const TMatrix4& m : cases) {
    const TMatrix4 inverse = InvertMatrix(m);
    ExpectMatrixNear(IdentityMatrix(), Multiply(m, inverse));
    ExpectMatrixNear(IdentityMatrix(), Multiply(inverse, m));
  }
}

TEST(InvertMatrix, StopsAtTheFirstZeroPivotColumnAndKeepsWhatItBuilt) {
  // A node without rotation rows: column 0 is zero, nothing was built yet.
  const TMatrix4 zeroRows{{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
  ExpectMatrixNear(IdentityMatrix(), InvertMatrix(zeroRows));

  // Columns 0 and 1 are eliminated, column 2 has no pivot: rows 2 and 3 keep
  // what the elimination made of them and there is no back substitution.
  const TMatrix4 flat{{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0, 0}, {1, 3, 0, 1}}};
  const TMatrix4 expected{{{0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 1, 0}, {-0.5, -0.75, 0, 1}}};
  ExpectMatrixNear(expected, InvertMatrix(flat));
}

TEST(TransformPoint, UsesRowVectorConvention) {
  // Row 0 is where x goes: (1, 0, 0) maps to (0, 2, 0) and then moves by row 3.
  const TMatrix4 m{{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {5, -3, 7, 1}}};
  const TPoint3 p = TransformPoint(m, {1, 10, 100});
  EXPECT_DOUBLE_EQ(1 * 0 + 10 * -2 + 100 * 0 + 5, p.x);
  EXPECT_DOUBLE_EQ(1 * 2 + 10 * 0 + 100 * 0 - 3, p.y);
  EXPECT_DOUBLE_EQ(1 * 0 + 10 * 0 + 100 * 2 + 7, p.z);

  const TPoint3 back = TransformPoint(InvertMatrix(m), p);
  EXPECT_NEAR(1, back.x, 1e-12);
  EXPECT_NEAR(10, back.y, 1e-12);
  EXPECT_NEAR(100, back.z, 1e-12);
}

}  // namespace
}  // namespace moxa::ase
