/*
 * Inverts 4 x 4 matrices and transforms points by them. InvertMatrix applies the same row
 * operations to its copy of the input and to an identity matrix, which thereby turns into the
 * inverse. Going down the columns it picks a pivot, scales that row and clears the entries below;
 * BackSubstitute then clears those above the diagonal.
 */
#include "ase/matrix.h"

#include <cmath>
#include <utility>

namespace moxa::ase {
namespace {

// The first row from k down with the strictly largest |a[row][k]|.
int PivotRow(const TMatrix4& a, int k) {
  int best = k;
  for (int r = k + 1; r < 4; ++r) {
    if (std::fabs(a[r][k]) > std::fabs(a[best][k])) best = r;
  }
  return best;
}

void SwapRows(TMatrix4& a, TMatrix4& b, int k, int pivot) {
  for (int c = k; c < 4; ++c) std::swap(a[k][c], a[pivot][c]);
  std::swap(b[k], b[pivot]);
}

void ScaleRow(TMatrix4& a, TMatrix4& b, int k) {
  const double p = a[k][k];
  // Starts right of the diagonal: the pivot counts as 1 from here on without being written, as no
  // later step reads it.
  for (int c = k + 1; c < 4; ++c) a[k][c] /= p;
  for (int c = 0; c < 4; ++c) b[k][c] /= p;
}

void EliminateBelow(TMatrix4& a, TMatrix4& b, int k) {
  for (int r = k + 1; r < 4; ++r) {
    const double f = a[r][k];
    for (int c = k + 1; c < 4; ++c) a[r][c] -= a[k][c] * f;
    for (int c = 0; c < 4; ++c) b[r][c] -= b[k][c] * f;
  }
}

void BackSubstitute(const TMatrix4& a, TMatrix4& b) {
  // Bottom row first: row k of b must be final before its multiples are subtracted from the rows
  // above.
  for (int k = 3; k >= 1; --k) {
    for (int r = 0; r < k; ++r) {
      const double f = a[r][k];
      for (int c = 0; c < 4; ++c) b[r][c] -= b[k][c] * f;
    }
  }
}

}  // namespace

TMatrix4 IdentityMatrix() {
  TMatrix4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
  return m;
}

TMatrix4 InvertMatrix(TMatrix4 a) {
  TMatrix4 b = IdentityMatrix();
  for (int k = 0; k < 4; ++k) {
    const int pivot = PivotRow(a, k);
    // Also catches a NaN column: the comparison is false and the result stays.
    if (!(std::fabs(a[pivot][k]) > 0.0)) return b;
    if (pivot != k) SwapRows(a, b, k, pivot);
    ScaleRow(a, b, k);
    EliminateBelow(a, b, k);
  }
  BackSubstitute(a, b);
  return b;
}

TPoint3 TransformPoint(const TMatrix4& n, const TPoint3& p) {
  TPoint3 q;
  q.x = p.x * n[0][0] + p.y * n[1][0] + p.z * n[2][0] + n[3][0];
  q.y = p.x * n[0][1] + p.y * n[1][1] + p.z * n[2][1] + n[3][1];
  q.z = p.x * n[0][2] + p.y * n[1][2] + p.z * n[2][2] + n[3][2];
  return q;
}

}  // namespace moxa::ase
