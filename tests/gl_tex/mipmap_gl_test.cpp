// Mipmaps made ahead on the CPU (MipmapLevels, as the picture prefetch makes
// them) against gluBuild2DMipmaps on real Mesa: a map that uploads the levels
// made ahead leaves every level of the texture byte for byte as GLU builds
// it, for every depth the TGA loader makes and for square, wide, tall and
// one-pixel-thin pictures; and it does so without calling GLU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
