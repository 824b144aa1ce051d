// The primitive's three painters and its Action against the recording
// binding. Pointers into the vertex data are written as "+floats", into the
// index list as "+entries".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gr/primitive.h"
#include "tests/gr_tex/tex_recorder.h"

namespace moxa::gr {
namespace {

using testing::Calls;
using testing::CallsStartingWith;
using testing::Fake;
using Lines = std::vector<std::string>;

// Gives each test a mesh whose buffers the recorder knows, so that the pointers passed to GL can
// be written as offsets. The fixture owns the mesh, and the next call to Mesh destroys it: a
// reference from an earlier call must not be used after that.
class PrimitivePaintTest : public testing::RecordingTexTest {
 protected:
  // A new primitive of the format with `vertices` vertices and the given indices, watched by the recorder.
  TgrPrimitive& Mesh(uint32_t format, int32_t vertices, std::vector<int32_t> indices = {}) {
    mesh_ = Create<TgrPrimitive>();
    // The format comes before the vertex count, because the float array's length is the stride
    // times the count.
    mesh_->SetFormat(format);
    mesh_->SetVertexCount(vertices);
    mesh_->SetIndexCount(static_cast<int32_t>(indices.size()));
    mesh_->Indices = std::move(indices);
    // Taken only once both lists have their final size, since resizing or assigning them can move
    // the data and leave the recorded offsets meaningless.
    Fake().vertexBase = mesh_->Vertices.data();
    Fake().indexBase = mesh_->Indices.data();
    // Drops whatever the setup recorded, so each test sees the calls of its painter alone.
    ClearRecords();
    return *mesh_;
  }

