/*
 * Converts meshes read from ASE text into primitives and compares the result with coordinates
 * written out by hand. Text or the shared scene goes through ReadAse to a tokenizer, whose mesh or
 * object is handed to one of two conversions: the per-face one, which gives a face corner a vertex
 * of its own, and the indexed one, which shares vertices and lists indices. Some tests fill a
 * TASE_Mesh directly instead. The indexed conversion also writes trace lines, so its tests hold a
 * DebugCapture alive across the call.
 */
#include "ase/ase_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gr/primitive.h"
#include "platform/error.h"
#include "tests/ase/ase_fixture.h"
#include "tests/ase/ase_test_support.h"

namespace moxa::ase {
namespace {

using gr::TgrPrimitive;
using testing::DebugCapture;
using testing::GeomWithMesh;
using testing::kSceneFixture;
using testing::ReadAse;

struct Float3 {
  float x, y, z;
};

// ASSERT_NE returns from this helper, not from the calling test, so after a null pointer the
// caller's loop still goes on to the next vertex.
void ExpectFloats(const float* actual, Float3 expected) {
  ASSERT_NE(nullptr, actual);
  // Inverting a node transform may leave rounding dust on exact values.
  EXPECT_NEAR(expected.x, actual[0], 1e-6);
  EXPECT_NEAR(expected.y, actual[1], 1e-6);
  EXPECT_NEAR(expected.z, actual[2], 1e-6);
}

// Vertices is one flat run of floats, Stride of them per vertex, and TexCoordOffset counts floats
// from the start of a vertex. Nothing is checked here, so the set must be one that the primitive's
// format includes.
const float* TexCoordAt(const TgrPrimitive& p, int set, int vertex) {
  return &p.Vertices[static_cast<std::size_t>(vertex * p.Stride + p.TexCoordOffset[set])];
}

void ExpectTexCoord(const TgrPrimitive& p, int set, int vertex, float u, float v) {
  const float* t = TexCoordAt(p, set, vertex);
  EXPECT_FLOAT_EQ(u, t[0]) << "set " << set << " vertex " << vertex;
  EXPECT_FLOAT_EQ(v, t[1]) << "set " << set << " vertex " << vertex;
}

// The order of the members matters: debug is built first, so it is in place while the scene is
// read, and square refers into a mesh that scene owns and must come after it.
class AseConvertFixture : public ::testing::Test {
 protected:
  DebugCapture debug;
  std::unique_ptr<TASE_Tokenizer> scene = ReadAse(kSceneFixture);
  const TASE_Mesh& square = *scene->FindObject("Square")->Meshes.at(0);
};

// The fixture's square, in its own frame: (0,0,0) (1,0,0) (1,1,0) (0,1,0),
// faces 0 1 2 and 0 2 3, a normal per face corner.
TEST_F(AseConvertFixture, SquarePerFaceGivesEachCornerItsOwnVertexAndNormal) {
  // Two faces of three corners give 2 * 3 = 6 vertices and no index list. Square vertices 0 and 2
  // are written twice, because their normals differ from one face to the other.
  auto p = MeshToPrimitive(square);
  EXPECT_EQ(6, p->VertexCount);
  EXPECT_EQ(0, p->IndexCount);
  EXPECT_TRUE(p->Paint == &TgrPrimitive::PaintPlain);
  EXPECT_TRUE(p->VertexFormat & gr::pfTriangles);
  EXPECT_TRUE(p->VertexFormat & gr::pfPosition3);
  ASSERT_TRUE(p->VertexFormat & gr::pfNormal);
  const Float3 positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // By face and corner as the file lists them, not matched by vertex number.
  const Float3 normals[] = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f},
                            {0, -0.6f, 0.8f}, {-0.6f, 0, 0.8f}, {0, 0, 1}};
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    ExpectFloats(p->VertexAt(v), positions[v]);
    ExpectFloats(p->NormalAt(v), normals[v]);
  }
}

