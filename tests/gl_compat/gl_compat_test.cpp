// The compatibility layer under the binding (gr/gl_compat.h), over a
// recording table that stands in for the browser's emulation: what the layer
// hands down, and what it answers itself. No OpenGL is involved.
#include "gr/gl_compat.h"
#include "gr/texmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::gr {
namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
void Record(const std::string& call) { Calls().push_back(call); }
std::string N(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// What the lower glTexCoordPointer pointed at and the lower glDrawElements
// found there.
struct Drawn {
  const float* TexCoords = nullptr;
  GLsizei TexStride = 0;
  std::vector<float> S, T;
  std::vector<GLushort> Indices;
  std::vector<std::vector<uint8_t>> Levels;  // glTexImage2D pixels, per call
  std::vector<std::string> LevelShapes;
};
Drawn& Seen() {
  static Drawn drawn;
  return drawn;
}

// The emulation as the layer sees it: the calls it offers, recorded.
TGLTable Emulation() {
  TGLTable t;
  t.glEnable = [](GLenum cap) { Record("enable " + std::to_string(cap)); };
  t.glDisable = [](GLenum cap) { Record("disable " + std::to_string(cap)); };
  t.glIsEnabled = [](GLenum) -> GLboolean { return GL_FALSE; };
  t.glBlendFunc = [](GLenum s, GLenum d) { Record("blend " + std::to_string(s) + " " + std::to_string(d)); };
  t.glColor4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    Record("color " + N(r) + " " + N(g) + " " + N(b) + " " + N(a));
  };
  t.glMaterialfv = [](GLenum face, GLenum pname, const GLfloat* v) {
    Record("material " + std::to_string(face) + " " + std::to_string(pname) + " " + N(v[0]) + " " + N(v[1]) +
           " " + N(v[2]) + " " + N(v[3]));
  };
  t.glBindTexture = [](GLenum, GLuint name) { Record("bind " + std::to_string(name)); };
  t.glTexEnvi = [](GLenum, GLenum, GLint mode) { Record("texenv " + std::to_string(mode)); };
  t.glTexParameteri = [](GLenum, GLenum pname, GLint value) {
    Record("texparameter " + std::to_string(pname) + " " + std::to_string(value));
  };
  t.glPixelStorei = [](GLenum, GLint) {};
  t.glGetFloatv = [](GLenum, GLfloat* m) {  // the modelview: a translation by -5 along z
    const GLfloat translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (int i = 0; i < 16; ++i) m[i] = translate[i];
  };
  t.glEnableClientState = [](GLenum a) { Record("client on " + std::to_string(a)); };
  t.glDisableClientState = [](GLenum a) { Record("client off " + std::to_string(a)); };
  t.glVertexPointer = [](GLint size, GLenum, GLsizei stride, const void*) {
    Record("vertex pointer " + std::to_string(size) + " " + std::to_string(stride));
  };
  t.glNormalPointer = [](GLenum, GLsizei stride, const void*) { Record("normal pointer " + std::to_string(stride)); };
  t.glTexCoordPointer = [](GLint, GLenum, GLsizei stride, const void* p) {
    Seen().TexCoords = static_cast<const float*>(p);
    Seen().TexStride = stride;
  };
  t.glDrawElements = [](GLenum, GLsizei count, GLenum type, const void* indices) {
    Record("draw " + std::to_string(count) + " " + std::to_string(type));
    const auto* shorts = static_cast<const GLushort*>(indices);
    Seen().Indices.assign(shorts, shorts + count);
    for (GLsizei i = 0; i < count && Seen().TexCoords != nullptr; ++i) {
      const float* st = Seen().TexCoords + shorts[i] * (Seen().TexStride / sizeof(float));
      Seen().S.push_back(st[0]);
      Seen().T.push_back(st[1]);
    }
  };
  t.glTexImage2D = [](GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format, GLenum,
                      const void* pixels) {
    const size_t bytes = static_cast<size_t>(w) * h * (format == GL_LUMINANCE_ALPHA ? 2 : format == GL_RGB ? 3 : 4);
    const auto* p = static_cast<const uint8_t*>(pixels);
    Seen().Levels.emplace_back(p, p + bytes);
    Seen().LevelShapes.push_back(std::to_string(level) + ": " + std::to_string(w) + "x" + std::to_string(h) + " " +
                                 std::to_string(internal) + "/" + std::to_string(format));
  };
  return t;
}

class GLCompatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    Seen() = Drawn{};
    table_ = Emulation();
    InstallGLCompat(table_);
  }
  void TearDown() override { UninstallGLCompat(table_); }
  TGLTable table_;
};

