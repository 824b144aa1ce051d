// Textures and meshes against real Mesa (under Xvfb): scaling keeps
// rows straight and bytes in R, G, B order, Prepare's filters and wrap, uploads
// only before Prepare, the texture node's unit and generation state, and
// textured and array-drawn geometry read back from the framebuffer.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "gr/opengl.h"
#include "gr/primitive.h"
#include "gr/texmap.h"
#include "gr/texture.h"
#include "tests/support/gl_fixture.h"

namespace moxa::gr {
namespace {

using Rgb = std::array<uint8_t, 3>;

// An uncompressed 24-bit TGA; rows[0] is the bottom row unless topDown.
std::string Tga24(const std::vector<std::vector<Rgb>>& rows, bool topDown = false) {
  // The width comes from the first row alone, so rows must not be empty and the other rows must be
  // as long as it; a shorter or longer one would shift the pixels after it.
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  // The header is 18 bytes, and the fields not set below stay zero: no image ID, no colour map and
  // an origin of 0, 0.
  std::string out(18, '\0');
  out[2] = 2;
  // Sizes are stored low byte first: a width of 640 is 0x280, so byte 12 gets 0x80 and byte 13
  // gets 0x02.
  out[12] = static_cast<char>(width & 0xFF);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF);
  out[15] = static_cast<char>(height >> 8);
  out[16] = 24;
  out[17] = topDown ? 0x20 : 0;
  for (int r = 0; r < height; ++r) {
    // The top-down form writes the last row first and sets the origin bit in byte 17, so both
    // forms describe the same picture. With two rows, topDown stores rows[1] and then rows[0].
    const auto& row = rows[static_cast<size_t>(topDown ? height - 1 - r : r)];
    for (const Rgb& p : row) {
      // TGA keeps a pixel as blue, green, red, while Rgb holds red first, hence the reversed
      // order.
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
    }
  }
  return out;
}

// Fixture with short readers for GL state. They ask the live context, so the answers depend on the
// active texture unit and on the texture bound there when they are called.
class TextureGLTest : public testing::GLTest {
 protected:
  static GLint Integer(GLenum name) {
    GLint value = 0;
    GL.glGetIntegerv(name, &value);
    return value;
  }
  static GLint TexParameter(GLenum name) {
    GLint value = 0;
    GL.glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  }
  static bool Enabled(GLenum cap) { return GL.glIsEnabled(cap) == GL_TRUE; }
  static Rgb ColourAt(int x, int y) {
    const auto p = PixelAt(x, y);
    return {p[0], p[1], p[2]};
  }
};

// Loads a picture whose lower half is red and upper half blue, then looks at the scaled pixels in
// memory. A wrong row stride shows as colours changing along a row, and swapped bytes show as the
// wrong colour.
TEST_F(TextureGLTest, ScalingKeepsRowsStraightAndBytesInRgbOrder) {
  const Rgb red = {200, 10, 20};
  const Rgb blue = {5, 40, 250};
  // A forcedWidth of 0 leaves the size to the loader, which goes up to a power of two here: 640 to
  // 1024, 5 to 8, 301 to 512. The forced 6 is kept although it is no power of two.
  struct Case {
    int width, forcedWidth, textureWidth;
  };
  // 640 pixels: the picture of the show; 5 and 301: rows of 15 and 903 bytes; 6: an 18-byte texture row.
  for (const Case& c : {Case{640, 0, 1024}, Case{5, 0, 8}, Case{301, 0, 512}, Case{5, 6, 6}}) {
    SCOPED_TRACE(std::to_string(c.width) + " -> " + std::to_string(c.textureWidth));
    // The height is 480 in each case and is scaled to 512, so the border at picture row 240 lands
    // at texture row 240 * 512 / 480 = 256.
    std::vector<std::vector<Rgb>> rows(480, std::vector<Rgb>(static_cast<size_t>(c.width), red));
    for (size_t r = 240; r < rows.size(); ++r) rows[r].assign(static_cast<size_t>(c.width), blue);
    std::istringstream stream(Tga24(rows));
    // Loading must work whatever alignment the caller has set, and must leave both values as they
    // were. Under an alignment of 4 GL takes a 15-byte row to be 16 bytes long, which skews
    // tightly packed data. The two values differ so that a mix-up between pack and unpack shows.
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 2);
    TgrTexMap2d map;
    ASSERT_TRUE(map.LoadFromStream(stream, c.forcedWidth, 0));
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 2);
    EXPECT_EQ(map.Format, static_cast<uint32_t>(GL_RGB));
    ASSERT_EQ(map.Image->Width, c.textureWidth);
    ASSERT_EQ(map.Image->Height, 512);
    const std::vector<uint8_t>& pixels = map.Image->Pixels;
    // Rows are packed without padding: a width of 6 gives 18 bytes a row and 6 * 512 * 3 = 9216
    // bytes in all. The pointer arithmetic below relies on this.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(c.textureWidth) * 512 * 3);
    // Every row is one colour across (a skewed scale mixes colours along a row);
    // away from the edges and the border between the halves it is the picture's.
    int wrong = 0;
    for (int row = 0; row < 512; ++row) {
      const uint8_t* first = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(c.textureWidth) * 3;
      // Filtering may mix red and blue near row 256, and the outermost rows are left out as well.
      // Such a row is compared with its own first pixel, so it must still be one colour, whichever
      // that is.
      const bool blended = row < 2 || (row >= 250 && row < 262) || row >= 510;
      const Rgb want = blended ? Rgb{first[0], first[1], first[2]} : row < 256 ? red : blue;
      for (int x = 0; x < c.textureWidth; ++x) {
        const uint8_t* p = first + static_cast<size_t>(x) * 3;
        // Mismatches are counted and checked once, since a skewed picture would otherwise report a
        // failure for very many pixels.
        if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2]) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Filters and wrap are chosen on the map before Prepare and read back from GL afterwards. The
// reads work because Prepare leaves its texture bound, which the binding check confirms first.
TEST_F(TextureGLTest, PrepareSetsFiltersAndWrapAndBuildsMipmaps) {
  struct Case {
    bool linear, tiled;
    GLint minFilter, magFilter, wrap;
  };
  for (const Case& c : {Case{true, false, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP},
                        Case{false, true, GL_NEAREST, GL_NEAREST, GL_REPEAT}}) {
    SCOPED_TRACE(std::string(c.linear ? "linear" : "nearest") + (c.tiled ? ", tiled" : ", clamped"));
    TgrTexMap2d map;
    // A 4 by 4 picture gives the mipmap widths 4, 2 and 1, which the level check at the end of the
    // loop counts on.
    std::istringstream stream(Tga24(std::vector<std::vector<Rgb>>(4, std::vector<Rgb>(4, Rgb{1, 2, 3}))));
    ASSERT_TRUE(map.LoadFromStream(stream, 0, 0));
    map.SetLinear(c.linear);
    map.SetTiled(c.tiled);
    EXPECT_TRUE(map.Prepare());
    ASSERT_NE(map.TexName, 0u);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(map.TexName));
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), c.minFilter);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), c.magFilter);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), c.wrap);
    GLint smallest = 0;
    // Level 2 has a width of 1 only if the whole chain was built, as a level that was never
    // defined reports 0. This is expected in the nearest case too, although its filter reads no
    // mipmaps.
    GL.glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &smallest);
    EXPECT_EQ(smallest, 1);
  }
  EXPECT_TRUE(Messages().empty());
}

