// TBoll: the deformation without OpenGL, then a synthetic knot against real Mesa.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gr/opengl.h"
#include "gr/primitive.h"
#include "parts/boll.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "tests/support/effect_fixture.h"

namespace moxa::parts {
namespace {

using gr::GL;
using gr::TVector3f;

constexpr double kPi = 3.14159265358979323846;

TEST(BollDeformTest, SwingsEachCoordinateByItsFactor) {
  struct Case {
    TVector3f position;
    float a, b;
    TVector3f expected;
  };
  const float s = static_cast<float>(std::sin(0.75 * kPi));  // sin(1.5 x 90 degrees)
  const std::vector<Case> cases = {
      // a = b = 0: the model's own shape.
      {{3, -4, 12}, 0, 0, {3, -4, 12}},
      {{0.1f, 0.2f, 0.3f}, 0, 0, {0.1f, 0.2f, 0.3f}},
      // On an axis the angle is 90 degrees: x swings with a, y and z with b.
      {{5, 0, 0}, 0.5f, 0, {5 * s, 0, 0}},
      {{0, 5, 0}, 0, 0.5f, {0, 5 * s, 0}},
      {{0, 0, -5}, 0.5f, 0.5f, {0, 0, -5 * s}},
      // The origin has no angles and stays where it is.
      {{0, 0, 0}, 0.5f, 1.0f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TVector3f v = DeformVertex(MakeBaseVertex(c.position), c.a, c.b);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
  }
}

// An octahedron of radius 60 (faces wound outwards) plus an unused vertex at
// the origin, and an orange 8 x 8 chrome picture.
class BollTest : public testing::EffectTest {
 protected:
  void WriteKnot(const std::string& objectName = "torus") {
    const float r = 60.0f;
    std::vector<std::array<float, 3>> vertices = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r},
                                                  {0, 0, 0}};
    std::vector<std::array<int, 3>> faces;
    for (int sx : {0, 1}) {
      for (int sy : {2, 3}) {
        for (int sz : {4, 5}) {
          const bool outward = ((sx + sy + sz) % 2) == 0;  // an even count of negative axes
          faces.push_back(outward ? std::array<int, 3>{sx, sy, sz} : std::array<int, 3>{sx, sz, sy});
        }
      }
    }
    testing::WriteTextFile(TempPath("torusknot.ase"), testing::AseObject(objectName, vertices, faces));
  }
  void WriteChrome() {
    testing::WriteTgaFile(TempPath("CHROMIC.tga"), 8, 8, 24, testing::SolidPixels(8, 8, {255, 128, 0}));
  }
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    EnterTempFolder();
  }
};

TEST_F(BollTest, SlidesByFrameTimeNotByFrameCount) {
  WriteKnot();
  WriteChrome();
  struct Case {
    int frames;
    float frameDelta;
    float expected;
  };
  // One unit per sixtieth of a second: 499 after the first frame at 60 Hz,
  // 400 after 100 frames at 60 Hz, and the same after 50 frames at 30 Hz.
  const std::vector<Case> cases = {{1, 100.0f / 60.0f, 499.0f}, {100, 100.0f / 60.0f, 400.0f}, {50, 200.0f / 60.0f, 400.0f}};
  for (const Case& c : cases) {
    TBoll knot;
    knot.Setup(DemoContext, nullptr);
    EXPECT_FLOAT_EQ(knot.XPosition(), 500.0f);
    double time = 100.0;
    for (int i = 0; i < c.frames; ++i) knot.Render(0, c.frameDelta, time += c.frameDelta);
    EXPECT_NEAR(knot.XPosition(), c.expected, 1e-3f) << c.frames << " frames of " << c.frameDelta;
  }
}

