/*
 * Does float vector arithmetic in double, building each result as a complete record before it is
 * assigned, which lets an output alias an input. The two normalising functions share LengthOf and
 * Scaled but can differ in the last bit.
 */
#include "gr/vectors.h"

#include <cmath>

namespace moxa::gr {
namespace {

double LengthOf(const TVector3f& a) {
  // Squares are taken in double: a component of 1e30 gives 1e60, which a float could not hold.
  const double x = a.x, y = a.y, z = a.z;
  return std::sqrt(x * x + y * y + z * z);
}

TVector3f Scaled(const TVector3f& a, double factor) {
  return {static_cast<float>(a.x * factor), static_cast<float>(a.y * factor),
          static_cast<float>(a.z * factor)};
}

}  // namespace

TVector2f TVector::Make2(float x, float y) { return {x, y}; }

TVector4f TVector::Make4(float a, float b, float c, float d) { return {a, b, c, d}; }

TVector3f TVector::Add(const TVector3f& a, const TVector3f& b) {
  return {static_cast<float>(double(a.x) + b.x), static_cast<float>(double(a.y) + b.y),
          static_cast<float>(double(a.z) + b.z)};
}

TVector3f TVector::Normalize(const TVector3f& a) {
  const float factor = static_cast<float>(1.0 / LengthOf(a));
  return Scaled(a, factor);
}

float TVector::Length(const TVector3f& a) { return static_cast<float>(LengthOf(a)); }

float FloatMod(float x, float y) {
  // Truncation is toward zero: x = -7, y = 3 gives quotient -2 and result -1.
  const double quotient = std::trunc(double(x) / double(y));
  return static_cast<float>(double(x) - double(y) * quotient);
}

float* AdvancePointer(float*& p, int32_t n) {
  // The caller's own pointer moves; a negative n moves it back.
  p += n;
  return p;
}

void SetVector3(TVector3f& v, float x, float y, float z) { v = {x, y, z}; }

void SubVector3(const TVector3f& a, const TVector3f& b, TVector3f& c) {
  c = {static_cast<float>(double(a.x) - b.x), static_cast<float>(double(a.y) - b.y),
       static_cast<float>(double(a.z) - b.z)};
}

void CrossVector3(const TVector3f& a, const TVector3f& b, TVector3f& c) {
  const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  // Operand order sets the sign: (1,0,0) and (0,1,0) give (0,0,1), swapped they give (0,0,-1).
  c = {static_cast<float>(ay * bz - az * by), static_cast<float>(az * bx - ax * bz),
       static_cast<float>(ax * by - ay * bx)};
}

void NormalizeVector3(const TVector3f& a, TVector3f& b) { b = Scaled(a, 1.0 / LengthOf(a)); }

}  // namespace moxa::gr
