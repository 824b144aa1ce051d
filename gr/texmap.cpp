/*
 * Turns TGA pictures into OpenGL textures and builds their mipmap chains on the CPU. A load leaves
 * pixels in Image, perhaps with ready-made levels in Mipmaps, and makes no GL calls itself;
 * Prepare later creates the texture object, and DrawTexture sets its parameters and uploads.
 * TexName links the steps: while it is 0 DrawTexture uploads, afterwards it only checks for
 * errors. The free functions at the end need no GL object, since they work purely on pixel
 * buffers.
 */
#include "gr/texmap.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>

#include "gr/image_scale.h"
#include "gr/opengl.h"
#include "gr/picture_prefetch.h"
#include "platform/utf8_path.h"

namespace moxa::gr {
namespace {

int BytesPerPixel(uint32_t format) {
  switch (format) {
    case GL_ALPHA: return 1;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
  }
}

// True when the map holds a picture that an upload in `format` reads entirely
// from inside its pixel buffer.
bool UploadFits(const TImageBuffer* image, uint32_t format) {
  // Format and depth must agree: a 4 x 2 GL_RGB picture needs Bits of 24 and at least 24 bytes.
  // The sizes are widened to size_t before multiplying so that large sides do not overflow int.
  if (image == nullptr || image->Width <= 0 || image->Height <= 0) return false;
  const int bpp = BytesPerPixel(format);
  if (bpp == 0 || bpp != image->Bits / 8) return false;
  return image->Pixels.size() >=
         static_cast<size_t>(image->Width) * static_cast<size_t>(image->Height) * static_cast<size_t>(bpp);
}

bool NoError(const char* label) { return CheckGLError(label) == 0; }

}  // namespace

bool HasTgaExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = fileName.find_last_of('.');
  // A full stop in a directory name does not count: in "maps.tga/wood" the slash is at 8 and the
  // stop at 4, before nameStart 9, so the result is false.
  if (dot == std::string::npos || dot < nameStart) return false;
  std::string extension = fileName.substr(dot);
  // toupper is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char first.
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".TGA";
}

TgrTexmap::~TgrTexmap() {
  // The entry point is tested too, because it is a pointer that may be null when a map is
  // destroyed.
  if (TexName != 0 && GL.glDeleteTextures != nullptr) GL.glDeleteTextures(1, &TexName);
}

bool TgrTexmap::LoadFromFile(const std::string& fileName, int width, int height) {
  if (!HasTgaExtension(fileName)) return false;
  // A picture made ahead skips reading and scaling. This path bypasses LoadFromStream, so it must
  // set Format, Image and Mipmaps and call ImageLoaded itself.
  if (std::optional<TPreparedPicture> prepared = TgrPicturePrefetch::Take(fileName, width, height)) {
    if (prepared->Format != 0) Format = prepared->Format;
    Image = std::make_unique<TImageBuffer>(std::move(prepared->Texture));
    Mipmaps = std::move(prepared->Mipmaps);
    ImageLoaded();
    return true;
  }
  // Path conversion, reading and scaling may throw; each standard exception becomes a plain false
  // here.
  try {
    std::ifstream file(platform::PathFromUtf8(fileName), std::ios::binary);
    if (!file) return false;
    return LoadFromStream(file, width, height, fileName);
  } catch (const std::exception&) {
    return false;
  }
}

bool TgrTexmap::LoadFromStream(std::istream& stream, int width, int height, const std::string& sourceName) {
  bool result = false;
  if (auto file = ReadTga(stream, sourceName)) {
    // One picture's worth at a time: the file's bytes are converted in place,
    // and the old texture picture goes before the new one is made.
    TImageBuffer picture = TgaToImage(std::move(*file));
    file.reset();
    if (Image) std::vector<uint8_t>().swap(Image->Pixels);
    Mipmaps.clear();
    ScaleToTexture(*this, picture, width, height);
    result = true;
  }
  ImageLoaded();
  return result;
}

void TgrTexmap::ImageLoaded() {}

bool TgrTexMap2d::Prepare() {
  // Set before DrawTexture, which reads it both for the minification filter and for the choice of
  // upload path.
  Mipmapped = true;
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  DrawTexture();
  // The map owns one texture object: one replaced by a second Prepare goes.
  if (TexName != 0 && TexName != name) GL.glDeleteTextures(1, &TexName);
  // Stored only after DrawTexture, which would skip the upload if it already saw a name.
  TexName = name;
  return NoError("TgrTexmap.Prepare");
}

bool TgrTexMap2d::DrawTexture() {
  if (TexName != 0) {
    CheckGLError("TgrTexmap.DrawTexture_1");
  } else {
    SetParameters();
    // Rows are tightly packed. With GL's default alignment of 4, a row of three RGB pixels, 9
    // bytes, would be read as 12 and the picture would skew.
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    CheckGLError("hej");
    Upload();
  }
  return NoError("TgrTexmap.DrawTexture_4");
}