TEST_F(BollTest, BreathesTheMeshAndLeavesTheDescribedState) {
  WriteKnot();
  WriteChrome();
  TBoll knot;
  knot.Setup(DemoContext, nullptr);
  ASSERT_TRUE(knot.ChromeLoaded());
  // A long first frame brings the knot to the centre of the view.
  const float toCentre = 500.0f / TBoll::kSlidePerHundredth;
  const double first = 1000.0;
  const double L = 143.0 * kPi / 2.0;  // a = 0.5
  FillScreen(0, 0, 0, 0);
  knot.Render(0x4100, toCentre, first);
  knot.Render(0x4100, 0.0f, first + L);

  // Vertex 0 lies on +x (90 degrees): x now comes from 1.5 times its angle.
  const float* v0 = const_cast<gr::TgrPrimitive*>(knot.Mesh())->VertexAt(0);
  EXPECT_NEAR(v0[0], 60.0 * std::sin(0.75 * kPi), 1e-3);
  const double b = std::sin(L / 400.0);
  const float* v2 = const_cast<gr::TgrPrimitive*>(knot.Mesh())->VertexAt(2);
  EXPECT_NEAR(v2[1], 60.0 * std::sin(kPi / 2.0 * (1.0 + b)), 1e-3);
  const float* origin = const_cast<gr::TgrPrimitive*>(knot.Mesh())->VertexAt(6);
  EXPECT_EQ(origin[0], 0.0f);
  EXPECT_EQ(origin[1], 0.0f);
  EXPECT_EQ(origin[2], 0.0f);

  // The lit, orange-textured knot covers the centre.
  const auto centre = PixelAt(320, 240);
  EXPECT_GT(centre[0], 40);
  EXPECT_GT(centre[0], centre[2] + 30) << "orange chrome, not untextured grey";
  EXPECT_TRUE(testing::PixelNear(PixelAt(5, 5), {0, 0, 0}, 0));

  EXPECT_TRUE(GL.glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(GL.glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(GL.glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(GL.glIsEnabled(GL_LIGHTING));
  GLint value = 0;
  GL.glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &value);
  EXPECT_EQ(value, GL_TRUE);
  GL.glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE1);
  EXPECT_FALSE(GL.glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(GL.glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(GL.glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_FALSE(GL.glIsEnabled(GL_TEXTURE_GEN_R));
  GL.glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &value);
  EXPECT_EQ(value, GL_SPHERE_MAP);
  GL.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_MODULATE);
  EXPECT_EQ(CurrentColour(), (std::array<float, 4>{1, 1, 1, 1}));
  GLfloat pointSize = 0;
  GL.glGetFloatv(GL_POINT_SIZE, &pointSize);
  EXPECT_EQ(pointSize, 5.0f);

  // Model-view: the slide's translation, then L degrees about (1, 1, 1) and (1, 0, 1).
  const auto actual = GetMatrix(GL_MODELVIEW_MATRIX);
  GL.glLoadIdentity();
  GL.glTranslatef(knot.XPosition(), 0.0f, -500.0f);
  GL.glRotated(L, 1, 1, 1);
  GL.glRotated(L, 1, 0, 1);
  const auto expected = GetMatrix(GL_MODELVIEW_MATRIX);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << "element " << i;
  EXPECT_EQ(DrainGLErrors(), 0u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(BollTest, AMissingChromePictureDrawsTheKnotUntexturedAndSaysSo) {
  WriteKnot();
  std::vector<std::string> lines;
  // The indexed conversion traces vertices on the same channel; keep the rest.
  auto previous = platform::SetDebugSink([&](std::string_view line) {
    if (line.substr(0, 3) != "V: " && line.substr(0, 3) != "N: ") lines.emplace_back(line);
  });
  TBoll knot;
  knot.Setup(DemoContext, nullptr);
  platform::SetDebugSink(previous);
  EXPECT_FALSE(knot.ChromeLoaded());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("CHROMIC.tga"), std::string::npos);

  FillScreen(0, 0, 0, 0);
  knot.Render(0x4100, 500.0f / TBoll::kSlidePerHundredth, 1000.0);
  const auto centre = PixelAt(320, 240);
  EXPECT_GT(centre[0], 40);
  EXPECT_NEAR(centre[0], centre[2], 2) << "lit grey, no texture";
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(BollTest, AModelWithoutTheTorusEndsSetUpNamingObjectAndFile) {
  WriteKnot("Torus");
  WriteChrome();
  TBoll knot;
  try {
    knot.Setup(DemoContext, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const platform::Error& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("\"torus\""), std::string::npos) << text;
    EXPECT_NE(text.find("torusknot.ase"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace moxa::parts