 private:
  std::unique_ptr<TgrPrimitive> mesh_;
};

struct PlainCase {
  const char* name;
  uint32_t format;
  Lines calls;
};

TEST_F(PrimitivePaintTest, PaintPlainSendsEachVertexsElementsBeforeItsPosition) {
  // Offsets count floats from the start of the vertex. In the first row the position takes 0 to 2,
  // the normal starts at 3, the colour at 6 and the two texture pairs at 9 and 11. The second row
  // has a pair for set 2 in its format, but PaintPlain sends nothing for it.
  const PlainCase cases[] = {
      {"EverythingItSends",
       pfTriangles | pfPosition3 | pfNormal | pfColor3 | pfTex0x2 | pfTex1x2,
       {"glEnable(0xb57)", "glBegin(0x4)", "glNormal3fv(+3)", "glColor3fv(+6)", "glTexCoord2fv(+9)",
        "glMultiTexCoord2fvARB(0x84c1,+11)", "glVertex3fv(+0)", "glEnd"}},
      {"FourFloatsAndThreeFloatSet",
       pfTriangleStrip | pfPosition4 | pfColor4 | pfTex0x3 | pfTex2x2,
       {"glEnable(0xb57)", "glBegin(0x5)", "glColor4fv(+4)", "glTexCoord3fv(+8)", "glVertex4fv(+0)", "glEnd"}},
      {"TwoFloatFan", pfTriangleFan | pfPosition2, {"glBegin(0x6)", "glVertex2fv(+0)", "glEnd"}},
      {"NoPrimitiveType", pfPosition3, {}},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh(c.format, 1).PaintPlain();
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(PrimitivePaintTest, PaintPlainWalksEveryVertexByTheStride) {
  Mesh(pfTriangles | pfPosition3 | pfNormal, 3).PaintPlain();
  // Position and normal make a stride of 6 floats, so the vertices start at 0, 6 and 12.
  EXPECT_EQ(CallsStartingWith("glVertex3fv"), (Lines{"glVertex3fv(+0)", "glVertex3fv(+6)", "glVertex3fv(+12)"}));
}

struct ArrayCase {
  const char* name;
  uint32_t format;
  Lines calls;
};

TEST_F(PrimitivePaintTest, PaintVertexArrayEnablesWhatTheFormatHasAndDisablesTheRest) {
  // GL takes strides in bytes, while the offsets are shown in floats: 3 + 4 + 3 = 10 floats give
  // 40. In the fan the layout reserves four position floats, so the colour starts at +4 and the
  // stride is 7 x 4 = 28. Without a primitive type the arrays are still set up, but nothing is
  // drawn.
  const ArrayCase cases[] = {
      {"PositionsAndNormals",
       pfTriangles | pfPosition3 | pfNormal,
       {"glEnableClientState(0x8074)", "glVertexPointer(3,24,+0)", "glDisableClientState(0x8078)",
        "glEnableClientState(0x8075)", "glNormalPointer(24,+3)", "glDisableClientState(0x8076)",
        "glDrawElements(0x4,3,+0)"}},
      {"TextureAndFourFloatColour",
       pfTriangleStrip | pfPosition3 | pfColor4 | pfTex0x3,
       {"glEnableClientState(0x8074)", "glVertexPointer(3,40,+0)", "glEnableClientState(0x8078)",
        "glTexCoordPointer(3,40,+7)", "glDisableClientState(0x8075)", "glEnableClientState(0x8076)",
        "glEnable(0xb57)", "glColorPointer(4,40,+3)", "glDrawElements(0x5,3,+0)"}},
      // Arrays prefer three-float positions although the layout gives four.
      {"ThreeFloatColourFan",
       pfTriangleFan | pfPosition3 | pfPosition4 | pfColor3,
       {"glEnableClientState(0x8074)", "glVertexPointer(3,28,+0)", "glDisableClientState(0x8078)",
        "glDisableClientState(0x8075)", "glEnableClientState(0x8076)", "glEnable(0xb57)",
        "glColorPointer(3,28,+4)", "glDrawElements(0x6,3,+0)"}},
      {"NoPrimitiveType",
       pfPosition2,
       {"glEnableClientState(0x8074)", "glVertexPointer(2,8,+0)", "glDisableClientState(0x8078)",
        "glDisableClientState(0x8075)", "glDisableClientState(0x8076)"}},
  };
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh(c.format, 3, {0, 1, 2}).PaintVertexArray();
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(PrimitivePaintTest, PaintFaceDrawsKnownRunsInsideTheIndexList) {
  TgrPrimitive& mesh = Mesh(pfTriangles | pfPosition3, 4, {0, 1, 2, 0, 2, 3, 1, 2, 3});
  mesh.SetFaceCount(5);
  // A face is its type, its index count and its first index. Only two of these are drawable: type
  // 3 is unknown, 7 + 3 runs past the 9 indices, and the last one starts below 0.
  mesh.Faces = {{0, 3, 0}, {3, 3, 3}, {1, 4, 3}, {2, 3, 7}, {0, 2, -1}};
  mesh.PaintFace();
  EXPECT_EQ(CallsStartingWith("glDrawElements"), (Lines{"glDrawElements(0x4,3,+0)", "glDrawElements(0x5,4,+3)"}));
}

TEST_F(PrimitivePaintTest, IndexedDrawsNamingAVertexOutsideTheDataAreSkipped) {
  // Index 3 is out of range for three vertices. Drawing the whole list is therefore skipped, while
  // the face over the first three entries is still drawn; only the face that reaches the bad index
  // is dropped.
  TgrPrimitive& mesh = Mesh(pfTriangles | pfPosition3, 3, {0, 1, 2, 0, 1, 3});
  mesh.PaintVertexArray();
  mesh.SetFaceCount(2);
  mesh.Faces = {{0, 3, 0}, {0, 3, 3}};
  mesh.PaintFace();
  EXPECT_EQ(CallsStartingWith("glDrawElements"), Lines{"glDrawElements(0x4,3,+0)"});

  // Indices without vertices (a stored mesh read back without its vertex data).
  Mesh(pfTriangles | pfPosition3, 0, {0, 0, 0}).PaintVertexArray();
  EXPECT_TRUE(CallsStartingWith("glDrawElements").empty());
}

TEST_F(PrimitivePaintTest, AFormatChangedWithoutSetFormatDrawsNothing) {
  TgrPrimitive& mesh = Mesh(pfTriangles | pfPosition3, 3, {0, 1, 2});
  // Adds normals to the format after the vertices were laid out for positions alone. Painting by
  // the new format could read past the data, so neither painter may draw; the prefix "glVertex"
  // covers both the single vertex calls and the array pointer.
  mesh.UseNormals();
  mesh.PaintPlain();
  mesh.PaintVertexArray();
  EXPECT_TRUE(CallsStartingWith("glVertex").empty());
  EXPECT_TRUE(CallsStartingWith("glDrawElements").empty());
}

TEST_F(PrimitivePaintTest, ActionPaintsOnlyWhenVisibleWithTagZeroButAlwaysRunsChildrenAndChecks) {
  struct Case {
    bool visible;
    int32_t tag;
    bool paints;
  };
  for (const Case& c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 3, false}}) {
    SCOPED_TRACE(std::string("visible ") + (c.visible ? "yes" : "no") + ", tag " + std::to_string(c.tag));
    TgrPrimitive& mesh = Mesh(pfTriangles | pfPosition3, 3, {0, 1, 2});
    mesh.ChoosePaint();
    mesh.SetVisible(c.visible);
    mesh.SetTag(c.tag);
    auto child = Create<TgrPositional>();
    // Capturing the matrix makes the child leave one glGetFloatv in the record, which proves that
    // it ran.
    child->SetCaptureMatrix(true);
    mesh.Add(std::move(child));
    // With every GL check failing, the captions list each check that was made, in order. The flag
    // is cleared again before the next case builds its mesh.
    Fake().alwaysError = true;
    EXPECT_FALSE(mesh.Action());
    Fake().alwaysError = false;
    EXPECT_EQ(CallsStartingWith("glDrawElements").size(), c.paints ? 1u : 0u);
    EXPECT_EQ(CallsStartingWith("glGetFloatv").size(), 1u);  // the child ran
    const Lines expected = c.paints ? Lines{"TgrPrimitive.PaintVertexArray", "TgrPrimitive.PaintVertexArray",
                                            "TgrPrimitive.Action"}
                                    : Lines{"TgrPrimitive.Action"};
    EXPECT_EQ(Captions(), expected);
  }
}

TEST_F(PrimitivePaintTest, PaintFaceReportsUnderItsOwnLabel) {
  TgrPrimitive& mesh = Mesh(pfTriangles | pfPosition3, 3, {0, 1, 2});
  mesh.SetFaceCount(1);
  mesh.Faces = {{0, 3, 0}};
  // With faces present this picks PaintFace; the meshes without faces in the test above get
  // PaintVertexArray.
  mesh.ChoosePaint();
  Fake().alwaysError = true;
  mesh.Action();
  EXPECT_EQ(Captions(), (Lines{"TgrPrimitive.PaintVertexArray", "TgrPrimitive.PaintFace", "TgrPrimitive.Action"}));
  // The fake still reports errors, so PaintPlain's own check is the only caption left after
  // clearing.
  ClearRecords();
  mesh.PaintPlain();
  EXPECT_EQ(Captions(), Lines{"TgrPrimitive.PaintPlain"});
}

}  // namespace
}  // namespace moxa::gr
