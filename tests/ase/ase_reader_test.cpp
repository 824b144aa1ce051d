/*
 * Reads short ASE texts and checks what ends up in the tokenizer's objects, meshes and materials.
 * A text is put together with GeomWithMesh and NodeTm or written out whole, ReadAse scans it, and
 * the test then looks at the filled fields through Objects() or Materials(). Numbers out of range,
 * refused counts and a cut-off end leave the rest of the model standing, the first two with a
 * debug line. Overlong words and text that is not 8-bit end the reading with a platform::Error.
 * The model belongs to the reader, so a test keeps the reader alive while it looks.
 */
#include "ase/ase_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "ase/ase_model.h"
#include "platform/error.h"
#include "tests/ase/ase_test_support.h"

namespace moxa::ase {
namespace {

using testing::DebugCapture;
using testing::GeomWithMesh;
using testing::ReadAse;

void ExpectVector(const TVector3f& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(x, v.x);
  EXPECT_FLOAT_EQ(y, v.y);
  EXPECT_FLOAT_EQ(z, v.z);
}

// The checks cannot be assertions, since those need a function returning void; at(0) throws if a
// list is empty. The reference points into the reader, which must outlive it.
const TASE_Mesh& OnlyMesh(const TASE_Tokenizer& reader) {
  EXPECT_EQ(1u, reader.Objects().size());
  EXPECT_EQ(1u, reader.Objects().at(0)->Meshes.size());
  return *reader.Objects().at(0)->Meshes.at(0);
}

std::string NodeTm(const std::string& rows) { return "\t*NODE_TM {\n\t\t*NODE_NAME \"n\"\n" + rows + "\t}\n"; }

TEST(AseReader, StoresVerticesInTheObjectFrame) {
  const std::string identity = "*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n*TM_ROW2 0 0 1\n";
  struct Case {
    const char* name;
    std::string nodeTm;
    const char* fileVertex;
    TVector3f stored;
  };
  // The file gives a vertex as stored * rows + row 3, and the reader undoes that. In the rotated
  // case (1, 10, 100) becomes 1 * (0, 2, 0) + 10 * (-2, 0, 0) + 100 * (0, 0, 2) + (5, -3, 7) =
  // (-15, -1, 207). The magnitudes 1, 10 and 100 make a swapped axis easy to see.
  const Case cases[] = {
      {"identity rows, zero translation", NodeTm(identity + "*TM_ROW3 0 0 0\n"), "1.5 -2 3", {1.5f, -2, 3}},
      {"translated", NodeTm(identity + "*TM_ROW3 10 0 0\n"), "11 0 0", {1, 0, 0}},
      {"rotated, scaled, translated",
       NodeTm("*TM_ROW0 0 2 0\n*TM_ROW1 -2 0 0\n*TM_ROW2 0 0 2\n*TM_ROW3 5 -3 7\n"), "-15 -1 207", {1, 10, 100}},
      {"no node transform", "", "4 5 6", {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = std::string("*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0\t") + c.fileVertex +
                             "\n}\n";
    auto reader = ReadAse(GeomWithMesh("Box01", body, c.nodeTm));
    const TASE_Mesh& mesh = OnlyMesh(*reader);
    // One vertex declared, two entries stored: the array has a spare one at its end. The face and
    // texture arrays are sized the same way, the face normals are not.
    ASSERT_EQ(2u, mesh.Vertices.size());
    EXPECT_EQ(1, mesh.NumVertex);
    ExpectVector(mesh.Vertices[0], c.stored.x, c.stored.y, c.stored.z);
  }
}

TEST(AseReader, NodeTransformFieldsAreKept) {
  auto reader = ReadAse(GeomWithMesh(
      "Box01", "",
      NodeTm("*INHERIT_POS 0 1 0\n*INHERIT_ROT 1 0 0\n*INHERIT_SCL 0 0 1\n*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n"
             "*TM_ROW2 0 0 1\n*TM_ROW3 1 2 3\n*TM_POS 1 2 3\n*TM_ROTAXIS 0 0 -1\n*TM_ROTANGLE 0.5\n"
             "*TM_SCALE 2 2 2\n*TM_SCALEAXIS 0 1 0\n*TM_SCALEAXISANG 0.25\n*TM_ANIMATION { *TM_ROW3 9 9 9 }\n")));
  const TASE_Node& node = *reader->Objects().at(0)->Node;
  EXPECT_EQ("n", node.Name);
  ExpectVector(node.InheritPos, 0, 1, 0);
  ExpectVector(node.InheritRot, 1, 0, 0);
  ExpectVector(node.InheritScl, 0, 0, 1);
  // Keywords are matched inside nested blocks too, *TM_ANIMATION's included.
  ExpectVector(node.TMRow3, 9, 9, 9);
  ExpectVector(node.TMPos, 1, 2, 3);
  ExpectVector(node.TMRotAxis, 0, 0, -1);
  EXPECT_DOUBLE_EQ(0.5, node.TMRotAngle);
  ExpectVector(node.TMScale, 2, 2, 2);
  ExpectVector(node.TMScaleAxis, 0, 1, 0);
  EXPECT_DOUBLE_EQ(0.25, node.TMScaleAxisAng);
}

TEST(AseReader, AFaceIsTheRestOfItsLine) {
  struct Case {
    const char* name;
    const char* lines;
    TASE_Face expected;  // entry 3
  };
  // Fields are found by their labels, not by position: the last case lists C before A and B. The
  // two cases of smoothing without a value belong together: with CA 0 the result 0 could also be
  // the default, but with CA 1 it is 1, which shows where the value comes from. In both, the
  // material that follows is lost.
  const Case cases[] = {
      {"all fields", "*MESH_FACE 3: A: 5 B: 6 C: 7 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 2\n",
       {5, 6, 7, 1, 1, 0, 1, 2}},
      {"smoothing without a value takes the CA value, no material",
       "*MESH_FACE 3: A: 5 B: 6 C: 7 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING *MESH_MTLID 2\n", {5, 6, 7, 1, 1, 0, 0, 0}},
      {"smoothing without a value after CA 1",
       "*MESH_FACE 3: A: 5 B: 6 C: 7 AB: 1 BC: 0 CA: 1 *MESH_SMOOTHING *MESH_MTLID 2\n", {5, 6, 7, 1, 0, 1, 1, 0}},
      {"smoothing list keeps its first group",
       "*MESH_FACE 3: A: 5 B: 6 C: 7 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 4,9 *MESH_MTLID 2\r\n",
       {5, 6, 7, 1, 1, 0, 4, 2}},
      {"the line end ends the face", "*MESH_FACE 3: A: 5 B: 6\nC: 7 *MESH_MTLID 2\n", {5, 6, 0, 0, 0, 0, 0, 0}},
      {"a second face on the same line", "*MESH_FACE 2: A: 1 B: 1 C: 1 *MESH_FACE 3: C: 7 A: 5 B: 6\n",
       {5, 6, 7, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader =
        ReadAse(GeomWithMesh("Box01", std::string("*MESH_NUMFACES 4\n*MESH_FACE_LIST {\n") + c.lines + "}\n"));
    const TASE_Mesh& mesh = OnlyMesh(*reader);
    ASSERT_EQ(5u, mesh.FaceList.size());
    const TASE_Face& f = mesh.FaceList[3];
    // A failure names a field by its place in these lists, so both must keep the same order: 0 is
    // A, 6 is Smoothing, 7 is MtlID.
    const int32_t actual[] = {f.A, f.B, f.C, f.AB, f.BC, f.CA, f.Smoothing, f.MtlID};
    const TASE_Face& e = c.expected;
    const int32_t expected[] = {e.A, e.B, e.C, e.AB, e.BC, e.CA, e.Smoothing, e.MtlID};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], actual[i]) << "field " << i;
  }
}

TEST(AseReader, FindObjectComparesNamesExactlyAndTakesTheFirst) {
  auto reader = ReadAse(GeomWithMesh("Box01", "*TIMEVALUE 1\n") + GeomWithMesh("box01", "*TIMEVALUE 2\n") +
                        GeomWithMesh("Box01", "*TIMEVALUE 3\n"));
  ASSERT_EQ(3u, reader->Objects().size());
  // The first and third objects share a name, and comparing pointers shows which one is returned.
  // Neither a different case nor a shorter prefix matches; the answer is then null, which a caller
  // must expect.
  EXPECT_EQ(reader->Objects()[0].get(), reader->FindObject("Box01"));
  EXPECT_EQ(reader->Objects()[1].get(), reader->FindObject("box01"));
  EXPECT_EQ(nullptr, reader->FindObject("BOX01"));
  EXPECT_EQ(nullptr, reader->FindObject("Box0"));
}

TEST(AseReader, FindsObjectsInsideGroupsInFileOrder) {
  auto reader = ReadAse("*3DSMAX_ASCIIEXPORT 200\n" + GeomWithMesh("First", "") + "*GROUP \"Parts\" {\n" +
                        GeomWithMesh("Grouped", "") + "\t*GROUP \"Inner\" {\n" + GeomWithMesh("Deeper", "") +
                        "\t}\n}\n" + GeomWithMesh("Last", ""));
  // Groups leave no trace in the result: their objects join one flat list in the order of the
  // text, here from two levels of nesting.
  std::vector<std::string> names;
  for (const auto& object : reader->Objects()) names.push_back(object->Name);
  EXPECT_EQ((std::vector<std::string>{"First", "Grouped", "Deeper", "Last"}), names);
}

TEST(AseReader, MappingChannelStaysSelectedAfterItsBlock) {
  // *MESH_MAPPINGCHANNEL 2 selects index 1 of the texture arrays, and the choice outlasts its
  // closing brace. *MESH_TVERT 3 would be out of range for the 2 texture vertices at index 0, but
  // fits the 4 declared for index 1.
  auto reader = ReadAse(GeomWithMesh("Box01",
                                     "*MESH_NUMTVERTEX 2\n"
                                     "*MESH_TVERTLIST {\n*MESH_TVERT 0 0.5 0.5 0\n*MESH_TVERT 1 1 0 0\n}\n"
                                     "*MESH_MAPPINGCHANNEL 2 {\n\t*MESH_NUMTVERTEX 4\n}\n"
                                     "*MESH_TVERTLIST {\n*MESH_TVERT 3 0.25 0.75 1\n}\n"
                                     "*MESH_NUMTVFACES 1\n"
                                     "*MESH_TFACELIST {\n*MESH_TFACE 0 1 2 3\n}\n"));
  const TASE_Mesh& mesh = OnlyMesh(*reader);
  // The counts are kept once per mesh, not per channel, and tell what was declared last. For a
  // given channel, go by the array sizes, less the spare entry.
  EXPECT_EQ(4, mesh.NumTVertex);
  EXPECT_EQ(1, mesh.NumTVFaces);
  ASSERT_EQ(3u, mesh.TVertices[0].size());
  ExpectVector(mesh.TVertices[0][0], 0.5f, 0.5f, 0);
  ExpectVector(mesh.TVertices[0][1], 1, 0, 0);
  EXPECT_TRUE(mesh.TFaces[0].empty());
  ASSERT_EQ(5u, mesh.TVertices[1].size());
  ExpectVector(mesh.TVertices[1][3], 0.25f, 0.75f, 1);
  ASSERT_EQ(2u, mesh.TFaces[1].size());
  EXPECT_EQ(1, mesh.TFaces[1][0].A);
  EXPECT_EQ(2, mesh.TFaces[1][0].B);
  EXPECT_EQ(3, mesh.TFaces[1][0].C);
}

TEST(AseReader, MeshAnimationReplacesTheStaticMesh) {
  const std::string animation =
      "\t*MESH_ANIMATION {\n"
      "\t\t*MESH { *TIMEVALUE 10\n*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 11 0 0\n}\n}\n"
      "\t\t*MESH { *TIMEVALUE 20 }\n"
      "\t\t*MESH { *TIMEVALUE 30 }\n"
      "\t}\n";
  auto reader = ReadAse("*GEOMOBJECT {\n*NODE_NAME \"Anim\"\n" +
                        NodeTm("*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n*TM_ROW2 0 0 1\n*TM_ROW3 10 0 0\n") +
                        "*MESH { *TIMEVALUE 0 }\n" + animation + "*PROP_MOTIONBLUR 0\n*PROP_CASTSHADOW 1\n"
                        "*PROP_RECVSHADOW 1\n}\n");
  const TASE_Geom& geom = *reader->Objects().at(0);
  // Three frames and no fourth mesh: the static one with *TIMEVALUE 0 is gone. Meshes[0] is
  // therefore the first frame, no longer the mesh that stood first in the text.
  ASSERT_EQ(3u, geom.Meshes.size());
  EXPECT_EQ(10, geom.Meshes[0]->TimeValue);
  EXPECT_EQ(20, geom.Meshes[1]->TimeValue);
  EXPECT_EQ(30, geom.Meshes[2]->TimeValue);
  // Animation frames go through the object's node transform like a static mesh.
  ExpectVector(geom.Meshes[0]->Vertices[0], 1, 0, 0);
  EXPECT_EQ(0, geom.MotionBlur);
  EXPECT_EQ(1, geom.CastShadow);
  EXPECT_EQ(1, geom.RecvShadow);
}

TEST(AseReader, ReadsMaterialsInFileOrder) {
  auto reader = ReadAse(R"(*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "Chrome"
		*MATERIAL_CLASS "Standard"
		*MATERIAL_AMBIENT 0.1 0.2 0.3
		*MATERIAL_DIFFUSE 0.4 0.5 0.6
		*MATERIAL_SPECULAR 0.7 0.8 0.9
		*MATERIAL_SHINE 0.25
		*MATERIAL_SHINESTRENGTH 0.5
		*MATERIAL_TRANSPARENCY 0.125
		*MATERIAL_WIRESIZE 1.5
		*MATERIAL_SHADING Blinn
		*MATERIAL_XP_FALLOFF 0.75
		*MATERIAL_SELFILLUM 0.0625
		*MATERIAL_FALLOFF In
		*MATERIAL_XP_TYPE Filter
		*MATERIAL_TWOSIDED
		*MAP_DIFFUSE {
			*MAP_NAME "Map #1"
			*MAP_CLASS "Bitmap"
			*MAP_SUBNO 1
			*MAP_AMOUNT 0.5
			*BITMAP "CHROMIC.tga"
			*MAP_TYPE Spherical
			*UVW_U_OFFSET 0.0
		}
	}
	*MATERIAL 1 {
		*MATERIAL_NAME "Outer"
		*NUMSUBMTLS 1
		*SUBMATERIAL 0 {
			*MATERIAL_NAME "Inner"
			*MATERIAL_WIRE
		}
	}
}
)" + GeomWithMesh("Box01", ""));
  ASSERT_EQ(2u, reader->Materials().size());
  const TASE_Material& chrome = *reader->Materials()[0];
  EXPECT_EQ("Chrome", chrome.Name);
  EXPECT_EQ("Standard", chrome.MaterialClass);
  ExpectVector(chrome.Ambient, 0.1f, 0.2f, 0.3f);
  ExpectVector(chrome.Diffuse, 0.4f, 0.5f, 0.6f);
  ExpectVector(chrome.Specular, 0.7f, 0.8f, 0.9f);
  EXPECT_FLOAT_EQ(0.25f, chrome.Shine);
  EXPECT_FLOAT_EQ(0.5f, chrome.ShineStrength);
  EXPECT_FLOAT_EQ(0.125f, chrome.Transparency);
  EXPECT_FLOAT_EQ(1.5f, chrome.WireSize);
  EXPECT_FLOAT_EQ(0.75f, chrome.XPFalloff);
  EXPECT_FLOAT_EQ(0.0625f, chrome.SelfIllum);
  EXPECT_EQ("Blinn", chrome.Shading);
  EXPECT_EQ("In", chrome.Falloff);
  EXPECT_EQ("Filter", chrome.XPType);
  EXPECT_TRUE(chrome.TwoSided);
  EXPECT_FALSE(chrome.Wire);
  EXPECT_FALSE(chrome.FaceMap);
  // A map exists where the text has its block; otherwise the pointer is null and must be tested
  // before use.
  EXPECT_EQ(nullptr, chrome.MapAmbient);
  EXPECT_EQ(nullptr, chrome.MapSpecular);
  ASSERT_NE(nullptr, chrome.MapDiffuse);
  EXPECT_EQ("Map #1", chrome.MapDiffuse->Name);
  EXPECT_EQ("Bitmap", chrome.MapDiffuse->MapClass);
  EXPECT_EQ(1, chrome.MapDiffuse->SubNo);
  EXPECT_FLOAT_EQ(0.5f, chrome.MapDiffuse->Amount);
  EXPECT_EQ("CHROMIC.tga", chrome.MapDiffuse->Bitmap);
  EXPECT_EQ("Spherical", chrome.MapDiffuse->MapType);

  // A sub-material is scanned for the enclosing material's keywords.
  const TASE_Material& outer = *reader->Materials()[1];
  // Inner comes later in the text than Outer and replaces it, and the wire flag reaches the outer
  // material the same way. The sub-material gets no entry of its own in Materials().
  EXPECT_EQ("Inner", outer.Name);
  EXPECT_TRUE(outer.Wire);
  EXPECT_FALSE(outer.TwoSided);
  EXPECT_EQ(1u, reader->Objects().size());
}

TEST(AseReader, UnknownBlocksAreScannedAndAStrayBraceEndsOnlyTheReaderThatMeetsIt) {
  auto reader = ReadAse(
      "*GEOMOBJECT \"ignored\" 7 {\n*NODE_NAME \"a\"\n*SOMETHING { *CONTROL { *PROP_CASTSHADOW 3 } }\n"
      // *NODE_TM without a block: its reader takes this brace and ends; the
      // object reader goes on with the keywords after it.
      "*NODE_TM }\n"
      "*PROP_RECVSHADOW 4\n"
      "*MESH { *TIMEVALUE 5 }\n"
      "}\n" +
      GeomWithMesh("b", "") +
      // A "}" at the top level ends the file.
      "}\n" + GeomWithMesh("c", ""));
  ASSERT_EQ(2u, reader->Objects().size());
  const TASE_Geom& a = *reader->Objects()[0];
  EXPECT_EQ("a", a.Name);
  // The node is created even though *NODE_TM had no block, so having a node does not mean that the
  // file gave a transform.
  EXPECT_NE(nullptr, a.Node);
  // This value sits two unknown blocks deep, in *SOMETHING and *CONTROL, which do not shield the
  // keywords inside them.
  EXPECT_EQ(3, a.CastShadow);
  EXPECT_EQ(4, a.RecvShadow);
  ASSERT_EQ(1u, a.Meshes.size());
  EXPECT_EQ(5, a.Meshes[0]->TimeValue);
  EXPECT_EQ("b", reader->Objects()[1]->Name);
}

TEST(AseReader, IntegersAreRoundedHalfToEvenAndKeepTheLow32Bits) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // The text is read as a double, rounded and cut to 32 bits without clamping. 4294967301 is 2^32
  // + 5 and leaves 5; 2147483648 is 2^31, the bit pattern of the smallest int32_t; -4294967297 is
  // -2^32 - 1 and leaves -1. Ties go to the even neighbour, so 2.5 falls to 2 and 3.5 rises to 4.
  const Case cases[] = {
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-1", -1},
      {"4294967301", 5},
      {"2147483648", std::numeric_limits<int32_t>::min()},
      {"-4294967297", -1},
      // Far beyond 2^84 every double is a multiple of 2^32.
      {"123456789012345678901234567890", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto reader = ReadAse(GeomWithMesh("Box01", std::string("*TIMEVALUE ") + c.text + "\n"));
    EXPECT_EQ(c.value, OnlyMesh(*reader).TimeValue);
  }
}

bool AllZero(const TVector3f& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

bool AllZero(const TASE_Face& f) {
  return f.A == 0 && f.B == 0 && f.C == 0 && f.AB == 0 && f.BC == 0 && f.CA == 0 && f.Smoothing == 0 &&
         f.MtlID == 0;
}

// Nothing but zeros anywhere in the mesh's arrays.
bool NothingStored(const TASE_Mesh& mesh) {
  // The loops cover the whole arrays, spare entries included. A mesh with empty arrays passes too,
  // as it must when the count itself was refused.
  for (const auto& v : mesh.Vertices) if (!AllZero(v)) return false;
  for (const auto& f : mesh.FaceList) if (!AllZero(f)) return false;
  for (const auto& n : mesh.Normals) {
    if (!AllZero(n.FaceNormal)) return false;
    for (int k = 0; k < 3; ++k) if (n.VertexIndex[k] != 0 || !AllZero(n.VertexNormal[k])) return false;
  }
  for (int ch = 0; ch < kMappingChannels; ++ch) {
    for (const auto& v : mesh.TVertices[ch]) if (!AllZero(v)) return false;
    for (const auto& f : mesh.TFaces[ch]) if (!AllZero(f)) return false;
  }
  return true;
}

TEST(AseReader, OutOfRangeNumbersAreIgnoredWithOneDebugLineEach) {
  struct Case {
    const char* name;
    const char* body;
  };
  // Valid numbers run from 0 to the count less one. With a count of 3, vertex 3 would land in the
  // spare entry, still inside the array, so a missing check shows up in NothingStored and not as a
  // crash. The values offered are 1s, which cannot pass for untouched zeros. Mapping channels
  // count from 1, so 0 is refused like 9.
  const Case cases[] = {
      {"vertex equal to the count", "*MESH_NUMVERTEX 3\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 3 1 1 1\n}\n"},
      {"negative vertex", "*MESH_NUMVERTEX 3\n*MESH_VERTEX_LIST {\n*MESH_VERTEX -1 1 1 1\n}\n"},
      {"vertex without a count", "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1 1 1\n}\n"},
      {"face", "*MESH_NUMFACES 2\n*MESH_FACE_LIST {\n*MESH_FACE 2: A: 1 B: 1 C: 1\n}\n"},
      {"texture vertex", "*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 2 1 1 1\n}\n"},
      {"texture face", "*MESH_NUMTVFACES 1\n*MESH_TFACELIST {\n*MESH_TFACE 1 1 1 1\n}\n"},
      {"face normal",
       "*MESH_NUMFACES 1\n*MESH_NORMALS {\n*MESH_FACENORMAL 1 1 1 1\n}\n"},
      {"vertex normal before any face normal",
       "*MESH_NUMFACES 1\n*MESH_NORMALS {\n*MESH_VERTEXNORMAL 1 1 1 1\n}\n"},
      {"mapping channel 9",
       "*MESH_MAPPINGCHANNEL 9 {\n*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 0 1 1 1\n}\n"
       "*MESH_NUMTVFACES 1\n*MESH_TFACELIST {\n*MESH_TFACE 0 1 1 1\n}\n}\n"},
      {"mapping channel 0", "*MESH_MAPPINGCHANNEL 0 {\n*MESH_NUMTVERTEX 2\n}\n"},
      {"hostile vertex count", "*MESH_NUMVERTEX 2000000000\n*MESH_VERTEX_LIST {\n}\n"},
      {"negative face count", "*MESH_NUMFACES -4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DebugCapture debug;
    auto reader = ReadAse(GeomWithMesh("Box01", c.body));
    const TASE_Mesh& mesh = OnlyMesh(*reader);
    EXPECT_TRUE(NothingStored(mesh));
    // This holds for channel 9 as well, whose block has two counts and two list entries: once the
    // channel is refused, its contents are passed over in silence.
    EXPECT_EQ(1u, debug.lines.size());
    if (!debug.lines.empty()) {
      EXPECT_NE(std::string::npos, debug.lines[0].find("test.ase line "));
    }
  }
}

TEST(AseReader, RefusedCountsLeaveTheArraysAsDeclaredBefore) {
  DebugCapture debug;
  auto reader = ReadAse(GeomWithMesh("Box01", "*MESH_NUMVERTEX 2\n*MESH_NUMVERTEX 2000000000\n"));
  const TASE_Mesh& mesh = OnlyMesh(*reader);
  EXPECT_EQ(2, mesh.NumVertex);
  EXPECT_EQ(3u, mesh.Vertices.size());

  // A count the file is too short to list is refused.
  EXPECT_NE(std::string::npos, mesh.CountRefusal.find("test.ase:5: *MESH_NUMVERTEX 2000000000 refused: a file of "));

  // The budget holds for the file's arrays together, not per count: each of
  // these frames fits the 1.5 MB file on its own (32 MiB in all for a file
  // this short), the ninth would pass the budget.
  std::string frames;
  // At eight 32-bit fields a face, 120000 faces take about 3.84 MB. Eight frames come to 30.7 MB
  // and fit in 32 MiB, which is 33.55 MB; a ninth would make 34.6 MB. The spaces appended below
  // keep the separate check against the file's length from refusing the frames first.
  for (int i = 0; i < 9; ++i) frames += "*MESH { *MESH_NUMFACES 120000 }\n";
  auto animated = ReadAse("*GEOMOBJECT {\n*NODE_NAME \"a\"\n*MESH_ANIMATION {\n" + frames + "}\n}\n" +
                          std::string(1500000, ' '));
  EXPECT_EQ(TASE_Tokenizer::kMinBudgetBytes, animated->MemoryBudget());
  const TASE_Geom& geom = *animated->Objects().at(0);
  ASSERT_EQ(9u, geom.Meshes.size());
  // Index 7 is the last frame that fits. The next is refused without an error: its mesh exists,
  // with a count of 0 and an array that lacks even the spare entry.
  EXPECT_EQ(120000, geom.Meshes[7]->NumFaces);
  EXPECT_EQ(0, geom.Meshes[8]->NumFaces);
  EXPECT_TRUE(geom.Meshes[8]->FaceList.empty());
  EXPECT_NE(std::string::npos, geom.Meshes[8]->CountRefusal.find("refused: the model would need more than 32 MiB"));
}

TEST(AseReader, NormalsFillTheFaceRecordsCornerByCorner) {
  DebugCapture debug;
  auto reader = ReadAse(GeomWithMesh("Box01",
                                     "*MESH_NUMFACES 2\n*MESH_NORMALS {\n"
                                     "*MESH_FACENORMAL 1 0 0 1\n"
                                     "\t*MESH_VERTEXNORMAL 4 0 0.5 1\n"
                                     "\t*MESH_VERTEXNORMAL 7 0 1 0\n"
                                     "\t*MESH_VERTEXNORMAL 2 1 0 0\n"
                                     "\t*MESH_VERTEXNORMAL 9 -1 0 0\n"
                                     "}\n"));
  const TASE_Mesh& mesh = OnlyMesh(*reader);
  // The number in *MESH_FACENORMAL picks the record, here 1, and the vertex normals after it fill
  // its corners in the order of the text. The vertex numbers 4, 7 and 2 are stored as given
  // although the mesh declares no vertices, so code that uses them as an index must check their
  // range.
  ASSERT_EQ(2u, mesh.Normals.size());
  const TASE_FaceNormals& n = mesh.Normals[1];
  ExpectVector(n.FaceNormal, 0, 0, 1);
  EXPECT_EQ(4, n.VertexIndex[0]);
  EXPECT_EQ(7, n.VertexIndex[1]);
  EXPECT_EQ(2, n.VertexIndex[2]);
  ExpectVector(n.VertexNormal[0], 0, 0.5f, 1);
  ExpectVector(n.VertexNormal[1], 0, 1, 0);
  ExpectVector(n.VertexNormal[2], 1, 0, 0);
  // The fourth vertex normal has no corner to go to.
  EXPECT_EQ(1u, debug.lines.size());
}

TEST(AseReader, TruncatedFileKeepsWhatWasRead) {
  auto reader = ReadAse(
      GeomWithMesh("Box01", "") +
      "*GEOMOBJECT {\n*NODE_NAME \"Cut\"\n*MESH {\n*MESH_NUMVERTEX 2\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 1 2 3\n"
      "*MESH_VERTEX 1 4");
  // The text stops with three blocks open and vertex 1 short of two coordinates, and its end
  // closes them without an error. The test makes no claim about vertex 1.
  ASSERT_EQ(2u, reader->Objects().size());
  const TASE_Geom& cut = *reader->Objects()[1];
  EXPECT_EQ("Cut", cut.Name);
  ASSERT_EQ(1u, cut.Meshes.size());
  ExpectVector(cut.Meshes[0]->Vertices[0], 1, 2, 3);
}

TEST(AseReader, ErrorsSayWhereAndWhy) {
  // Hands back the message, or a fixed text if nothing was thrown, so a case that wrongly succeeds
  // shows up as an unequal string.
  const auto errorOf = [](const std::string& text) -> std::string {
    try {
      ReadAse(text);
    } catch (const platform::Error& e) {
      return e.what();
    }
    return "(no error)";
  };
  const std::pair<std::string, std::string> cases[] = {
      {GeomWithMesh("Frobb", "\t\t*MESH_VERTEX_LIST {\n\t\t*MESH_VERTEX 0 " + std::string(1002, 'x') + "\n}\n"),
       "test.ase:5: Range check error"},
      {"*GEOMOBJECT {\r\n*NODE_NAME \"" + std::string(1002, 'n') + "\"\r\n}\r\n", "test.ase:2: Range check error"},
      // "*GEOMOBJECT {" as UTF-16 with a byte-order mark, as some exporters save.
      {std::string("\xff\xfe*\0G\0E\0O\0M\0O\0B\0J\0E\0C\0T\0 \0{\0", 28),
       "test.ase:1: not a byte-oriented text file: it looks like UTF-16 text; save it as 8-bit text (ASCII or "
       "Latin-1)"},
      {std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20),
       "test.ase:1: not a text file: it holds a zero byte, as binary data does"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(message, errorOf(text));
}

TEST(AseReader, LoadFromFileNamesAMissingFile) {
  try {
    // The name is relative, so the test relies on there being no such file in the working
    // directory. The message has no line number, as no text was read.
    TASE_Tokenizer::LoadFromFile("no-such-model.ase");
    FAIL() << "expected an error";
  } catch (const platform::Error& e) {
    EXPECT_STREQ("Cannot open file no-such-model.ase", e.what());
  }
}

}  // namespace
}  // namespace moxa::ase
