#pragma once
// Small vector records of 32-bit floats and the operations on them. Arithmetic
// is done in double precision and each stored component is rounded to float.
// Every operation reads its inputs completely before writing its output, so
// an output may be the same record as an input. Nothing validates its inputs:
// a zero vector normalises to non-finite components, FloatMod by 0 is
// non-finite.
#include <cstdint>

namespace moxa::gr {

struct TVector2f {
  float x = 0.0f, y = 0.0f;
};

struct TVector3f {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct TVector4f {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

class TVector {
 public:
  TVector() = delete;

  static TVector2f Make2(float x, float y);
  static TVector4f Make4(float a, float b, float c, float d);
  static TVector3f Add(const TVector3f& a, const TVector3f& b);
  // Multiplies by 1 / length, that factor first rounded to a float.
  static TVector3f Normalize(const TVector3f& a);
  static float Length(const TVector3f& a);
};

// x - y * trunc(x / y): the result has the sign of x.
float FloatMod(float x, float y);
// Moves `p` forward by n floats (4 * n bytes) and returns the new value.
float* AdvancePointer(float*& p, int32_t n);
void SetVector3(TVector3f& v, float x, float y, float z);
// c = a - b.
void SubVector3(const TVector3f& a, const TVector3f& b, TVector3f& c);
// c = a x b.
void CrossVector3(const TVector3f& a, const TVector3f& b, TVector3f& c);
// b = a scaled by 1 / length, that factor kept as a double.
void NormalizeVector3(const TVector3f& a, TVector3f& b);

}  // namespace moxa::gr