// Sharing leaves room for one normal per vertex. Vertex 2, for example, is corner 2 of the first
// face with (0.6, 0, 0.8) and corner 1 of the second with (-0.6, 0, 0.8); the latter stays.
TEST_F(AseConvertFixture, SquareIndexedSharesVerticesAndKeepsTheLastNormal) {
  auto p = MeshToIndexedPrimitive(square);
  EXPECT_EQ(4, p->VertexCount);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), p->Indices);
  ASSERT_EQ(1, p->FaceCount);
  EXPECT_EQ(0, p->Faces[0].Kind);
  EXPECT_EQ(6, p->Faces[0].Count);
  EXPECT_EQ(0, p->Faces[0].First);
  EXPECT_TRUE(p->Paint == &TgrPrimitive::PaintFace);
  EXPECT_EQ(0, p->TimeValue);
  const Float3 positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Vertices 0 and 2 are named by both faces: the second face's corners win.
  const Float3 normals[] = {{0, -0.6f, 0.8f}, {0, 0.6f, 0.8f}, {-0.6f, 0, 0.8f}, {0, 0, 1}};
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    ExpectFloats(p->VertexAt(v), positions[v]);
    ExpectFloats(p->NormalAt(v), normals[v]);
  }
}

TEST_F(AseConvertFixture, TextureCoordinatesComeFromTheFirstTwoChannels) {
  auto p = MeshToPrimitive(square);
  ASSERT_TRUE(p->VertexFormat & gr::pfTex0x2);
  ASSERT_TRUE(p->VertexFormat & gr::pfTex1x2);
  // Channel 0: texture faces 0 1 2 and 0 2 3, the second value not flipped.
  const float set0[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  // The file's mapping channel 2: texture faces 0 1 2 and 2 1 0.
  const float set1[6][2] = {{0.5f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.25f},
                            {0.75f, 0.25f}, {0.25f, 0.75f}, {0.5f, 0.5f}};
  // Row v is face v / 3, corner v % 3. Vertex 3 is thus corner 0 of the second face, whose set 1
  // texture face 2 1 0 starts with (0.75, 0.25), while the same square corner got (0.5, 0.5) as
  // vertex 0.
  for (int v = 0; v < 6; ++v) {
    ExpectTexCoord(*p, 0, v, set0[v][0], set0[v][1]);
    ExpectTexCoord(*p, 1, v, set1[v][0], set1[v][1]);
  }

  // Indexed: room for set 0 only, left at zero for its owner to generate.
  auto indexed = MeshToIndexedPrimitive(square);
  EXPECT_TRUE(indexed->VertexFormat & gr::pfTex0x2);
  EXPECT_FALSE(indexed->VertexFormat & gr::pfTex1x2);
  for (int v = 0; v < 4; ++v) ExpectTexCoord(*indexed, 0, v, 0, 0);
}

TEST_F(AseConvertFixture, GeomToPrimitiveConvertsTheFirstAnimationFrame) {
  // This overload looks the object up by name, the one used below takes the object itself. The
  // static mesh is gone by then, because the reader replaces it with the animation frames.
  auto perFace = GeomToPrimitive(*scene, "Blob", false);
  EXPECT_EQ(160, perFace->TimeValue);
  EXPECT_FALSE(perFace->VertexFormat & gr::pfNormal);
  // The third vertex of frame 160 differs from the static mesh.
  ASSERT_EQ(3, perFace->VertexCount);
  ExpectFloats(perFace->VertexAt(2), {0, 1, 1});

  auto indexed = GeomToPrimitive(scene->FindObject("Blob"), true);
  EXPECT_EQ(3, indexed->VertexCount);
  EXPECT_TRUE(indexed->Paint == &TgrPrimitive::PaintFace);
}

// The text does list normals for its one face, so their absence from the per-face form is the
// conversion's doing and not the file's.
TEST(AseConvert, OneFaceMeshGetsNoNormalsPerFace) {
  auto reader = ReadAse(GeomWithMesh("Tri",
                                     "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
                                     "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n"
                                     "*MESH_VERTEX 2 0 1 0\n}\n"
                                     "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n"
                                     "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 1\n"
                                     "*MESH_VERTEXNORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 2 0 0 1\n}\n"));
  const TASE_Mesh& mesh = *reader->Objects().at(0)->Meshes.at(0);
  auto perFace = MeshToPrimitive(mesh);
  EXPECT_FALSE(perFace->VertexFormat & gr::pfNormal);
  EXPECT_EQ(3, perFace->Stride);
  ExpectFloats(perFace->VertexAt(1), {1, 0, 0});
  // The indexed form always has normals, and here takes them from the file.
  DebugCapture debug;
  auto indexed = MeshToIndexedPrimitive(mesh);
  ExpectFloats(indexed->NormalAt(1), {0, 0, 1});
}

// The rule as stated: every vertex against every corner of every entry.
std::vector<Float3> QuadraticNormals(const TASE_Mesh& mesh) {
  // Later entries and corners overwrite earlier ones, so the last match wins, and a vertex that
  // nothing names stays at zero. The plain loops serve as a yardstick for the conversion's result.
  std::vector<Float3> normals(mesh.VertexCount(), Float3{0, 0, 0});
  for (std::size_t i = 0; i < normals.size(); ++i) {
    for (const TASE_FaceNormals& entry : mesh.Normals) {
      for (int k = 0; k < 3; ++k) {
        if (entry.VertexIndex[k] == static_cast<int32_t>(i)) {
          normals[i] = {entry.VertexNormal[k].x, entry.VertexNormal[k].y, entry.VertexNormal[k].z};
        }
      }
    }
  }
  return normals;
}

TEST(AseConvert, IndexedNormalsFollowTheLastMatchRule) {
  DebugCapture debug;
  // Vertex 0 is named by three faces, at a different corner in each.
  auto fan = ReadAse(GeomWithMesh("Fan",
                                  "*MESH_NUMVERTEX 5\n*MESH_NUMFACES 3\n"
                                  "*MESH_NORMALS {\n"
                                  "*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 1 0 0\n"
                                  "*MESH_VERTEXNORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 2 0 0 1\n"
                                  "*MESH_FACENORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 2 0 0 1\n"
                                  "*MESH_VERTEXNORMAL 0 0 1 0\n*MESH_VERTEXNORMAL 3 0 0 1\n"
                                  "*MESH_FACENORMAL 2 0 0 1\n*MESH_VERTEXNORMAL 3 0 0 1\n"
                                  "*MESH_VERTEXNORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 -1\n"
                                  "}\n"));
  // Vertex 0 is given (1, 0, 0), then (0, 1, 0), then (0, 0, -1), and the last stays. Vertex 4 is
  // declared but named by no normal, so it keeps zeros.
  auto p = MeshToIndexedPrimitive(*fan->Objects().at(0)->Meshes.at(0));
  ExpectFloats(p->NormalAt(0), {0, 0, -1});
  ExpectFloats(p->NormalAt(4), {0, 0, 0});

  // Random small meshes, vertex numbers partly outside the mesh and repeated.
  std::mt19937 random(7u);
  for (int round = 0; round < 50; ++round) {
    TASE_Mesh mesh;
    // The vertex array has one entry more than there are vertices, so 1 to 12 entries mean 0 to 11
    // vertices. Meshes without vertices or without normals can therefore turn up too.
    mesh.Vertices.resize(1 + random() % 12);
    mesh.Normals.resize(random() % 10);
    for (TASE_FaceNormals& entry : mesh.Normals) {
      for (int k = 0; k < 3; ++k) {
        // The cast comes before the subtraction, so the numbers run from -2 to 13 instead of
        // wrapping round as unsigned. With at most 11 vertices, -2, -1 and 11 to 13 match none.
        entry.VertexIndex[k] = static_cast<int32_t>(random() % 16) - 2;
        entry.VertexNormal[k] = {static_cast<float>(random() % 100), static_cast<float>(round), static_cast<float>(k)};
      }
    }
    const std::vector<Float3> expected = QuadraticNormals(mesh);
    auto converted = MeshToIndexedPrimitive(mesh);
    ASSERT_EQ(static_cast<int32_t>(expected.size()), converted->VertexCount);
    for (std::size_t v = 0; v < expected.size(); ++v) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " vertex " << v);
      ExpectFloats(converted->NormalAt(static_cast<int32_t>(v)), expected[v]);
    }
  }
}

