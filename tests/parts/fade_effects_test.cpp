// The black veil and the destination-alpha wipe against real Mesa.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/opengl.h"
#include "parts/fade_effects.h"
#include "parts/still_image.h"
#include "platform/debug.h"
#include "tests/support/effect_fixture.h"

namespace moxa::parts {
namespace {

using gr::GL;
using testing::PixelNear;
using testing::SolidPixels;
using testing::WriteTgaFile;

// Renders the veil and the wipe into a real GL window and judges them by the pixels read back and
// the GL state left behind. A test calls Setup, prepares the buffer with FillScreen, then calls
// Render with a clear mask and a demo time. The first Render fixes the time that later frames
// count from, so frame order matters within a test. The wipe also takes raw pointers to its
// pictures, so each test declares those first and they are destroyed after it.
constexpr uint32_t kClearAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;

TEST(ScreenQuadTest, CoversA40DegreeViewOf640By480) {
  const TScreenQuad quad = ScreenQuadFor(640.0f, 480.0f, 40.0f);
  EXPECT_FLOAT_EQ(quad.Aspect, 1.3333334f);
  // 27.474773 is 10 / tan(20 degrees): at that distance a 40 degree view reaches 10 units above
  // and below the centre.
  EXPECT_NEAR(quad.Distance, 27.474773f, 1e-5f);
}

class FadeClearTest : public testing::EffectTest {};

// White on screen, then the veil: black before any value, half after 500,
// untouched after 0; a 0x4100 clear mask still clears no colour.
TEST_F(FadeClearTest, VeilFollowsTheSyncValuesAndNeverClearsColour) {
  struct Case {
    std::vector<float> values;
    uint32_t clearMask;
    int expected;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0},
      {{500.0f}, kClearAll, 128},
      {{900.0f, 0.0f}, kClearAll, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values.size()) + " values");
    // A new veil for each case, so that no sync value carries over.
    TFadeClear veil;
    veil.Setup(DemoContext, nullptr);
    for (float value : c.values) veil.SetSyncValue(value);
    FillScreen(1, 1, 1, 1);
    veil.Render(c.clearMask, 1.0f, 10.0);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {639, 479}, {320, 240}, {0, 479}}) {
      EXPECT_TRUE(PixelNear(PixelAt(x, y), {c.expected, c.expected, c.expected}, 1)) << x << ", " << y;
    }
  }
}

TEST_F(FadeClearTest, LeavesLightingAndBlendingAsFoundAndDepthOn) {
  TFadeClear veil;
  veil.Setup(DemoContext, nullptr);
  veil.SetSyncValue(250.0f);
  // Each setting differs from what the veil draws with or leaves, so a missing restore shows up
  // below.
  GL.glEnable(GL_LIGHTING);
  GL.glBlendFunc(GL_ONE, GL_ZERO);
  GL.glDisable(GL_DEPTH_TEST);
  veil.Render(0, 1.0f, 10.0);

  EXPECT_TRUE(GL.glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(GL.glIsEnabled(GL_BLEND));
  GLint value = 0;
  GL.glGetIntegerv(GL_BLEND_SRC, &value);
  EXPECT_EQ(value, GL_ONE);
  EXPECT_TRUE(GL.glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(DepthWrites());
  // 250 / 1000: the veil's alpha stays behind as the current colour.
  EXPECT_FLOAT_EQ(CurrentColour()[3], 0.25f);
  // Element 14 is the z translation of a column-major matrix, here the quad distance for a 40
  // degree view.
  EXPECT_NEAR(GetMatrix(GL_MODELVIEW_MATRIX)[14], -27.474773f, 1e-4f);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

class WipeTest : public testing::EffectTest {
 protected:
  // A full-screen still image of one colour.
  std::unique_ptr<TStillImage> Picture(const std::string& name, std::vector<uint8_t> rgb) {
    const std::string path = TempPath(name);
    WriteTgaFile(path, 16, 16, 24, SolidPixels(16, 16, rgb));
    TStillImageParams params;
    // Points into the local path, so it is valid only until this method returns.
    params.FileName = path.c_str();
    auto image = std::make_unique<TStillImage>();
    image->Setup(DemoContext, &params);
    return image;
  }

  // An 8-bit mask whose column c holds columnValue(c) in every row.
  std::string Mask(int width, int (*columnValue)(int)) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint8_t>(columnValue(x)));
    }
    // Named after column 0's value: two masks that start with the same value share a file, and the
    // later one overwrites it.
    const std::string path = TempPath("mask" + std::to_string(columnValue(0)) + ".tga");
    WriteTgaFile(path, width, 16, 8, pixels);
    return path;
  }
};