// Counts the uploads that go through the binding, passing each on to Mesa.
struct UploadCounter {
  // Swaps two entries of the GL table for counting wrappers. Lambdas without captures are needed
  // to fit plain function pointers, so the saved entries and the counts are static. Only one
  // counter may exist at a time: a second would save the wrapper as the entry to pass on to, and
  // the wrapper would then call itself without end.
  UploadCounter() {
    texImage = GL.glTexImage2D;
    mipmaps = GL.gluBuild2DMipmaps;
    texImages = mipmapBuilds = 0;
    GL.glTexImage2D = [](GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty,
                         const void* d) {
      ++texImages;
      texImage(t, l, i, w, h, b, f, ty, d);
    };
    // The level uploads GLU makes inside this call do not go through the table, so a whole mipmap
    // chain counts as one build and adds nothing to texImages.
    GL.gluBuild2DMipmaps = [](GLenum t, GLint i, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* d) {
      ++mipmapBuilds;
      return mipmaps(t, i, w, h, f, ty, d);
    };
  }
  // Puts the saved entries back, so that GL calls made after the counter's lifetime are no longer
  // counted.
  ~UploadCounter() {
    GL.glTexImage2D = texImage;
    GL.gluBuild2DMipmaps = mipmaps;
  }
  static inline decltype(TGLTable::glTexImage2D) texImage = nullptr;
  static inline decltype(TGLTable::gluBuild2DMipmaps) mipmaps = nullptr;
  static inline int texImages = 0;
  static inline int mipmapBuilds = 0;
};