TEST(AseConvert, TracesTheFirst101Vertices) {
  struct Case {
    int vertices;
    std::size_t lines;
  };
  // A V line and an N line are written per vertex, up to vertex 100: 40 vertices give 80 lines,
  // 500 give 101 * 2 = 202.
  for (const Case c : {Case{40, 80}, Case{500, 202}}) {
    SCOPED_TRACE(c.vertices);
    TASE_Mesh mesh;
    mesh.Vertices.resize(static_cast<std::size_t>(c.vertices) + 1);
    mesh.Vertices[0] = {0.1f, -2.5f, 1e-7f};
    mesh.Normals.resize(1);
    mesh.Normals[0].VertexNormal[0] = {0, 0, 1};
    // -1 matches no vertex. Left at 0, corners 1 and 2 would name vertex 0 as well and, coming
    // later, replace its normal with their zero one.
    mesh.Normals[0].VertexIndex = {0, -1, -1};
    DebugCapture debug;
    MeshToIndexedPrimitive(mesh);
    ASSERT_EQ(c.lines, debug.lines.size());
    // The float widened to double and written with 15 significant digits.
    EXPECT_EQ("V: 0.100000001490116, -2.5, 1.0000000116861e-07", debug.lines[0]);
    EXPECT_EQ("N: 0, 0, 1", debug.lines[1]);
    EXPECT_EQ("V: 0, 0, 0", debug.lines[2]);
    EXPECT_EQ("N: 0, 0, 0", debug.lines[3]);
  }
}