// Outgoing red, incoming green, blue in the buffer before the wipe:
// T * A + (F * (1 - A) + C0 * A) * (1 - A).
TEST_F(WipeTest, MaskValueSelectsOutgoingIncomingOrAMix) {
  auto from = Picture("from.tga", {255, 0, 0});
  auto to = Picture("to.tga", {0, 255, 0});
  struct Case {
    int maskValue;
    std::vector<int> rgb;
  };
  // For 128, A is about 0.5: green 255 * 0.5 = 128, red 255 * 0.5 * 0.5 = 64, and blue the same 64
  // from the old buffer.
  const std::vector<Case> cases = {{0, {255, 0, 0}}, {255, {0, 255, 0}}, {128, {64, 128, 64}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.maskValue));
    // Static so that the captureless lambda can read it.
    static int value;
    value = c.maskValue;
    TVerticalDA wipe(Mask(16, [](int) { return value; }), from.get(), to.get());
    wipe.Setup(DemoContext, nullptr);
    ASSERT_TRUE(wipe.MaskLoaded());
    // Alpha starts at 0, so a non-zero alpha read back below comes from the mask.
    FillScreen(0, 0, 1, 0);
    wipe.Render(0, 1.0f, 10.0);
    EXPECT_TRUE(PixelNear(PixelAt(320, 240), c.rgb, 3));
    EXPECT_TRUE(PixelNear(PixelAt(2, 2), c.rgb, 3));
    EXPECT_TRUE(PixelNear(PixelAt(637, 477), c.rgb, 3));
    // The mask survives in destination alpha.
    EXPECT_NEAR(PixelAt(320, 240)[3], c.maskValue, 2);
  }
}

// Column c of a 256-wide mask holds c: the wipe shows column LocalTime / 500,
// from the wipe's own first frame on.
TEST_F(WipeTest, ShowsMaskColumnLocalTimeOver500) {
  auto to = Picture("to.tga", {0, 255, 0});
  TVerticalDA wipe(Mask(256, [](int c) { return c; }), nullptr, to.get());
  wipe.Setup(DemoContext, nullptr);
  struct Step {
    double demoTime;
    float column;
  };
  // The first step sets local time 0, so 1400 is 400 / 500 = 0.8, about column 204.
  const std::vector<Step> steps = {{1000.0, 0.0f}, {1125.0, 0.25f}, {1250.0, 0.5f}, {1400.0, 0.8f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.demoTime);
    FillScreen(0, 0, 0, 0);
    wipe.Render(kClearAll, 1.0f, step.demoTime);
    EXPECT_FLOAT_EQ(wipe.MaskColumn(), step.column);
    // Linear filtering between texels c - 1 and c at s * 256 = c.
    const int expected = static_cast<int>(step.column * 256.0f);
    EXPECT_NEAR(PixelAt(320, 240)[3], expected, 2);
    EXPECT_NEAR(PixelAt(320, 240)[1], expected, 2) << "incoming green in proportion to the mask";
  }
}

TEST_F(WipeTest, AfterFiveSecondsTheMaskHoldsItsRightEdge) {
  auto to = Picture("to.tga", {0, 255, 0});
  TVerticalDA wipe(Mask(64, [](int c) { return c < 32 ? 0 : 255; }), nullptr, to.get());
  wipe.Setup(DemoContext, nullptr);
  // Local times 0, 500 and 800. The last gives 800 / 500 = 1.6, beyond the mask, where the right
  // edge's 255 must still show.
  for (double time : {100.0, 600.0, 900.0}) {
    FillScreen(0, 0, 0, 0);
    wipe.Render(kClearAll, 1.0f, time);
  }
  EXPECT_TRUE(PixelNear(PixelAt(320, 240), {0, 255, 0, 255}, 1));
  EXPECT_TRUE(PixelNear(PixelAt(320, 1), {0, 255, 0, 255}, 1));
}

TEST_F(WipeTest, LeavesColourMaskOnBlendingOffAndTheMaskUnitUntextured) {
  auto from = Picture("from.tga", {255, 0, 0});
  auto to = Picture("to.tga", {0, 255, 0});
  TVerticalDA wipe(Mask(16, [](int) { return 128; }), from.get(), to.get());
  wipe.Setup(DemoContext, nullptr);
  wipe.Render(kClearAll, 1.0f, 10.0);

  GLboolean mask[4] = {};
  GL.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  EXPECT_FALSE(GL.glIsEnabled(GL_BLEND));
  GLint value = 0;
  GL.glGetIntegerv(GL_BLEND_SRC, &value);
  // Unlike the veil, the wipe leaves its own blend function set.
  EXPECT_EQ(value, GL_DST_ALPHA);
  EXPECT_TRUE(GL.glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(GL.glIsEnabled(GL_TEXTURE_2D));
  GL.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_REPLACE);
  const auto modelview = GetMatrix(GL_MODELVIEW_MATRIX);
  // Elements 0, 5, 10 and 15 are the diagonal, so this is the identity.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
  EXPECT_EQ(DrainGLErrors(), 0u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(WipeTest, AMissingMaskGivesAMidGreyMaskAndOneDebugLine) {
  auto to = Picture("to.tga", {0, 255, 0});
  std::vector<std::string> lines;
  auto previous = platform::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
  TVerticalDA wipe(TempPath("missing.tga"), nullptr, to.get());
  wipe.Setup(DemoContext, nullptr);
  // Restored before any assertion can return early, because the sink holds a reference to the
  // local lines.
  platform::SetDebugSink(previous);
  EXPECT_FALSE(wipe.MaskLoaded());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("missing.tga"), std::string::npos);

  FillScreen(0, 0, 0, 0);
  wipe.Render(kClearAll, 1.0f, 10.0);
  // Grey 128 as alpha lets through half of the incoming green; there is no outgoing picture.
  EXPECT_TRUE(PixelNear(PixelAt(320, 240), {0, 128, 0, 128}, 1));
  EXPECT_EQ(DrainGLErrors(), 0u);
}

}  // namespace
}  // namespace moxa::parts
