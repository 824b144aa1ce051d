// The generated models read back with the demo's own ASE reader and
// conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "ase/ase_convert.h"
#include "ase/ase_reader.h"
#include "gr/primitive.h"
#include "tools/ase_writer.h"
#include "tools/models.h"

namespace moxa::tools {
namespace {

std::unique_ptr<ase::TASE_Tokenizer> ReadBack(const AseObject& object) {
  std::stringstream text;
  WriteAse(text, {object});
  return std::make_unique<ase::TASE_Tokenizer>(text, object.name);
}

struct ModelCase {
  const char* name;
  AseObject (*make)();
};

class DemoModel : public ::testing::TestWithParam<ModelCase> {};

// The reader stores each vertex in the object's frame (the inverse node
// transform applied); the cylinder's pivot is away from the origin, so this
// also checks that the written transform and positions agree.
TEST_P(DemoModel, ReadsBackWithItsOwnPositionsAndOutwardWinding) {
  const AseObject built = GetParam().make();
  const auto reader = ReadBack(built);
  const ase::TASE_Geom* geom = reader->FindObject(GetParam().name);
  ASSERT_NE(geom, nullptr);
  ASSERT_EQ(geom->Meshes.size(), 1u);
  const ase::TASE_Mesh& mesh = *geom->Meshes[0];
  ASSERT_EQ(mesh.VertexCount(), built.mesh.vertices.size());
  ASSERT_EQ(mesh.FaceCount(), built.mesh.faces.size());
  ASSERT_EQ(mesh.Normals.size(), built.mesh.faces.size());
  ASSERT_EQ(mesh.TVertexCount(0), built.mesh.texture_vertices.size());

  for (size_t i = 0; i < built.mesh.vertices.size(); ++i) {
    const Vec3& want = built.mesh.vertices[i];
    ASSERT_NEAR(mesh.Vertices[i].x, want.x, 1e-3f) << "vertex " << i;
    ASSERT_NEAR(mesh.Vertices[i].y, want.y, 1e-3f) << "vertex " << i;
    ASSERT_NEAR(mesh.Vertices[i].z, want.z, 1e-3f) << "vertex " << i;
  }
  // Back-face culling keeps faces that are counter-clockwise on screen: the
  // winding of every face must agree with its outward normal.
  for (size_t f = 0; f < mesh.FaceCount(); ++f) {
    const ase::TASE_Face& face = mesh.FaceList[f];
    const auto& v = mesh.Vertices;
    const Vec3 n = FaceNormal({v[face.A].x, v[face.A].y, v[face.A].z}, {v[face.B].x, v[face.B].y, v[face.B].z},
                              {v[face.C].x, v[face.C].y, v[face.C].z});
    const auto& stored = mesh.Normals[f].FaceNormal;
    ASSERT_GT(n.x * stored.x + n.y * stored.y + n.z * stored.z, 0.99f) << "face " << f;
    for (int k = 0; k < 3; ++k) {
      const auto& corner = mesh.Normals[f].VertexNormal[k];
      ASSERT_GT(n.x * corner.x + n.y * corner.y + n.z * corner.z, 0.0f) << "face " << f << " corner " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Show, DemoModel,
                         ::testing::Values(ModelCase{"torus", MakeTorusKnot}, ModelCase{"Frobb", MakeLogo},
                                           ModelCase{"Cylinder01", MakeCylinder}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Extent {
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f, min_radius = 1e9f, max_radius = 0;
  double mean_x = 0, mean_y = 0, mean_z = 0;
};

Extent Measure(gr::TgrPrimitive& primitive) {
  Extent e;
  for (int32_t i = 0; i < primitive.VertexCount; ++i) {
    const float* v = primitive.VertexAt(i);
    e.min_x = std::min(e.min_x, v[0]);
    e.max_x = std::max(e.max_x, v[0]);
    e.min_y = std::min(e.min_y, v[1]);
    e.max_y = std::max(e.max_y, v[1]);
    const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    e.min_radius = std::min(e.min_radius, r);
    e.max_radius = std::max(e.max_radius, std::sqrt(v[0] * v[0] + v[1] * v[1]));
    e.mean_x += v[0] / primitive.VertexCount;
    e.mean_y += v[1] / primitive.VertexCount;
    e.mean_z += v[2] / primitive.VertexCount;
  }
  return e;
}

// The knot takes each vertex's angles from its direction seen from the
// origin, so no vertex may sit there; its vertices all get normals. The
// chrome part draws it at depth 500 under a 40 degree view on a 4:3 screen,
// starting 499 units right of the centre: it fills about a third of the
// screen's height and is out of sight on the right at its first frame.
TEST(KnotModel, FillsAThirdOfTheScreenCentredAwayFromTheOriginWithANormalPerVertex) {
  const auto reader = ReadBack(MakeTorusKnot());
  const auto knot = ase::GeomToPrimitive(*reader, "torus", true);
  EXPECT_GT(knot->VertexCount, 1000);
  const Extent e = Measure(*knot);
  const float screenHeight = 2.0f * 500.0f * std::tan(20.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR((e.max_y - e.min_y) / screenHeight, 1.0f / 3.0f, 0.05f);
  EXPECT_NEAR(e.max_x - e.min_x, e.max_y - e.min_y, 10.0f);
  EXPECT_GT(499.0f - e.max_radius, screenHeight * 4.0f / 3.0f / 2.0f);
  // Centred: it turns about the origin. Its three lobes make the box
  // lopsided, so the centre is the vertices' mean.
  EXPECT_NEAR(e.mean_x, 0.0, 0.5);
  EXPECT_NEAR(e.mean_y, 0.0, 0.5);
  EXPECT_NEAR(e.mean_z, 0.0, 0.5);
  EXPECT_GT(e.min_radius, 5.0f);
  for (int32_t i = 0; i < knot->VertexCount; ++i) {
    const float* n = knot->NormalAt(i);
    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-3f) << "vertex " << i;
  }
}

// The logo turns about the viewing axis 100 units in front of the eye, where
// a 40 degree view reaches 36.4 units up and down: turned upright, it must
// still fit.
TEST(LogoModel, IsCentredAboutSixtyUnitsWideAndFitsTheViewAtEveryAngle) {
  const auto reader = ReadBack(MakeLogo());
  const auto logo = ase::GeomToPrimitive(*reader, "Frobb", false);
  const Extent e = Measure(*logo);
  EXPECT_NEAR(e.max_x - e.min_x, 60.0f, 1.0f);
  EXPECT_NEAR(e.max_x + e.min_x, 0.0f, 0.5f);
  EXPECT_NEAR(e.max_y + e.min_y, 0.0f, 0.5f);
  EXPECT_LT(e.max_radius, 100.0f * std::tan(20.0f * 3.14159265f / 180.0f) - 2.0f);
}

}  // namespace
}  // namespace moxa::tools