TEST_F(GLCompatTest, AttributeGroupsComeBackAndOnlyThem) {
  table_.glEnable(GL_BLEND);
  table_.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  table_.glEnable(GL_TEXTURE_2D);
  table_.glPushAttrib(GL_COLOR_BUFFER_BIT);
  table_.glDisable(GL_BLEND);
  table_.glBlendFunc(GL_ONE, GL_ZERO);
  table_.glDisable(GL_TEXTURE_2D);  // not in the colour-buffer group: stays off
  Calls().clear();
  table_.glPopAttrib();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enable " + std::to_string(GL_BLEND),
                                               "blend 770 771"}));
  EXPECT_TRUE(table_.glIsEnabled(GL_BLEND));
  EXPECT_FALSE(table_.glIsEnabled(GL_TEXTURE_2D));

  table_.glBindTexture(GL_TEXTURE_2D, 7);
  table_.glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
  table_.glEnable(GL_TEXTURE_2D);
  table_.glEnable(GL_DEPTH_TEST);
  table_.glBindTexture(GL_TEXTURE_2D, 9);
  table_.glPopAttrib();
  EXPECT_FALSE(table_.glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(table_.glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(Calls().back(), "texenv " + std::to_string(GL_MODULATE));
  EXPECT_EQ(Calls()[Calls().size() - 2], "bind 7");
  EXPECT_TRUE(table_.glIsEnabled(GL_DITHER));  // on by default, as in OpenGL
}

TEST_F(GLCompatTest, ColourMaterialSetsTheNamedMaterialColours) {
  const std::string front_and_back = std::to_string(GL_FRONT_AND_BACK);
  table_.glColor3f(0.5f, 0.25f, 1.0f);  // colour material off: the colour only
  EXPECT_EQ(Calls(), (std::vector<std::string>{"color 0.5 0.25 1 1"}));
  table_.glEnable(GL_COLOR_MATERIAL);
  Calls().clear();
  table_.glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "color 1 0 0 0.5", "material " + front_and_back + " " + std::to_string(GL_AMBIENT) + " 1 0 0 0.5",
                         "material " + front_and_back + " " + std::to_string(GL_DIFFUSE) + " 1 0 0 0.5"}));
  table_.glColorMaterial(GL_FRONT, GL_DIFFUSE);
  Calls().clear();
  const GLfloat green[3] = {0.0f, 1.0f, 0.0f};
  table_.glColor3fv(green);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"color 0 1 0 1", "material " + std::to_string(GL_FRONT) + " " +
                                                                    std::to_string(GL_DIFFUSE) + " 0 1 0 1"}));
}

TEST(SphereMapCoordsTest, FollowTheReflectedEyeRay) {
  struct Case {
    float Position[3], Normal[3], S, T;
  } cases[] = {
      {{0, 0, -1}, {0, 0, 1}, 0.5f, 0.5f},         // facing the eye: the map's centre
      {{0, 0, -1}, {0.6f, 0, 0.8f}, 0.8f, 0.5f},   // tilted right
      {{0, 0, -3}, {0, -1.2f, 1.6f}, 0.5f, 0.2f},  // tilted down, neither vector unit length
  };
  for (const Case& c : cases) {
    float s = 0, t = 0;
    SphereMapCoords(c.Position, c.Normal, &s, &t);
    EXPECT_NEAR(s, c.S, 1e-5f);
    EXPECT_NEAR(t, c.T, 1e-5f);
  }
}

TEST_F(GLCompatTest, SphereMappedDrawGetsCoordinatesPerVertexAndSixteenBitIndices) {
  // Two vertices, interleaved position and normal (6 floats), 32-bit indices.
  const float vertices[] = {0, 0, 4, 0, 0, 1,  // at eye (0, 0, -1), facing it
                            0, 0, 4, 0.6f, 0, 0.8f};
  const GLuint indices[] = {1, 0, 1};
  table_.glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  table_.glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  table_.glEnable(GL_TEXTURE_GEN_S);
  table_.glEnable(GL_TEXTURE_GEN_T);
  table_.glEnableClientState(GL_VERTEX_ARRAY);
  table_.glVertexPointer(3, GL_FLOAT, 24, vertices);
  table_.glEnableClientState(GL_NORMAL_ARRAY);
  table_.glNormalPointer(GL_FLOAT, 24, vertices + 3);
  Calls().clear();
  table_.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, indices);
  EXPECT_EQ(Seen().Indices, (std::vector<GLushort>{1, 0, 1}));
  ASSERT_EQ(Seen().S.size(), 3u);
  EXPECT_NEAR(Seen().S[0], 0.8f, 1e-5f);
  EXPECT_NEAR(Seen().S[1], 0.5f, 1e-5f);
  EXPECT_NEAR(Seen().T[0], 0.5f, 1e-5f);
  // The caller's arrays are pointed at again after the draw, the coordinate array is off.
  EXPECT_EQ(Calls().back(), "normal pointer 24");
  EXPECT_EQ(Calls()[Calls().size() - 2], "vertex pointer 3 24");
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "client off " + std::to_string(GL_TEXTURE_COORD_ARRAY)),
            Calls().end());

  // Without texture generation the draw goes down as it is, with 16-bit indices.
  table_.glDisable(GL_TEXTURE_GEN_S);
  Seen() = Drawn{};
  Calls().clear();
  table_.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, indices);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"draw 3 " + std::to_string(GL_UNSIGNED_SHORT)}));
}

