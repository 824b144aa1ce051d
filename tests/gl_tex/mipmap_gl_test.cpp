// Mipmaps made ahead on the CPU (MipmapLevels, as the picture prefetch makes
// them) against gluBuild2DMipmaps on real Mesa: a map that uploads the levels
// made ahead leaves every level of the texture byte for byte as GLU builds
// it, for every depth the TGA loader makes and for square, wide, tall and
// one-pixel-thin pictures; and it does so without calling GLU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gr/image_scale.h"
#include "gr/opengl.h"
#include "gr/texmap.h"
#include "gr/tree.h"
#include "tests/support/gl_fixture.h"

namespace moxa::gr {
namespace {

TImageBuffer Noise(int bits, int width, int height) {
  TImageBuffer image;
  image.Width = width;
  image.Height = height;
  image.Bits = static_cast<uint8_t>(bits);
  image.Pixels.resize(static_cast<size_t>(width) * height * (bits / 8));
  uint32_t state = static_cast<uint32_t>(bits * 131 + width * 7 + height);
  for (uint8_t& byte : image.Pixels) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

// Every level of the bound texture, level 0 first.
std::vector<std::vector<uint8_t>> Levels(GLenum format, int components, int width, int height) {
  std::vector<std::vector<uint8_t>> levels;
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 0;; ++level) {
    levels.emplace_back(static_cast<size_t>(width) * height * components);
    GL.glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, levels.back().data());
    if (width == 1 && height == 1) return levels;
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
  }
}

int gluCalls = 0;
decltype(GL.gluBuild2DMipmaps) realBuild = nullptr;
GLint CountingBuild(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    const void* data) {
  ++gluCalls;
  return realBuild(target, internalFormat, width, height, format, type, data);
}

class MipmapGLTest : public testing::GLTest {};

TEST_F(MipmapGLTest, LevelsMadeAheadUploadAsGluBuildsThem) {
  struct Case {
    int bits, width, height;
  };
  const std::vector<Case> cases = {{8, 64, 64}, {24, 16, 8}, {32, 8, 32}, {24, 1, 16}, {8, 32, 1}, {32, 1024, 512}};
  realBuild = GL.gluBuild2DMipmaps;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const TImageBuffer picture = Noise(c.bits, c.width, c.height);
    const GLenum format = static_cast<GLenum>(PictureFormat(c.bits));
    const int components = c.bits / 8;
    auto byGlu = Create<TgrTexMap2d>();
    byGlu->Format = format;
    byGlu->Image = std::make_unique<TImageBuffer>(picture);
    auto ahead = Create<TgrTexMap2d>();
    ahead->Format = format;
    ahead->Image = std::make_unique<TImageBuffer>(picture);
    ahead->Mipmaps = MipmapLevels(picture);
    ASSERT_FALSE(ahead->Mipmaps.empty());

    gluCalls = 0;
    GL.gluBuild2DMipmaps = &CountingBuild;
    byGlu->Prepare();
    const std::vector<std::vector<uint8_t>> expected = Levels(format, components, c.width, c.height);
    EXPECT_EQ(gluCalls, 1);
    ahead->Prepare();
    const std::vector<std::vector<uint8_t>> got = Levels(format, components, c.width, c.height);
    EXPECT_EQ(gluCalls, 1) << "the levels made ahead went through GLU";
    GL.gluBuild2DMipmaps = realBuild;
    EXPECT_TRUE(ahead->Mipmaps.empty());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t level = 0; level < got.size(); ++level) EXPECT_TRUE(got[level] == expected[level]) << "level " << level;
    EXPECT_EQ(DrainGLErrors(), 0u);
  }
}