// A prepared map uploads once, in Prepare, and its Action only uses the result. A map that was
// never prepared uploads again in each Action.
TEST_F(TextureGLTest, OnlyAnUnpreparedMapUploadsInAction) {
  const std::string picture = Tga24(std::vector<std::vector<Rgb>>(2, std::vector<Rgb>(2, Rgb{9, 9, 9})));
  UploadCounter counter;
  TgrTexMap2d prepared;
  std::istringstream first(picture);
  ASSERT_TRUE(prepared.LoadFromStream(first, 0, 0));
  prepared.Prepare();
  EXPECT_EQ(UploadCounter::mipmapBuilds, 1);
  EXPECT_TRUE(prepared.Action());
  EXPECT_TRUE(prepared.Action());
  // The sum is still the single build from Prepare, so neither Action uploaded by either route.
  EXPECT_EQ(UploadCounter::texImages + UploadCounter::mipmapBuilds, 1);

  TgrTexMap2d unprepared;
  std::istringstream second(picture);
  ASSERT_TRUE(unprepared.LoadFromStream(second, 0, 0));
  EXPECT_TRUE(unprepared.Action());
  EXPECT_TRUE(unprepared.Action());
  // Two Actions give two plain uploads, and the build count still stands at the 1 from the first
  // map: this route makes no mipmaps.
  EXPECT_EQ(UploadCounter::texImages, 2);
  EXPECT_EQ(UploadCounter::mipmapBuilds, 1);
  EXPECT_TRUE(Messages().empty());
}

// Follows a node on unit 1 through Action and Restore while unit 0 is watched for side effects.
// With auto restore off, the state Action sets can be read before Restore is called.
TEST_F(TextureGLTest, TheNodeSetsItsStateOnItsOwnUnit) {
  TgrTexture node;
  node.SetTextureUnit(1);
  node.SetAutoRestore(false);
  std::istringstream stream(Tga24(std::vector<std::vector<Rgb>>(2, std::vector<Rgb>(2, Rgb{1, 1, 1}))));
  ASSERT_TRUE(node.TexMap()->LoadFromStream(stream, 0, 0));
  node.TexMap()->Prepare();
  node.TexEnv()->asSimple()->SetEnvMode(teModulate);
  // Only coordinates 0 and 1, S and T, generate; the checks below expect R and Q to be off.
  for (int coord : {0, 1}) {
    node.AutoCoord()->SetGenEnabled(coord, true);
    node.AutoCoord()->SetGenMode(coord, tgSphereMap);
  }
  // R generation is switched on for both units: on unit 1 to see Action turn it off, on unit 0 to
  // see it left alone. Unit 0 is made active again at the end, so Action has to select unit 1
  // itself.
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  GL.glEnable(GL_TEXTURE_GEN_R);  // left on by someone else on unit 1: switched off
  GL.glActiveTextureARB(GL_TEXTURE1_ARB);
  GL.glEnable(GL_TEXTURE_GEN_R);
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);

  EXPECT_TRUE(node.Action());
  // Action leaves unit 1 active, and the enable, binding and generation queries that follow read
  // that unit.
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);
  EXPECT_TRUE(Enabled(GL_TEXTURE_2D));
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(node.TexMap()->TexName));
  EXPECT_TRUE(Enabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(Enabled(GL_TEXTURE_GEN_T));
  EXPECT_FALSE(Enabled(GL_TEXTURE_GEN_R));
  EXPECT_FALSE(Enabled(GL_TEXTURE_GEN_Q));
  GLint mode = 0;
  GL.glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  GL.glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  GL.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);

  // Moving to unit 0 serves two ends: it shows that unit 0 was not changed, and it gives Restore a
  // wrong active unit to start from.
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  EXPECT_TRUE(Enabled(GL_TEXTURE_GEN_R));  // unit 0 untouched

  // The owner drew on another unit meanwhile: Restore goes back to unit 1 first.
  EXPECT_TRUE(node.Restore());
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);
  EXPECT_FALSE(Enabled(GL_TEXTURE_2D));
  EXPECT_TRUE(Enabled(GL_TEXTURE_GEN_S));  // generation stays as Action left it
  EXPECT_TRUE(Messages().empty());
}