TEST(AseConvert, FacesNamingMissingVerticesAreSkipped) {
  auto reader = ReadAse(GeomWithMesh("Bad",
                                     "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 2\n"
                                     "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1 1 1\n*MESH_VERTEX 1 2 2 2\n"
                                     "*MESH_VERTEX 2 3 3 3\n}\n"
                                     "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 3\n"
                                     "*MESH_FACE 1: A: 2 B: 1 C: 0\n}\n"
                                     "*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0.5 0.5 0\n"
                                     "*MESH_TVERT 1 1 1 0\n}\n"
                                     "*MESH_NUMTVFACES 2\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 1\n"
                                     "*MESH_TFACE 1 0 1 2\n}\n"
                                     "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 1\n"
                                     "*MESH_VERTEXNORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 3 0 0 1\n"
                                     "*MESH_FACENORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 2 0 1 0\n"
                                     "*MESH_VERTEXNORMAL 1 0 1 0\n*MESH_VERTEXNORMAL 0 0 1 0\n}\n"));
  const TASE_Mesh& mesh = *reader->Objects().at(0)->Meshes.at(0);

  // A skipped face still takes up its three places in the per-face form, so face f stays at
  // vertices 3f to 3f + 2. The indexed form leaves it out of the index list instead.
  auto perFace = MeshToPrimitive(mesh);
  ASSERT_EQ(6, perFace->VertexCount);
  for (int v = 0; v < 3; ++v) {
    // Face 0 names vertex 3 of 3: all its vertex data stays zero.
    ExpectFloats(perFace->VertexAt(v), {0, 0, 0});
    ExpectFloats(perFace->NormalAt(v), {0, 0, 0});
    ExpectTexCoord(*perFace, 0, v, 0, 0);
  }
  // Face 1 is whole, but its texture face names texture vertex 2 of 2.
  ExpectFloats(perFace->VertexAt(3), {3, 3, 3});
  ExpectFloats(perFace->NormalAt(5), {0, 1, 0});
  // One bad number voids the whole texture face: corners 0 and 1 name texture vertices that exist,
  // yet they stay zero too.
  for (int v = 3; v < 6; ++v) ExpectTexCoord(*perFace, 0, v, 0, 0);

  DebugCapture debug;
  auto indexed = MeshToIndexedPrimitive(mesh);
  EXPECT_EQ((std::vector<int32_t>{2, 1, 0}), indexed->Indices);
  EXPECT_EQ(3, indexed->Faces[0].Count);
}

TEST(AseConvert, GeomToPrimitiveRefusesWhatCannotBeConverted) {
  std::istringstream in(GeomWithMesh("NoCounts", "*MESH_NUMVERTEX 3\n") +
                        "*GEOMOBJECT {\n*NODE_NAME \"NoMesh\"\n}\n" +
                        GeomWithMesh("Frobb", "*MESH_NUMVERTEX 2000000000\n*MESH_NUMFACES 1\n"));
  const TASE_Tokenizer reader(in, "torusknot.ase");
  struct Case {
    const char* object;
    const char* message;
  };
  const Case cases[] = {
      {"torus", "Object \"torus\" not found in torusknot.ase"},
      {"NoMesh", "Object \"NoMesh\" in torusknot.ase has no mesh"},
      {"NoCounts", "Object \"NoCounts\" in torusknot.ase has a mesh without *MESH_NUMVERTEX or *MESH_NUMFACES"},
      // A count that was there but refused is named with its line and why.
      {"Frobb",
       "Object \"Frobb\" in torusknot.ase has no usable mesh: torusknot.ase:13: *MESH_NUMVERTEX 2000000000 "
       "refused: a file of 197 bytes cannot list that many vertices"},
  };
  DebugCapture debug;
  for (const Case& c : cases) {
    for (bool indexed : {false, true}) {
      try {
        GeomToPrimitive(reader, c.object, indexed);
        // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would leave
        // the test.
        ADD_FAILURE() << c.object << " converted";
      } catch (const platform::Error& e) {
        EXPECT_STREQ(c.message, e.what());
      }
    }
  }
  // FindObject gives null for an unknown name, and passing that on raises an error as well.
  EXPECT_THROW(GeomToPrimitive(nullptr, true), platform::Error);
}

}  // namespace
}  // namespace moxa::ase
