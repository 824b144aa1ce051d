// TStillImage drawn into the 640 x 480 window against real Mesa.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/opengl.h"
#include "parts/still_image.h"
#include "platform/debug.h"
#include "tests/support/effect_fixture.h"

namespace moxa::parts {
namespace {

using gr::GL;
using testing::PixelNear;
using testing::SolidPixels;
using testing::WriteTgaFile;

constexpr uint32_t kClearAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;

class StillImageTest : public testing::EffectTest {
 protected:
  // 640 x 480, 24-bit: bottom half red (left) and green (right), top half
  // blue (left) and white (right), in picture rows (row 0 first in the file).
  std::string WriteQuadrants() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool right = x >= 320;
        const bool top = y >= 240;
        const std::vector<uint8_t> colour = !top ? (right ? std::vector<uint8_t>{0, 255, 0} : std::vector<uint8_t>{255, 0, 0})
                                                 : (right ? std::vector<uint8_t>{255, 255, 255} : std::vector<uint8_t>{0, 0, 255});
        pixels.insert(pixels.end(), colour.begin(), colour.end());
      }
    }
    const std::string path = TempPath("quadrants.tga");
    WriteTgaFile(path, 640, 480, 24, pixels);
    return path;
  }

  // 64 x 64 red; with 32 bits the left half has alpha 0 and the right half 255.
  std::string WriteHalfTransparentRed(int bits) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        pixels.insert(pixels.end(), {255, 0, 0});
        if (bits == 32) pixels.push_back(x < 32 ? 0 : 255);
      }
    }
    const std::string path = TempPath("red" + std::to_string(bits) + ".tga");
    WriteTgaFile(path, 64, 64, bits, pixels);
    return path;
  }

  TStillImage& Make(const std::string& path, bool blend) {
    params_.FileName = path.c_str();
    params_.Blend = blend ? 0xFFFF : 0;
    image_ = std::make_unique<TStillImage>();
    image_->Setup(DemoContext, &params_);
    return *image_;
  }

  void TearDown() override {
    image_.reset();
    EffectTest::TearDown();
  }

 private:
  TStillImageParams params_;
  std::unique_ptr<TStillImage> image_;
};

TEST_F(StillImageTest, FillsTheScreenExactlyWithTheFirstPictureRowAtTheBottom) {
  TStillImage& image = Make(WriteQuadrants(), false);
  ASSERT_TRUE(image.PictureLoaded());
  FillScreen(0, 0, 0, 0);
  image.Render(kClearAll, 1.0f, 10.0);

  struct Probe {
    int x, y;
    std::vector<int> rgb;
  };
  // Corners, and pixels a few steps either side of the quadrant borders: a
  // quad off by 1% of the screen would move a border past them.
  const std::vector<Probe> probes = {
      {3, 3, {255, 0, 0}},       {636, 3, {0, 255, 0}},     {3, 476, {0, 0, 255}},
      {636, 476, {255, 255, 255}}, {314, 120, {255, 0, 0}},   {326, 120, {0, 255, 0}},
      {120, 234, {255, 0, 0}},   {120, 246, {0, 0, 255}},   {500, 246, {255, 255, 255}},
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(PixelNear(PixelAt(p.x, p.y), p.rgb, 3)) << "at " << p.x << ", " << p.y;
  }
  EXPECT_EQ(DrainGLErrors(), 0u);
  EXPECT_TRUE(Messages().empty());
}