// Two triangles covering the whole window (identity matrices), with texture coordinates.
std::unique_ptr<TgrPrimitive> ScreenQuad() {
  // Each row of corners is x, y, u, v. With identity matrices -1 to 1 spans the viewport, and the
  // vertices form the triangles 0, 1, 2 and 3, 4, 5, which share the diagonal from bottom left to
  // top right.
  auto quad = Create<TgrPrimitive>();
  quad->UseTexCoords0();
  quad->SetVertexCount(6);
  const float corners[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
  for (int32_t v = 0; v < 6; ++v) {
    quad->SetVertex(v, corners[v][0], corners[v][1], 0);
    quad->SetTexCoord(0, v, corners[v][2], corners[v][3]);
  }
  return quad;
}

// Draws a 2 by 2 picture over the window and reads one point in each quarter. Both storage orders
// must look the same, so the loader has to honour the origin bit.
TEST_F(TextureGLTest, ATexturedQuadShowsThePictureUpright) {
  const Rgb bottomLeft = {255, 0, 0}, bottomRight = {0, 255, 0}, topLeft = {0, 0, 255}, topRight = {255, 255, 0};
  for (const bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "stored top-down" : "stored bottom-up");
    TgrTexture node;
    node.SetAutoRestore(false);
    std::istringstream stream(Tga24({{bottomLeft, bottomRight}, {topLeft, topRight}}, topDown));
    ASSERT_TRUE(node.TexMap()->LoadFromStream(stream, 0, 0));
    node.TexMap()->Prepare();
    // Replace mode shows the texels unchanged, whatever the current colour is.
    node.TexEnv()->SetEnvMode(teReplace);
    node.AutoCoord();
    auto quad = ScreenQuad();

    // Clearing in each round keeps the second one from passing on pixels the first one drew.
    GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    node.Action();
    EXPECT_TRUE(quad->Action());
    node.Restore();
    // Each point is the centre of a quarter, at u and v of about 0.25 or 0.75. Those are texel
    // centres in a picture two texels wide, so filtering mixes in next to nothing of the
    // neighbours.
    EXPECT_EQ(ColourAt(160, 120), bottomLeft);
    EXPECT_EQ(ColourAt(480, 120), bottomRight);
    EXPECT_EQ(ColourAt(160, 360), topLeft);
    EXPECT_EQ(ColourAt(480, 360), topRight);
  }
  EXPECT_TRUE(Messages().empty());
}

// Client array state outlives the draw that set it. If the colour array stayed enabled, the plain
// mesh would take its colours from the memory of the freed one.
TEST_F(TextureGLTest, ALaterArrayDrawReadsNoArrayOfAnEarlierMesh) {
  // A red mesh with a colour per vertex, drawn with arrays and then freed.
  auto coloured = Create<TgrPrimitive>();
  coloured->SetFormat(pfTriangles | pfPosition3 | pfColor3);
  coloured->SetVertexCount(3);
  const float left[3][3] = {{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}};
  for (int32_t v = 0; v < 3; ++v) {
    coloured->SetVertex(v, left[v][0], left[v][1], left[v][2]);
    // ColorOffset counts floats from the start of the vertex. Only red is written; the pure red
    // expected below also needs green and blue to be zero in the new vertices.
    float* colour = coloured->VertexAt(v) + coloured->ColorOffset;
    colour[0] = 1;
  }
  coloured->SetIndexCount(3);
  coloured->Indices = {0, 1, 2};
  coloured->ChoosePaint();
  GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  coloured->Action();
  // Freed before the next draw, so that a colour pointer left behind would point at released
  // memory.
  coloured.reset();

  // A plain mesh on the right half, drawn in the current colour.
  auto plain = Create<TgrPrimitive>();
  plain->SetVertexCount(3);
  plain->SetVertex(0, 0, -1, 0);
  plain->SetVertex(1, 1, -1, 0);
  plain->SetVertex(2, 1, 1, 0);
  plain->SetIndexCount(3);
  plain->Indices = {0, 1, 2};
  plain->SetFaceCount(1);
  plain->Faces = {{0, 3, 0}};
  plain->ChoosePaint();
  // Set after the first mesh because drawing with a colour array leaves the current colour
  // undefined.
  GL.glColor3f(0, 1, 0);
  EXPECT_TRUE(plain->Action());

  // In coordinates from -1 to 1 these points are about (-0.875, -0.5) and (0.875, -0.5), one well
  // inside each triangle.
  EXPECT_EQ(ColourAt(40, 120), (Rgb{255, 0, 0}));
  EXPECT_EQ(ColourAt(600, 120), (Rgb{0, 255, 0}));
  EXPECT_FALSE(Enabled(GL_COLOR_ARRAY));
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace moxa::gr