TEST_F(GLCompatTest, PicturesReachTheEmulationInFormsWebGLTakes) {
  // A 3 x 2 alpha picture, rows padded to 4 bytes: luminance-alpha, full luminance.
  const uint8_t alpha[] = {10, 20, 30, 0, 40, 50, 60, 0};
  table_.glTexImage2D(GL_TEXTURE_2D, 0, 1, 3, 2, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
  ASSERT_EQ(Seen().LevelShapes.size(), 1u);
  EXPECT_EQ(Seen().LevelShapes[0], "0: 3x2 " + std::to_string(GL_LUMINANCE_ALPHA) + "/" +
                                       std::to_string(GL_LUMINANCE_ALPHA));
  EXPECT_EQ(std::vector<uint8_t>(Seen().Levels[0].begin(), Seen().Levels[0].begin() + 6),
            (std::vector<uint8_t>{255, 10, 255, 20, 255, 30}));
  EXPECT_EQ(Seen().Levels[0][8 + 1], 40);  // second row after its padding

  // Components given as a count become the format; GL_CLAMP becomes GL_CLAMP_TO_EDGE.
  const uint8_t rgb[3 * 3 * 2] = {};
  Seen() = Drawn{};
  table_.glTexImage2D(GL_TEXTURE_2D, 0, 3, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  EXPECT_EQ(Seen().LevelShapes[0], "0: 3x2 " + std::to_string(GL_RGB) + "/" + std::to_string(GL_RGB));
  table_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  EXPECT_EQ(Calls().back(), "texparameter " + std::to_string(GL_TEXTURE_WRAP_S) + " " +
                                std::to_string(GL_CLAMP_TO_EDGE));

}

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> noise(bytes);
  for (uint8_t& byte : noise) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return noise;
}

// gluBuild2DMipmaps makes the levels the desktop's GLU makes: the same sides
// (a side not a power of two goes to GLU's nearest one, which may be larger)
// and the same averages (each 2 x 2 block's mean rounded to nearest).
TEST_F(GLCompatTest, MipmapsHaveTheDesktopsSidesAndAverages) {
  struct Case {
    GLenum format;
    int components, width, height;
    std::vector<std::string> shapes;
  };
  const Case cases[] = {
      {GL_RGB, 3, 3, 2, {"0: 4x2", "1: 2x1", "2: 1x1"}},
      {GL_RGBA, 4, 768, 1, {"0: 1024x1", "1: 512x1", "2: 256x1", "3: 128x1", "4: 64x1", "5: 32x1", "6: 16x1",
                            "7: 8x1", "8: 4x1", "9: 2x1", "10: 1x1"}},
      {GL_LUMINANCE_ALPHA, 2, 5, 6, {"0: 4x8", "1: 2x4", "2: 1x2", "3: 1x1"}},
      {GL_RGB, 3, 8, 4, {"0: 8x4", "1: 4x2", "2: 2x1", "3: 1x1"}},
  };
  table_.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Seen() = Drawn{};
    const std::vector<uint8_t> picture = Noise(static_cast<size_t>(c.width) * c.height * c.components, c.width);
    EXPECT_EQ(table_.gluBuild2DMipmaps(GL_TEXTURE_2D, c.components, c.width, c.height, c.format, GL_UNSIGNED_BYTE,
                                       picture.data()),
              0);
    std::vector<std::string> shapes;
    for (const std::string& shape : Seen().LevelShapes)
      shapes.push_back(shape.substr(0, shape.find(' ', shape.find(' ') + 1)));  // "level: WxH"
    EXPECT_EQ(shapes, c.shapes);
  }

  // A power-of-two picture: level 0 is the picture, the rest are the levels
  // the desktop uploads (MipmapLevels, which match GLU's byte for byte).
  TImageBuffer picture{8, 4, 24, Noise(8 * 4 * 3, 8)};
  ASSERT_EQ(Seen().Levels.size(), 4u);
  EXPECT_EQ(Seen().Levels[0], picture.Pixels);
  const std::vector<TImageBuffer> desktop = MipmapLevels(picture);
  for (size_t level = 1; level < 4; ++level) EXPECT_EQ(Seen().Levels[level], desktop[level - 1].Pixels) << level;

  // Means rounded to nearest, halves up: 2.5 -> 3, 2.25 -> 2, 2.75 -> 3 (a
  // box filter over 16-bit copies gave 2, 2, 2 here).
  Seen() = Drawn{};
  const uint8_t block[2 * 2 * 3] = {1, 1, 2, 2, 1, 3, 3, 4, 3, 4, 3, 3};
  EXPECT_EQ(table_.gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, block), 0);
  ASSERT_EQ(Seen().Levels.size(), 2u);
  EXPECT_EQ(Seen().Levels[1], (std::vector<uint8_t>{3, 2, 3}));
}

}  // namespace
}  // namespace moxa::gr