// Levels that are not the picture's (another size) are not trusted: GLU builds them.
TEST_F(MipmapGLTest, LevelsOfAnotherPictureLeaveTheBuildToGlu) {
  realBuild = GL.gluBuild2DMipmaps;
  auto map = Create<TgrTexMap2d>();
  map->Format = GL_RGB;
  map->Image = std::make_unique<TImageBuffer>(Noise(24, 16, 16));
  map->Mipmaps = MipmapLevels(Noise(24, 32, 16));
  gluCalls = 0;
  GL.gluBuild2DMipmaps = &CountingBuild;
  map->Prepare();
  GL.gluBuild2DMipmaps = realBuild;
  EXPECT_EQ(gluCalls, 1);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// The levels made without GLU for any picture (GluMipmaps, what the browser
// build uploads) against gluBuild2DMipmaps: the same sides; level 0 within
// one step of gluScaleImage's picture at those sides; each lower level made
// as GLU makes it from the level above (halving GLU's own level gives GLU's
// next level byte for byte).
TEST_F(MipmapGLTest, GluMipmapsHaveGlusSidesAndHalving) {
  struct Case {
    int bits, width, height;
  };
  const Case cases[] = {{24, 3, 2}, {32, 768, 4}, {8, 5, 6}, {24, 12, 40}, {32, 7, 1}, {24, 16, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const TImageBuffer picture = Noise(c.bits, c.width, c.height);
    const GLenum format = static_cast<GLenum>(PictureFormat(c.bits));
    const int components = c.bits / 8;
    GLuint name = 0;
    GL.glGenTextures(1, &name);
    GL.glBindTexture(GL_TEXTURE_2D, name);
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ASSERT_EQ(GL.gluBuild2DMipmaps(GL_TEXTURE_2D, components, c.width, c.height, format, GL_UNSIGNED_BYTE,
                                   picture.Pixels.data()),
              0);
    GLint width = 0, height = 0;
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    const std::vector<std::vector<uint8_t>> glu = Levels(format, components, width, height);
    GL.glDeleteTextures(1, &name);

    const std::vector<TImageBuffer> ours = GluMipmaps(components, c.width, c.height, picture.Pixels.data());
    ASSERT_EQ(ours.size(), glu.size());
    ASSERT_EQ(ours[0].Width, width);
    ASSERT_EQ(ours[0].Height, height);
    // GLU's own scaling of level 0 is not gluScaleImage's (it leaves a 7 x 1
    // picture's level black); the levels follow gluScaleImage, as the
    // desktop's texture pictures do.
    std::vector<uint8_t> scaled(ours[0].Pixels.size());
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.gluScaleImage(format, c.width, c.height, GL_UNSIGNED_BYTE, picture.Pixels.data(), width, height,
                     GL_UNSIGNED_BYTE, scaled.data());
    int largest = 0;
    for (size_t i = 0; i < scaled.size(); ++i) largest = std::max(largest, std::abs(ours[0].Pixels[i] - scaled[i]));
    EXPECT_LE(largest, 1);
    TImageBuffer above{width, height, static_cast<uint8_t>(c.bits), glu[0]};
    for (size_t level = 1; level < glu.size(); ++level) {
      TImageBuffer halved{std::max(above.Width / 2, 1), std::max(above.Height / 2, 1), above.Bits,
                          std::vector<uint8_t>(glu[level].size())};
      HalveImage(components, above.Width, above.Height, above.Pixels.data(), halved.Pixels.data());
      EXPECT_TRUE(halved.Pixels == glu[level]) << "level " << level;
      EXPECT_EQ(ours[level].Width, halved.Width);
      EXPECT_EQ(ours[level].Height, halved.Height);
      above = std::move(halved);
    }
    EXPECT_EQ(DrainGLErrors(), 0u);
  }
}

TEST(MipmapLevelsTest, OnlyPowerOfTwoPicturesOfAKnownDepthGetLevels) {
  EXPECT_EQ(MipmapLevels(Noise(24, 8, 2)).size(), 3u);  // 4x1, 2x1, 1x1
  EXPECT_TRUE(MipmapLevels(Noise(24, 12, 8)).empty());
  EXPECT_TRUE(MipmapLevels(Noise(16, 8, 8)).empty());
  TImageBuffer shortOfBytes = Noise(32, 8, 8);
  shortOfBytes.Pixels.resize(10);
  EXPECT_TRUE(MipmapLevels(shortOfBytes).empty());
}

}  // namespace
}  // namespace moxa::gr
