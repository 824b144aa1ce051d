#pragma once
// 4 x 4 matrices for the model reader: the inverse of a node transform and the
// transform of a point by it.
//
// Convention: row vectors. A point p is the row (p.x, p.y, p.z, 1) and is
// multiplied from the left, so the translation lives in row 3.
#include <array>

namespace moxa::ase {

using TMatrix4 = std::array<std::array<double, 4>, 4>;

struct TPoint3 {
  double x = 0, y = 0, z = 0;
};

TMatrix4 IdentityMatrix();

// Gauss-Jordan elimination with partial pivoting. For each column the pivot is
// the first row (from the diagonal down) with the strictly largest absolute
// value. When that value is not greater than 0 the elimination stops and the
// partly built result is returned as it stands (a matrix whose first column is
// zero thus gives the identity); no error is raised.
TMatrix4 InvertMatrix(TMatrix4 a);

// (p.x, p.y, p.z, 1) * n, keeping the first three components.
TPoint3 TransformPoint(const TMatrix4& n, const TPoint3& p);

}  // namespace moxa::ase
