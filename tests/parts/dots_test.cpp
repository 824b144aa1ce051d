// Tdots stepping along its path, drawn against real Mesa.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gr/opengl.h"
#include "parts/dots.h"
#include "tests/support/effect_fixture.h"

namespace moxa::parts {
namespace {

using gr::GL;
using testing::PixelNear;

constexpr uint32_t kClearAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;

// Window pixel of eye-space (x, y) at depth 200 under the canvas's 40 degree
// perspective of 640 x 480.
std::pair<int, int> ScreenOf(float x, float y) {
  const double halfHeight = 200.0 * std::tan(20.0 * M_PI / 180.0);
  return {static_cast<int>(std::lround((x / (halfHeight * 640.0 / 480.0) + 1.0) * 320.0)),
          static_cast<int>(std::lround((y / halfHeight + 1.0) * 240.0))};
}

class DotsTest : public testing::EffectTest {};

// Over white, drawn as the first part (0x4100): the screen is not cleared and
// the dot is a pink disc (half magenta over white) at the step's entry.
TEST_F(DotsTest, StepsOnePathEntryPerSyncValueAndDrawsOverWhatIsThere) {
  struct Case {
    int values;
    float x, y;
    bool centreVisible;
  };
  const std::vector<Case> cases = {
      {0, -100, 40, false},  // cut by the left edge
      {5, 0, 40, true},     {9, 60, 20, true},   {15, 60, -100, false},  // below the screen
      {16, 0, 0, true},     {60, 0, 0, true},  // past the 51st value it stays on the last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values) + " sync values");
    Tdots dot;
    dot.Setup(DemoContext, nullptr);
    for (int i = 0; i < c.values; ++i) dot.SetSyncValue(static_cast<float>(i));
    EXPECT_LE(dot.Step(), Tdots::kPathLength - 1);
    FillScreen(1, 1, 1, 1);
    dot.Render(kClearAll, 1.0f, 10.0);

    const auto modelview = GetMatrix(GL_MODELVIEW_MATRIX);
    EXPECT_FLOAT_EQ(modelview[12], c.x);
    EXPECT_FLOAT_EQ(modelview[13], c.y);
    EXPECT_FLOAT_EQ(modelview[14], -200.0f);
    if (c.centreVisible) {
      const auto [px, py] = ScreenOf(c.x, c.y);
      EXPECT_TRUE(PixelNear(PixelAt(px, py), {255, 128, 255}, 2)) << px << ", " << py;
    }
    EXPECT_TRUE(PixelNear(PixelAt(320, 120), {255, 255, 255}, 0)) << "nothing else changes";
  }
}

TEST_F(DotsTest, EntryZeroIsCutByTheLeftEdge) {
  Tdots dot;
  dot.Setup(DemoContext, nullptr);
  FillScreen(0, 0, 0, 1);
  dot.Render(0, 1.0f, 10.0);
  const int row = ScreenOf(0, 40).second;
  EXPECT_TRUE(PixelNear(PixelAt(0, row), {128, 0, 128}, 2)) << "dark magenta over black";
  EXPECT_TRUE(PixelNear(PixelAt(40, row), {0, 0, 0}, 0));
}

TEST_F(DotsTest, LeavesBlendingOffDepthOnAndTheMagentaColour) {
  Tdots dot;
  dot.Setup(DemoContext, nullptr);
  GL.glEnable(GL_LIGHTING);
  GL.glEnable(GL_CULL_FACE);
  dot.Render(0, 1.0f, 10.0);

  EXPECT_FALSE(GL.glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(GL.glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(GL.glIsEnabled(GL_BLEND));
  GLint value = 0;
  GL.glGetIntegerv(GL_BLEND_SRC, &value);
  EXPECT_EQ(value, GL_SRC_ALPHA);
  GL.glGetIntegerv(GL_BLEND_DST, &value);
  EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(GL.glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(DepthWrites());
  const std::array<float, 4> colour = CurrentColour();
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 0.0f);
  EXPECT_FLOAT_EQ(colour[2], 1.0f);
  EXPECT_FLOAT_EQ(colour[3], 0.5f);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

}  // namespace
}  // namespace moxa::parts
