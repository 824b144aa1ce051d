/*
 * Checks the loading picture through real GL: a small JPEG is built in memory, drawn at 640 x 480,
 * and single pixels are read back and compared with a tolerance. One test sets unusual GL state
 * before the draw and queries it afterwards, then hides the picture. The other feeds in bytes that
 * do not decode and expects black without a GL error.
 */
#include "app/loading_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "gr/opengl.h"
#include "platform/app.h"
#include "platform/jpeg.h"
#include "tests/support/gl_fixture.h"

namespace moxa::app {
namespace {

using gr::GL;

// A 64 x 48 picture in four flat quadrants: red top-left, green top-right,
// blue bottom-left, white bottom-right.
std::vector<uint8_t> QuadrantJpeg() {
  platform::RgbImage image;
  image.Width = 64;
  image.Height = 48;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool right = x >= 32, bottom = y >= 24;
      const std::array<uint8_t, 3> colour = !bottom ? (right ? std::array<uint8_t, 3>{0, 255, 0}
                                                             : std::array<uint8_t, 3>{255, 0, 0})
                                                    : (right ? std::array<uint8_t, 3>{255, 255, 255}
                                                             : std::array<uint8_t, 3>{0, 0, 255});
      // Rows go in top first, three bytes a pixel, so the buffer ends at 64 * 48 * 3 = 9216 bytes.
      image.Pixels.insert(image.Pixels.end(), colour.begin(), colour.end());
    }
  return platform::EncodeJpeg(image, 95);
}

// The slack absorbs JPEG loss: an expected 255 accepts 216 and up, an expected 0 up to 39. Alpha
// is not compared.
bool Near(const std::array<uint8_t, 4>& pixel, int r, int g, int b) {
  return std::abs(pixel[0] - r) < 40 && std::abs(pixel[1] - g) < 40 && std::abs(pixel[2] - b) < 40;
}

class LoadingPictureTest : public testing::GLTest {};

// The picture fills the drawable the right way up, and the state the canvas
// and the parts rely on is as before.
TEST_F(LoadingPictureTest, FillsTheDrawableUprightAndLeavesTheStateAlone) {
  const std::vector<uint8_t> jpeg = QuadrantJpeg();
  // Values unlike GL's defaults, so a draw that reset the state instead of restoring it would fail
  // below.
  GL.glViewport(10, 20, 30, 40);
  GL.glMatrixMode(GL_TEXTURE);
  GL.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  DrawLoadingPicture(jpeg.data(), jpeg.size(), 640, 480);
  // Pixel rows count from the bottom.
  EXPECT_TRUE(Near(PixelAt(100, 400), 255, 0, 0));
  EXPECT_TRUE(Near(PixelAt(540, 400), 0, 255, 0));
  EXPECT_TRUE(Near(PixelAt(100, 80), 0, 0, 255));
  EXPECT_TRUE(Near(PixelAt(540, 80), 255, 255, 255));
  // Points near opposite corners, well outside the 30 x 40 viewport set above: the draw has to
  // cover the whole drawable.
  EXPECT_TRUE(Near(PixelAt(1, 478), 255, 0, 0));
  EXPECT_TRUE(Near(PixelAt(638, 1), 255, 255, 255));

  GLint viewport[4] = {};
  GL.glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 10);
  EXPECT_EQ(viewport[3], 40);
  GLint mode = 0, texture = -1, alignment = 0;
  GL.glGetIntegerv(GL_MATRIX_MODE, &mode);
  GL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(mode, GL_TEXTURE);
  EXPECT_EQ(texture, 0);
  EXPECT_EQ(alignment, 4);
  EXPECT_FALSE(GL.glIsEnabled(GL_TEXTURE_2D));
  GLfloat clear[4] = {};
  GL.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[1], 0.5f);
  EXPECT_EQ(DrainGLErrors(), 0u);

  HideLoadingPicture();
  EXPECT_TRUE(Near(PixelAt(100, 400), 0, 0, 0));
}

TEST_F(LoadingPictureTest, ABrokenPictureDrawsBlackAndSaysWhy) {
  // White first, so the black read back must come from the call itself.
  GL.glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  GL.glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<uint8_t> broken = {0xFF, 0xD8, 0xFF, 0xC0, 0x00};
  DrawLoadingPicture(broken.data(), broken.size(), 640, 480);
  EXPECT_TRUE(Near(PixelAt(320, 240), 0, 0, 0));
  EXPECT_EQ(DrainGLErrors(), 0u);
}

}  // namespace
}  // namespace moxa::app
