// TLogoRot turning a synthetic model against real Mesa.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gr/opengl.h"
#include "parts/logo_rot.h"
#include "platform/error.h"
#include "tests/support/effect_fixture.h"

namespace moxa::parts {
namespace {

using gr::GL;
using testing::PixelNear;

class LogoRotTest : public testing::EffectTest {
 protected:
  // A white triangle around (15, 0) at the logo's depth: right of the centre.
  std::string WriteModel() {
    const std::string path = TempPath("logo.ase");
    testing::WriteTextFile(path, testing::AseObject("Frobb", {{10, -3, 0}, {20, -3, 0}, {15, 4, 0}}, {{0, 1, 2}}));
    return path;
  }
};

TEST_F(LogoRotTest, TurnsCounterClockwiseOneDegreePerHundredth) {
  const std::string path = WriteModel();
  struct Case {
    double localTime;
    float angle;
    // Where the triangle's middle shows: right of the centre, above it, ...
    int px, py;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0f, 419, 240}, {90.0, 90.0f, 320, 339}, {359.5f, 359.5f, 419, 240}, {720.0, 0.0f, 419, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("L = " + std::to_string(c.localTime));
    TLogoRotParams params;
    params.FileName = path.c_str();
    params.ObjectName = "Frobb";
    TLogoRot logo;
    logo.Setup(DemoContext, &params);
    FillScreen(0, 0, 0, 0);
    logo.Render(0x4100, 1.0f, 1000.0);  // the first frame sets L = 0
    logo.Render(0x4100, 1.0f, 1000.0 + c.localTime);

    // Model-view = translate(0, 0, -100) x rotate(angle about z).
    const auto m = GetMatrix(GL_MODELVIEW_MATRIX);
    const double radians = c.angle * M_PI / 180.0;
    EXPECT_NEAR(m[0], std::cos(radians), 1e-5);
    EXPECT_NEAR(m[1], std::sin(radians), 1e-5);
    EXPECT_NEAR(m[4], -std::sin(radians), 1e-5);
    EXPECT_FLOAT_EQ(m[14], -100.0f);
    EXPECT_TRUE(PixelNear(PixelAt(c.px, c.py), {255, 255, 255}, 0)) << c.px << ", " << c.py;
    EXPECT_TRUE(PixelNear(PixelAt(320, 240), {0, 0, 0}, 0));
  }
  EXPECT_FLOAT_EQ(TLogoRot::AngleAt(359.5), 359.5f);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(LogoRotTest, ClearMaskZeroDrawsOverWhatIsThere) {
  const std::string path = WriteModel();
  TLogoRotParams params{path.c_str(), "Frobb"};
  TLogoRot logo;
  logo.Setup(DemoContext, &params);
  FillScreen(0, 0, 1, 1);
  logo.Render(0, 1.0f, 1000.0);
  EXPECT_TRUE(PixelNear(PixelAt(320, 240), {0, 0, 255}, 0));
  EXPECT_TRUE(PixelNear(PixelAt(419, 240), {255, 255, 255}, 0));
}

// The logo sets no state of its own: whatever the parts before it left (all
// switched on, or all off) is what it draws with and what it leaves.
TEST_F(LogoRotTest, ChangesOnlyTheModelViewMatrix) {
  const std::string path = WriteModel();
  TLogoRotParams params{path.c_str(), "Frobb"};
  TLogoRot logo;
  logo.Setup(DemoContext, &params);
  const std::vector<GLenum> switches = {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_TEXTURE_2D};
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "all on" : "all off");
    for (GLenum s : switches) on ? GL.glEnable(s) : GL.glDisable(s);
    GL.glColor4f(0.25f, 0.5f, 0.75f, on ? 1.0f : 0.0f);
    logo.Render(0, 1.0f, 1000.0);

    for (GLenum s : switches) EXPECT_EQ(GL.glIsEnabled(s) != GL_FALSE, on) << "switch 0x" << std::hex << s;
    EXPECT_EQ(CurrentColour(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, on ? 1.0f : 0.0f}));
  }
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(LogoRotTest, AMissingFileOrObjectEndsSetUpNamingIt) {
  const std::string path = WriteModel();
  struct Case {
    std::string file, object, expected;
  };
  const std::vector<Case> cases = {
      {path, "frobb", "frobb"},  // names compare with letter case
      {TempPath("none.ase"), "Frobb", "Cannot open file " + TempPath("none.ase")},
  };
  for (const Case& c : cases) {
    TLogoRotParams params{c.file.c_str(), c.object.c_str()};
    TLogoRot logo;
    try {
      logo.Setup(DemoContext, &params);
      ADD_FAILURE() << "no error for " << c.object << " in " << c.file;
    } catch (const platform::Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace moxa::parts
