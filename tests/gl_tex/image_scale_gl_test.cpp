// The CPU picture scaling against GLU's gluScaleImage on real Mesa: the same
// picture within one step per byte, for enlarging, shrinking, mixed and
// unchanged sizes and every depth the TGA loader makes, and for the demo's
// own pictures at the sizes the show scales them to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gr/image_scale.h"
#include "gr/opengl.h"
#include "gr/tga_loader.h"
#include "tests/support/gl_fixture.h"

namespace moxa::gr {
namespace {

GLenum FormatOf(int components) {
  return components == 1 ? GL_ALPHA : components == 3 ? GL_RGB : GL_RGBA;
}

std::vector<uint8_t> ScaledByGlu(int components, int w, int h, const std::vector<uint8_t>& in, int ow, int oh) {
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * components);
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GL.gluScaleImage(FormatOf(components), w, h, GL_UNSIGNED_BYTE, in.data(), ow, oh, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Smooth gradients with sharp edges and noise: every kind of neighbourhood.
std::vector<uint8_t> Picture(int components, int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * components);
  uint32_t state = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) {
        state = state * 1664525u + 1013904223u;
        const int edge = ((x / 7 + y / 5) % 2) * 90;
        const int value = (x * 255 / w + y * 3 + c * 40 + edge + static_cast<int>(state >> 28)) % 256;
        p[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(value);
      }
  return p;
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

class ImageScaleGLTest : public testing::GLTest {};

TEST_F(ImageScaleGLTest, MatchesGluScaleImageWithinOneStep) {
  struct Case {
    int components, w, h, ow, oh;
  };
  const Case cases[] = {
      {3, 640, 480, 1024, 512}, {3, 640, 480, 256, 256}, {1, 256, 256, 256, 256}, {4, 300, 200, 512, 256},
      {4, 100, 100, 100, 128},  {1, 5, 3, 6, 10},        {3, 1, 1, 1, 1},         {3, 300, 1, 512, 1},
      {3, 7, 9, 3, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " +
                 std::to_string(c.ow) + "x" + std::to_string(c.oh));
    const std::vector<uint8_t> in = Picture(c.components, c.w, c.h);
    std::vector<uint8_t> ours(static_cast<size_t>(c.ow) * c.oh * c.components);
    ScaleImage(c.components, c.w, c.h, in.data(), c.ow, c.oh, ours.data());
    EXPECT_LE(LargestDifference(ours, ScaledByGlu(c.components, c.w, c.h, in, c.ow, c.oh)), 1);
  }
}

// The show's pictures at their texture sizes (the knot's chrome at 256 x 256).
TEST_F(ImageScaleGLTest, TheShowsPicturesLookAsBefore) {
  const std::filesystem::path data = MOXA_DATA_DIR;
  int checked = 0;
  for (const char* name : {"BLOM_BG.tga", "BLOM_FG.tga", "kretslopp_bak24.tga", "bg1.tga", "moln_fade.tga",
                           "CHROMIC.tga"}) {
    std::ifstream file(data / name, std::ios::binary);
    if (!file) continue;
    SCOPED_TRACE(name);
    const auto tga = ReadTga(file);
    ASSERT_TRUE(tga);
    const TImageBuffer picture = TgaToImage(*tga);
    const int components = picture.Bits / 8;
    const int ow = TextureSide(picture.Width), oh = TextureSide(picture.Height);
    std::vector<uint8_t> ours(static_cast<size_t>(ow) * oh * components);
    ScaleImage(components, picture.Width, picture.Height, picture.Pixels.data(), ow, oh, ours.data());
    EXPECT_LE(LargestDifference(ours, ScaledByGlu(components, picture.Width, picture.Height, picture.Pixels, ow, oh)),
              1);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no pictures in " << data;
}

}  // namespace
}  // namespace moxa::gr
