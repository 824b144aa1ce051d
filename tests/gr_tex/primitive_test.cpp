// The mesh primitive without OpenGL: layout rules, bounded writers, paint
// choice, normals and copying.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gr/primitive.h"

namespace moxa::gr {
namespace {

using Offsets = std::array<int32_t, kTexCoordSets>;

// Offsets and stride count floats, not bytes. An element missing from the format still gets an
// offset, namely the place where it would have started, so it equals the offset of whatever
// follows. With positions, normals and set 0, the colour offset is 6, the same as set 0, and sets
// 1 to 7 sit at 8, which is the stride.
struct LayoutCase {
  const char* name;
  uint32_t format;
  int32_t stride, normal, color;
  Offsets tex;
};

class PrimitiveLayout : public ::testing::TestWithParam<LayoutCase> {};

// Checks the layout as SetFormat leaves it, before any vertex count is set. The order inside a
// vertex is position, normal, colour, then texture sets 0 to 7. When a format names several sizes
// for one element, the largest takes the space: in ThreeFloatSetWins the sum is 3 + 3 + 3 for set
// 0 and 2 for set 7, giving 11.
TEST_P(PrimitiveLayout, OffsetsAndStride) {
  const LayoutCase& c = GetParam();
  TgrPrimitive p;
  p.SetFormat(c.format);
  EXPECT_EQ(p.Stride, c.stride);
  EXPECT_EQ(p.PositionOffset, 0);
  EXPECT_EQ(p.NormalOffset, c.normal);
  EXPECT_EQ(p.ColorOffset, c.color);
  EXPECT_EQ(p.TexCoordOffset, c.tex);
  // Vertices is one interleaved float array, so its size is count times stride: 80 floats for a
  // stride of 8, and none for the empty format.
  p.SetVertexCount(10);
  EXPECT_EQ(p.Vertices.size(), static_cast<size_t>(10 * c.stride));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PrimitiveLayout,
    ::testing::Values(
        LayoutCase{"NormalAndTexture0", pfTriangles | pfPosition3 | pfNormal | pfTex0x2, 8, 3, 6,
                   {6, 8, 8, 8, 8, 8, 8, 8}},
        LayoutCase{"Sets4And5Only", pfPosition3 | pfTex4x2 | pfTex5x3, 8, 3, 3, {3, 3, 3, 3, 3, 5, 8, 8}},
        LayoutCase{"LargestPositionAndColourWin", pfPosition2 | pfPosition3 | pfPosition4 | pfColor3 | pfColor4, 8,
                   4, 4, {8, 8, 8, 8, 8, 8, 8, 8}},
        LayoutCase{"ThreeFloatSetWins", pfPosition3 | pfColor3 | pfTex0x2 | pfTex0x3 | pfTex7x2, 11, 3, 3,
                   {6, 9, 9, 9, 9, 9, 9, 9}},
        LayoutCase{"Nothing", 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Follows one primitive from construction through growth to a new layout. A fresh primitive
// already names a format but has stride 0, because the offsets are not worked out until a count or
// a format is set.
TEST(Primitive, ConstructionAndTheLayoutMoment) {
  TgrPrimitive p;
  EXPECT_EQ(p.VertexFormat, pfTriangles | pfPosition3 | pfConstructed);
  EXPECT_EQ(p.Stride, 0);
  EXPECT_TRUE(p.Paint == &TgrPrimitive::PaintPlain);
  EXPECT_TRUE(p.Visible);

  // The layout is made by the first SetVertexCount; later Use* calls change only the bits.
  p.UseNormals();
  p.SetVertexCount(2);
  EXPECT_EQ(p.Stride, 6);
  // Vertex 1 starts at float 6, so 1, 2, 3 land in floats 6 to 8. The full comparison below shows
  // that growing to three vertices keeps them and appends zeros.
  p.SetVertex(1, 1, 2, 3);
  p.UseTexCoords0();
  p.SetVertexCount(3);
  EXPECT_EQ(p.Stride, 6);
  EXPECT_EQ(p.Vertices, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Passing the primitive its own format bits is what brings the new texture set into the layout:
  // 3 + 3 + 2 = 8 floats.
  p.SetFormat(p.VertexFormat);
  EXPECT_EQ(p.Stride, 8);

  p.SetIndexCount(4);
  p.SetFaceCount(2);
  EXPECT_EQ(p.Indices, std::vector<int32_t>(4, 0));
  EXPECT_EQ(p.Faces.size(), 2u);
  // A negative count is taken as zero, and the entries from the earlier count of 4 are dropped.
  p.SetIndexCount(-3);
  EXPECT_EQ(p.IndexCount, 0);
  EXPECT_TRUE(p.Indices.empty());
}

// Starts from a format that holds two primitive types and two position sizes at once. UseTriangles
// has to clear the strip and fan bits, and UsePositions3 the two- and four-float bits, while the
// colour bit survives and the texture bit is simply added.
TEST(Primitive, UseSettersKeepOneTypeAndOnePosition) {
  TgrPrimitive p;
  p.SetFormat(pfTriangleStrip | pfTriangleFan | pfPosition2 | pfPosition4 | pfColor3);
  p.UseTriangles();
  p.UsePositions3();
  p.UseTexCoords1();
  EXPECT_EQ(p.VertexFormat, pfTriangles | pfPosition3 | pfColor3 | pfTex1x2);
}

// Two vertices of positions, normals and texture set 0 (stride 8), written by one call each.
struct WriteCase {
  const char* name;
  uint32_t format;
  // A plain function pointer, so the lambdas in the table must capture nothing; each gets the
  // primitive under test as its argument.
  void (*write)(TgrPrimitive&);
  std::vector<int> changed;  // indices of the floats that become non-zero
};

class PrimitiveWrites : public ::testing::TestWithParam<WriteCase> {};

// A new vertex array is filled with zeros, so a float that is non-zero after the call is one the
// call wrote. This works because the cases write non-zero values; a case writing a 0 would hide
// that float from the list. An empty list means the write was refused.
TEST_P(PrimitiveWrites, TouchOnlyTheirElementInsideTheData) {
  const WriteCase& c = GetParam();
  TgrPrimitive p;
  p.SetFormat(c.format);
  p.SetVertexCount(2);
  c.write(p);
  std::vector<int> changed;
  for (size_t i = 0; i < p.Vertices.size(); ++i)
    if (p.Vertices[i] != 0.0f) changed.push_back(static_cast<int>(i));
  EXPECT_EQ(changed, c.changed);
}

// Positions take floats 0 to 2 of a vertex, normals 3 to 5 and set 0 floats 6 and 7. The expected
// indices are vertex * 8 plus the offset, so set 0 of vertex 1 is 8 + 6 = 14 and 15.
constexpr uint32_t kFull = pfTriangles | pfPosition3 | pfNormal | pfTex0x2;

INSTANTIATE_TEST_SUITE_P(
    Setters, PrimitiveWrites,
    ::testing::Values(
        WriteCase{"Vertex", kFull, [](TgrPrimitive& p) { p.SetVertex(1, 1, 2, 3); }, {8, 9, 10}},
        WriteCase{"VertexFromVector", kFull, [](TgrPrimitive& p) { p.SetVertex(0, TVector3f{4, 5, 6}); }, {0, 1, 2}},
        WriteCase{"Normal", kFull, [](TgrPrimitive& p) { p.SetNormal(0, 4, 5, 6); }, {3, 4, 5}},
        WriteCase{"TexCoord", kFull, [](TgrPrimitive& p) { p.SetTexCoord(0, 1, 7, 8); }, {14, 15}},
        WriteCase{"VertexIndexAtCount", kFull, [](TgrPrimitive& p) { p.SetVertex(2, 1, 1, 1); }, {}},
        WriteCase{"NegativeIndex", kFull, [](TgrPrimitive& p) { p.SetNormal(-1, 1, 1, 1); }, {}},
        WriteCase{"NormalWithoutNormals", pfTriangles | pfPosition3 | pfTex0x2,
                  [](TgrPrimitive& p) { p.SetNormal(0, 1, 1, 1); }, {}},
        WriteCase{"VertexWithoutThreeFloatPositions", pfTriangles | pfPosition4,
                  [](TgrPrimitive& p) { p.SetVertex(0, 1, 1, 1); }, {}},
        WriteCase{"TexCoordSetNotInFormat", kFull, [](TgrPrimitive& p) { p.SetTexCoord(1, 1, 1, 1); }, {}},
        WriteCase{"TexCoordSetOutOfRange", kFull,
                  [](TgrPrimitive& p) {
                    // The sets run from 0 to 7, so 8 and -1 are the first values beyond either
                    // end. The set number has to be checked before it picks an offset, or the
                    // lookup itself would leave the offset array.
                    p.SetTexCoord(8, 0, 1, 1);
                    p.SetTexCoord(-1, 0, 1, 1);
                  },
                  {}},
        WriteCase{"TexCoordIndexAtCount", kFull, [](TgrPrimitive& p) { p.SetTexCoord(0, 2, 1, 1); }, {}},
        // Normals asked for after the layout was made: the offset points past the
        // last vertex, so the write is refused instead of running off the data.
        WriteCase{"NormalAddedAfterLayout", pfTriangles | pfPosition3,
                  [](TgrPrimitive& p) {
                    // The stride stays 3 and the normal offset 3, so the normal of vertex 1 would
                    // begin at float 1 * 3 + 3 = 6, just past the six floats that two vertices
                    // occupy.
                    p.UseNormals();
                    p.SetNormal(1, 1, 1, 1);
                  },
                  {}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Indices decide first: without them the plain painter is chosen even when there are face runs.
// With indices, the presence of face runs selects between the face painter and the vertex array
// painter.
TEST(Primitive, ChoosePaintByIndicesAndFaceRuns) {
  struct Case {
    int32_t indices, faces;
    TgrPrimitive::TPaint paint;
  };
  const Case cases[] = {
      {0, 0, &TgrPrimitive::PaintPlain},
      {0, 2, &TgrPrimitive::PaintPlain},
      {3, 0, &TgrPrimitive::PaintVertexArray},
      {3, 1, &TgrPrimitive::PaintFace},
  };
  for (const Case& c : cases) {
    TgrPrimitive p;
    // Starts from a painter that the first three cases do not expect, so they pass only if
    // ChoosePaint really assigns the member.
    p.Paint = &TgrPrimitive::PaintFace;
    p.SetIndexCount(c.indices);
    p.SetFaceCount(c.faces);
    p.ChoosePaint();
    EXPECT_TRUE(p.Paint == c.paint) << c.indices << " indices, " << c.faces << " faces";
  }
}

// An indexed mesh of positions and normals.
std::unique_ptr<TgrPrimitive> Indexed(const std::vector<TVector3f>& positions, const std::vector<int32_t>& indices) {
  auto p = Create<TgrPrimitive>();
  p->SetFormat(pfTriangles | pfPosition3 | pfNormal);
  // The count must come before the writes, because SetVertex refuses an index outside the data and
  // the positions would be lost.
  p->SetVertexCount(static_cast<int32_t>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) p->SetVertex(static_cast<int32_t>(i), positions[i]);
  // Sets IndexCount as well as the array size. The direct assignment that follows replaces the
  // contents with a list of the same length, so count and array stay in step; it also lets tests
  // put in indices that are out of range.
  p->SetIndexCount(static_cast<int32_t>(indices.size()));
  p->Indices = indices;
  return p;
}

// Compares with a tolerance, since the normals come out of a square root and a division. The null
// check ends just this helper, not the calling test, and it keeps the reads below from going
// through a null pointer.
void ExpectNormal(TgrPrimitive& p, int32_t index, TVector3f expected) {
  const float* n = p.NormalAt(index);
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n[0], expected.x, 1e-6) << "vertex " << index;
  EXPECT_NEAR(n[1], expected.y, 1e-6) << "vertex " << index;
  EXPECT_NEAR(n[2], expected.z, 1e-6) << "vertex " << index;
}

TEST(PrimitiveNormals, TriangleNormalIsTheUnitCrossOfTheEdgesFromTheFirstCorner) {
  TgrPrimitive p;
  TVector3f n;
  // The edges are (2, 0, 0) and (0, 3, 0) and their cross product is (0, 0, 6), so a result of 1
  // shows that the length was divided out.
  p.TriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, n);
  EXPECT_FLOAT_EQ(n.x, 0);
  EXPECT_FLOAT_EQ(n.y, 0);
  EXPECT_FLOAT_EQ(n.z, 1);
}

TEST(PrimitiveNormals, SmoothOverTwoCoplanarTrianglesGivesThePlaneNormal) {
  // The plane 0.6 y + 0.8 z = 0, two triangles sharing the edge 0-2.
  auto pOwner = Indexed({{0, 0, 0}, {1, 0, 0}, {1, 0.8f, -0.6f}, {0, 0.8f, -0.6f}}, {0, 1, 2, 0, 2, 3});
  TgrPrimitive& p = *pOwner;
  // With indices present, ComputeNormals takes the smooth path. Vertices 0 and 2 add up two equal
  // face normals while 1 and 3 get one, and normalising the sums makes the four results equal.
  p.ComputeNormals();
  for (int32_t v = 0; v < 4; ++v) ExpectNormal(p, v, {0, 0.6f, 0.8f});
}

// Each face normal has length 1 before it is added, so the faces weigh the same whatever their
// area. Vertex 1 belongs to the +z and +y faces; their sum (0, 1, 1) has length sqrt(2), which
// gives (0, half, half).
TEST(PrimitiveNormals, SmoothAtACubeCornerIsTheNormalisedSumOfItsFaces) {
  // Vertex 0 is the corner of three faces with normals +z, +x and +y; vertex 4 is used by no triangle.
  auto pOwner = Indexed({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}}, {0, 1, 2, 0, 2, 3, 0, 3, 1});
  TgrPrimitive& p = *pOwner;
  p.SmoothNormals();
  const float third = 1.0f / std::sqrt(3.0f);
  const float half = 1.0f / std::sqrt(2.0f);
  ExpectNormal(p, 0, {third, third, third});
  ExpectNormal(p, 1, {0, half, half});
  ExpectNormal(p, 2, {half, 0, half});
  ExpectNormal(p, 3, {half, half, 0});
  // The sum for the unused vertex stays zero, and normalising it divides by a zero length. Code
  // that reads normals of unreferenced vertices must expect values that are not finite.
  EXPECT_FALSE(std::isfinite(p.NormalAt(4)[0]));
}

// Uses exact float comparison, so the mesh code must keep the same operations in the same order as
// the helpers. Regrouping the sums or visiting the triangles in another order can change the last
// bit and fail here.
TEST(PrimitiveNormals, SmoothRoundsExactlyAsTheVectorHelpers) {
  // A bumpy 4 x 4 grid; expected normals follow the described steps with the helpers.
  std::vector<TVector3f> positions;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) positions.push_back({x * 1.1f, y * 0.7f, std::sin(x * 1.3f + y * 0.9f) * 0.37f});
  std::vector<int32_t> indices;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      // Corners of one grid cell: a and b on the lower row, c and d on the next. The cell splits
      // along a-d into two triangles with the same winding, and an inner vertex collects normals
      // from several cells.
      const int32_t a = y * 4 + x, b = a + 1, c = a + 4, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  auto meshOwner = Indexed(positions, indices);
  TgrPrimitive& mesh = *meshOwner;
  mesh.SmoothNormals();

  std::vector<TVector3f> sums(positions.size());
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const TVector3f& a = positions[static_cast<size_t>(indices[i])];
    TVector3f ab, ac, cross, n;
    SubVector3(a, positions[static_cast<size_t>(indices[i + 1])], ab);
    SubVector3(a, positions[static_cast<size_t>(indices[i + 2])], ac);
    CrossVector3(ab, ac, cross);
    NormalizeVector3(cross, n);
    for (size_t k = 0; k < 3; ++k) {
      TVector3f& sum = sums[static_cast<size_t>(indices[i + k])];
      // Unit face normals are added in index order, and the sum is normalised once at the end, not
      // after each triangle.
      sum = TVector::Add(sum, n);
    }
  }
  for (size_t v = 0; v < positions.size(); ++v) {
    const TVector3f expected = TVector::Normalize(sums[v]);
    const float* n = mesh.NormalAt(static_cast<int32_t>(v));
    EXPECT_EQ(n[0], expected.x) << v;
    EXPECT_EQ(n[1], expected.y) << v;
    EXPECT_EQ(n[2], expected.z) << v;
  }
}

// Each triangle overwrites the normals of its three corners instead of adding to them. The faces
// come in the order +z, +x, +y: vertices 0, 1 and 3 are last touched by the +y face, and vertex 2
// by the +x face.
TEST(PrimitiveNormals, FlatIndexedLetsTheLastTriangleWin) {
  auto pOwner = Indexed({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 2, 3, 0, 3, 1});
  TgrPrimitive& p = *pOwner;
  p.FlatIndexedNormals();
  ExpectNormal(p, 0, {0, 1, 0});
  ExpectNormal(p, 1, {0, 1, 0});
  ExpectNormal(p, 2, {1, 0, 0});
  ExpectNormal(p, 3, {0, 1, 0});
}

TEST(PrimitiveNormals, IndexedNormalsSkipTrianglesOutsideTheDataAndNeedTriangles) {
  // The second triangle has an index above the last vertex and the third a negative one. Both are
  // skipped whole, so their valid corners 0 and 1 keep the +z normal of the first triangle.
  auto pOwner = Indexed({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 99, -1, 0, 1});
  TgrPrimitive& p = *pOwner;
  p.SmoothNormals();
  for (int32_t v = 0; v < 3; ++v) ExpectNormal(p, v, {0, 0, 1});
  p.FlatIndexedNormals();
  for (int32_t v = 0; v < 3; ++v) ExpectNormal(p, v, {0, 0, 1});

  auto stripOwner = Indexed({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  TgrPrimitive& strip = *stripOwner;
  // The new format keeps the stride at 6 and changes the primitive type. Both methods then leave
  // the normals at their initial zeros, since three indices form a separate triangle only in a
  // triangle list.
  strip.SetFormat(pfTriangleStrip | pfPosition3 | pfNormal);
  strip.SmoothNormals();
  strip.FlatIndexedNormals();
  for (int32_t v = 0; v < 3; ++v) ExpectNormal(strip, v, {0, 0, 0});

  // Indices and no vertices (a mesh whose vertex count was never declared):
  // nothing to write, and no pointer arithmetic on the empty array (UBSan
  // reports that in the sanitizer build).
  auto emptyOwner = Indexed({}, {0, 1, 2});
  emptyOwner->SmoothNormals();
  emptyOwner->FlatIndexedNormals();
  EXPECT_TRUE(emptyOwner->Vertices.empty());
}

// Seven vertices make two whole triplets and one left over. Vertex 6 keeps the 9s written
// beforehand, which proves it was not touched.
TEST(PrimitiveNormals, FlatNormalsCoverWholeTriplesOnlyAndPointOpposite) {
  TgrPrimitive p;
  p.SetFormat(pfTriangles | pfPosition3 | pfNormal);
  p.SetVertexCount(7);
  const TVector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int32_t v = 0; v < 7; ++v) p.SetVertex(v, corners[v % 3]);
  p.SetNormal(6, 9, 9, 9);
  p.ComputeNormals();  // no indices: flat
  // For these same corners TriangleNormal and the indexed methods give +z, whereas the flat path
  // without indices gives the negated direction. Code that moves a mesh from one path to the other
  // sees its normals flip.
  for (int32_t v = 0; v < 6; ++v) ExpectNormal(p, v, {0, 0, -1});
  ExpectNormal(p, 6, {9, 9, 9});
}

// The source gets indices, a face run, a time, a hidden state and another painter, each different
// from the default, so that any of them leaking into the copy would show.
TEST(Primitive, CopyFromTakesFormatCountAndDataOnly) {
  auto sourceOwner = Indexed({{1, 2, 3}, {4, 5, 6}}, {0, 1, 1});
  TgrPrimitive& source = *sourceOwner;
  source.SetNormal(1, 7, 8, 9);
  source.SetFaceCount(1);
  source.TimeValue = 42;
  source.Visible = false;
  source.ChoosePaint();

  TgrPrimitive copy;
  copy.SetFormat(pfTriangleFan | pfPosition2);
  // Begins larger than the source, 9 * 2 = 18 floats against 2 * 6 = 12, so the copy has to shrink
  // its data and replace its own layout.
  copy.SetVertexCount(9);
  EXPECT_TRUE(copy.CopyFrom(source));
  EXPECT_EQ(copy.VertexFormat, source.VertexFormat);
  EXPECT_EQ(copy.Stride, 6);
  EXPECT_EQ(copy.VertexCount, 2);
  EXPECT_EQ(copy.Vertices, source.Vertices);
  EXPECT_EQ(copy.IndexCount, 0);
  EXPECT_EQ(copy.FaceCount, 0);
  EXPECT_EQ(copy.TimeValue, 0);
  EXPECT_TRUE(copy.Visible);
  EXPECT_TRUE(copy.Paint == &TgrPrimitive::PaintPlain);
}

TEST(Primitive, AddressesOutsideTheDataAreNull) {
  auto pOwner = Indexed({{1, 2, 3}, {4, 5, 6}}, {});
  TgrPrimitive& p = *pOwner;
  // With a stride of 6, vertex 1 starts at float 6 and its normal three floats later, at 9. Index
  // 2 equals the vertex count and is the first to give null.
  EXPECT_EQ(p.VertexAt(1), p.Vertices.data() + 6);
  EXPECT_EQ(p.NormalAt(1), p.Vertices.data() + 9);
  EXPECT_EQ(p.VertexAt(2), nullptr);
  EXPECT_EQ(p.NormalAt(-1), nullptr);
}

}  // namespace
}  // namespace moxa::gr
