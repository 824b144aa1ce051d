/*
 * Checks the vector helpers on small inputs whose results can be worked out by hand. One table
 * drives the three-component operations: each row's lambda returns a vector, and ExpectVector
 * compares it component by component under the row's name. The other tests pin down the sign of
 * FloatMod, the exact rounding that separates the two normalizing functions, and the record makers
 * and pointer stepping. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gr/vectors.h"

namespace moxa::gr {
namespace {

void ExpectVector(const TVector3f& v, float x, float y, float z, const std::string& name) {
  EXPECT_FLOAT_EQ(v.x, x) << name;
  EXPECT_FLOAT_EQ(v.y, y) << name;
  EXPECT_FLOAT_EQ(v.z, z) << name;
}

TEST(VectorTest, ThreeComponentOperations) {
  struct Case {
    std::string name;
    std::function<TVector3f()> run;
    TVector3f expected;
  };
  const std::vector<Case> cases = {
      {"Add", [] { return TVector::Add({1, 2, 3}, {0.5f, -2, 10}); }, {1.5f, 0, 13}},
      {"Normalize", [] { return TVector::Normalize({3, 0, 4}); }, {0.6f, 0, 0.8f}},
      {"NormalizeVector3",
       [] {
         TVector3f out;
         NormalizeVector3({3, 0, 4}, out);
         return out;
       },
       {0.6f, 0, 0.8f}},
      {"SubVector3",
       [] {
         TVector3f out;
         SubVector3({1, 2, 3}, {4, 4, 4}, out);
         return out;
       },
       {-3, -2, -1}},
      {"CrossVector3",
       [] {
         TVector3f out;
         CrossVector3({1, 0, 0}, {0, 1, 0}, out);
         return out;
       },
       {0, 0, 1}},
      {"CrossVector3 into its first input",
       [] {
         // Output and first input are the same object, so it must be read in full before it is
         // written: x becomes 0, and a z computed from the overwritten a.x would be 0 instead of
         // 1.
         TVector3f a{1, 0, 0};
         CrossVector3(a, {0, 1, 0}, a);
         return a;
       },
       {0, 0, 1}},
      {"CrossVector3 into its second input",
       [] {
         TVector3f b{0, 0, 1};
         CrossVector3({0, 1, 0}, b, b);
         return b;
       },
       {1, 0, 0}},
      {"SetVector3",
       [] {
         TVector3f v;
         SetVector3(v, 7, -8, 9);
         return v;
       },
       {7, -8, 9}},
  };
  for (const Case& c : cases) ExpectVector(c.run(), c.expected.x, c.expected.y, c.expected.z, c.name);
}

TEST(VectorTest, FloatModKeepsTheSignOfTheDividend) {
  struct Case {
    float x, y, expected;
  };
  // The quotient is cut toward zero, so the remainder takes the dividend's sign: -725 = -2 x 360 -
  // 5.
  const std::vector<Case> cases = {
      {725, 360, 5}, {-10, 360, -10}, {360, 360, 0}, {-725, 360, -5}, {7.5f, 2, 1.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FloatMod(c.x, c.y), c.expected) << c.x << " mod " << c.y;
  EXPECT_FALSE(std::isfinite(FloatMod(10, 0)));
}

TEST(VectorTest, NormalizeRoundsItsFactorToFloatButNormalizeVector3DoesNot) {
  // (2, 3, 6) has length 7; 3 * float(1/7) and 3 * (1/7) round to different floats.
  const TVector3f a{2.0f, 3.0f, 6.0f};
  const float viaFloatFactor = static_cast<float>(3.0 * static_cast<float>(1.0 / 7.0));
  const float viaDoubleFactor = static_cast<float>(3.0 * (1.0 / 7.0));
  // If both roundings gave the same float, the exact comparisons below could not tell the two
  // functions apart.
  ASSERT_NE(viaFloatFactor, viaDoubleFactor);
  TVector3f exact;
  NormalizeVector3(a, exact);
  EXPECT_EQ(TVector::Normalize(a).y, viaFloatFactor);
  EXPECT_EQ(exact.y, viaDoubleFactor);
  EXPECT_FALSE(std::isfinite(TVector::Normalize({0, 0, 0}).x));
}

TEST(VectorTest, RecordsAndPointers) {
  EXPECT_FLOAT_EQ(TVector::Length({3, 0, 4}), 5.0f);
  const TVector4f p = TVector::Make4(0, 0, -700, 1);
  EXPECT_EQ(std::vector<float>({p.x, p.y, p.z, p.w}), std::vector<float>({0, 0, -700, 1}));
  const TVector2f q = TVector::Make2(3, -4);
  EXPECT_EQ(q.x, 3);
  EXPECT_EQ(q.y, -4);

  float data[8] = {};
  float* cursor = data;
  float* returned = AdvancePointer(cursor, 3);
  // The step counts floats, not bytes: 3 x 4 = 12. The cursor itself is moved as well as returned.
  EXPECT_EQ(reinterpret_cast<char*>(cursor) - reinterpret_cast<char*>(data), 12);
  EXPECT_EQ(returned, cursor);
}

}  // namespace
}  // namespace moxa::gr