void TgrTexMap2d::SetParameters() {
  const GLint wrap = Tiled ? GL_REPEAT : GL_CLAMP;
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  CheckGLError("TgrTexmap.DrawTexture_2");
  if (Linear) {
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter on a texture with only level 0 leaves it incomplete, so it is chosen only
    // when Upload supplies the levels.
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  } else {
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  CheckGLError("TgrTexmap.DrawTexture_3");
}

void TgrTexMap2d::Upload() {
  if (!UploadFits(Image.get(), Format)) return;
  const GLenum format = static_cast<GLenum>(Format);
  const GLint components = static_cast<GLint>(Format);
  if (!Mipmapped) {
    GL.glTexImage2D(GL_TEXTURE_2D, 0, components, Image->Width, Image->Height, 0, format, GL_UNSIGNED_BYTE,
                    Image->Pixels.data());
  } else if (LevelsMadeAheadFit()) {
    GL.glTexImage2D(GL_TEXTURE_2D, 0, components, Image->Width, Image->Height, 0, format, GL_UNSIGNED_BYTE,
                    Image->Pixels.data());
    // Level 0 is Image itself, so Mipmaps[0] goes to level 1.
    for (size_t i = 0; i < Mipmaps.size(); ++i)
      GL.glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), components, Mipmaps[i].Width, Mipmaps[i].Height, 0,
                      format, GL_UNSIGNED_BYTE, Mipmaps[i].Pixels.data());
  } else {
    GL.gluBuild2DMipmaps(GL_TEXTURE_2D, components, Image->Width, Image->Height, format, GL_UNSIGNED_BYTE,
                         Image->Pixels.data());
  }
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<TImageBuffer>().swap(Mipmaps);
}

// The levels made ahead are Image's, and the driver takes the texture at this
// size: gluBuild2DMipmaps would shrink one it does not take, asking the same
// way (a proxy texture's level 1).
bool TgrTexMap2d::LevelsMadeAheadFit() const {
  // Walks the expected sizes beside the stored ones: an 8 x 2 Image must be followed by 4 x 1, 2 x
  // 1 and 1 x 1, each with its exact byte count.
  if (Mipmaps.empty()) return false;
  int width = Image->Width, height = Image->Height;
  for (const TImageBuffer& level : Mipmaps) {
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    if (level.Width != width || level.Height != height || level.Bits != Image->Bits ||
        level.Pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * (Image->Bits / 8u))
      return false;
  }
  // A chain that stops early would leave the texture incomplete, so it is turned down and Upload
  // falls back to gluBuild2DMipmaps.
  if (width != 1 || height != 1) return false;
  if (GL.glGetTexLevelParameteriv == nullptr) return false;
  const GLint components = static_cast<GLint>(Format);
  GL.glTexImage2D(GL_PROXY_TEXTURE_2D, 1, components, Mipmaps[0].Width, Mipmaps[0].Height, 0,
                  static_cast<GLenum>(Format), GL_UNSIGNED_BYTE, nullptr);
  GLint proxyWidth = 0;
  GL.glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxyWidth);
  // GL reports a width of 0 for a proxy texture it cannot accommodate.
  return proxyWidth != 0;
}

namespace {

// The next level below `above` (tightly packed, `bpp` bytes per pixel).
TImageBuffer Halved(const TImageBuffer& above, int bpp) {
  TImageBuffer level;
  level.Width = std::max(above.Width / 2, 1);
  level.Height = std::max(above.Height / 2, 1);
  level.Bits = above.Bits;
  level.Pixels.resize(static_cast<size_t>(level.Width) * static_cast<size_t>(level.Height) * bpp);
  HalveImage(bpp, above.Width, above.Height, above.Pixels.data(), level.Pixels.data());
  return level;
}

// Appends the levels below the last one of `levels`, down to 1 x 1.
void AppendHalvings(int bpp, std::vector<TImageBuffer>& levels) {
  // Both sides must reach 1, as one may get there first; Halved holds it at 1 while the other
  // shrinks.
  while (levels.back().Width > 1 || levels.back().Height > 1) {
    TImageBuffer level = Halved(levels.back(), bpp);
    levels.push_back(std::move(level));
  }
}

}  // namespace

std::vector<TImageBuffer> MipmapLevels(const TImageBuffer& image) {
  std::vector<TImageBuffer> levels;
  const int bpp = image.Bits / 8;
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8.
  const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
  if (BytesPerPixel(PictureFormat(image.Bits)) != bpp || !powerOfTwo(image.Width) || !powerOfTwo(image.Height) ||
      image.Pixels.size() < static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * bpp)
    return levels;
  if (image.Width == 1 && image.Height == 1) return levels;
  levels.push_back(Halved(image, bpp));
  AppendHalvings(bpp, levels);
  return levels;
}

// Unlike in MipmapLevels, the result's index equals the level number, because the base is
// included.
std::vector<TImageBuffer> GluMipmaps(int components, int width, int height, const uint8_t* pixels) {
  std::vector<TImageBuffer> levels;
  if (components < 1 || components > 4 || width < 1 || height < 1 || pixels == nullptr) return levels;
  TImageBuffer base;
  base.Width = MipmapBaseSide(width);
  base.Height = MipmapBaseSide(height);
  base.Bits = static_cast<uint8_t>(components * 8);
  base.Pixels.resize(static_cast<size_t>(base.Width) * static_cast<size_t>(base.Height) * components);
  if (base.Width == width && base.Height == height)
    std::copy_n(pixels, base.Pixels.size(), base.Pixels.begin());
  else
    ScaleImage(components, width, height, pixels, base.Width, base.Height, base.Pixels.data());
  levels.push_back(std::move(base));
  AppendHalvings(components, levels);
  return levels;
}

bool TgrTexMap2d::Action() {
  GL.glEnable(GL_TEXTURE_2D);
  CheckGLError("TgrTexmap.Action_1");
  // Must precede DrawTexture, which works on whichever texture is bound. While TexName is 0 this
  // selects GL's default texture, and the upload repeats on each call.
  GL.glBindTexture(GL_TEXTURE_2D, TexName);
  CheckGLError("TgrTexmap.Action_2");
  const bool result = DrawTexture();
  TgrTree::Action();
  return result;
}

}  // namespace moxa::gr