// Blend on: pixels of alpha 0 keep what is under them; a 24-bit picture
// (alpha 1) covers everything. Clear mask 0 draws over the blue that is
// there, 0x4100 clears it to the clear colour (black) first.
TEST_F(StillImageTest, BlendsByThePicturesAlphaOverWhatTheClearMaskLeaves) {
  struct Case {
    int bits;
    uint32_t clearMask;
    std::vector<int> left, right;
  };
  const std::vector<Case> cases = {
      {32, 0, {0, 0, 255}, {255, 0, 0}},
      {32, kClearAll, {0, 0, 0}, {255, 0, 0}},
      {24, 0, {255, 0, 0}, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("bits " + std::to_string(c.bits) + ", clear mask " + std::to_string(c.clearMask));
    TStillImage& image = Make(WriteHalfTransparentRed(c.bits), true);
    FillScreen(0, 0, 1, 1);
    image.Render(c.clearMask, 1.0f, 10.0);
    EXPECT_TRUE(PixelNear(PixelAt(100, 240), c.left, 2));
    EXPECT_TRUE(PixelNear(PixelAt(540, 240), c.right, 2));
    EXPECT_FALSE(GL.glIsEnabled(GL_BLEND)) << "blending is restored to the caller's (off)";
  }
}

TEST_F(StillImageTest, DrawsUnderTheCallersBlendingAndLeavesAllOfItsStateInForce) {
  TStillImage& image = Make(WriteHalfTransparentRed(24), false);
  FillScreen(0, 0, 1, 0.5f);  // destination alpha 128
  // What a wipe sets before calling the picture, plus a matrix of its own.
  GL.glEnable(GL_BLEND);
  GL.glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
  GL.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  GL.glEnable(GL_CULL_FACE);
  GL.glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  GL.glLoadIdentity();
  GL.glTranslatef(0.0f, 0.0f, -300.0f);
  const auto projection = GetMatrix(GL_PROJECTION_MATRIX);

  image.Render(0, 1.0f, 10.0);

  // Red at destination alpha 0.5 over blue; alpha itself write-protected.
  EXPECT_TRUE(PixelNear(PixelAt(320, 240), {128, 0, 127, 128}, 2));
  GLint value = 0;
  GL.glGetIntegerv(GL_BLEND_SRC, &value);
  EXPECT_EQ(value, GL_DST_ALPHA);
  GL.glGetIntegerv(GL_BLEND_DST, &value);
  EXPECT_EQ(value, GL_ONE_MINUS_DST_ALPHA);
  EXPECT_TRUE(GL.glIsEnabled(GL_BLEND));
  GLboolean mask[4] = {};
  GL.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2]);
  EXPECT_FALSE(mask[3]);
  EXPECT_TRUE(GL.glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(GL.glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(GL.glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FLOAT_EQ(CurrentColour()[1], 0.5f);
  GL.glGetIntegerv(GL_MATRIX_MODE, &value);
  EXPECT_EQ(value, GL_MODELVIEW);
  const auto modelview = GetMatrix(GL_MODELVIEW_MATRIX);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
  EXPECT_EQ(GetMatrix(GL_PROJECTION_MATRIX), projection);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(StillImageTest, APictureThatCannotBeLoadedDrawsGreyAndSaysSoOnce) {
  for (const std::string name : {"missing.tga", "picture.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    if (name == "picture.bmp") WriteTgaFile(path, 8, 8, 24, SolidPixels(8, 8, {255, 0, 0}));
    std::vector<std::string> lines;
    auto previous = platform::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    TStillImage& image = Make(path, false);
    platform::SetDebugSink(previous);
    EXPECT_FALSE(image.PictureLoaded());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];

    FillScreen(0, 0, 1, 1);
    image.Render(kClearAll, 1.0f, 10.0);
    EXPECT_TRUE(PixelNear(PixelAt(320, 240), {128, 128, 128}, 1));
    EXPECT_TRUE(PixelNear(PixelAt(2, 477), {128, 128, 128}, 1));
    EXPECT_EQ(DrainGLErrors(), 0u);
  }
}

TEST_F(StillImageTest, SyncValuesMoveTheFadeStateButNeverThePicture) {
  TStillImage& image = Make(WriteHalfTransparentRed(24), false);
  const std::vector<std::pair<float, int>> steps = {{0, 0}, {50, 2}, {0, 2}, {80, 4}};
  double time = 10.0;
  for (const auto& [value, state] : steps) {
    if (value != 0) image.SetSyncValue(value);
    FillScreen(0, 0, 0, 0);
    image.Render(kClearAll, 1.0f, time += 20.0);
    EXPECT_EQ(image.FadeState(), state);
    EXPECT_TRUE(PixelNear(PixelAt(320, 240), {255, 0, 0}, 1)) << "state " << state;
  }
}

}  // namespace
}  // namespace moxa::parts
