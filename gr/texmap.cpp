#include "gr/texmap.h"

#include <cctype>
#include <exception>
#include <fstream>

#include "gr/opengl.h"
#include "gr/picture_prefetch.h"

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
  if (dot == std::string::npos || dot < nameStart) return false;
  std::string extension = fileName.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".TGA";
}

TgrTexmap::~TgrTexmap() {
  if (TexName != 0 && GL.glDeleteTextures != nullptr) GL.glDeleteTextures(1, &TexName);
}

bool TgrTexmap::LoadFromFile(const std::string& fileName, int width, int height) {
  if (!HasTgaExtension(fileName)) return false;
  if (std::optional<TPreparedPicture> prepared = TgrPicturePrefetch::Take(fileName, width, height)) {
    if (prepared->Format != 0) Format = prepared->Format;
    Image = std::make_unique<TImageBuffer>(std::move(prepared->Texture));
    ImageLoaded();
    return true;
  }
  try {
    std::ifstream file(fileName, std::ios::binary);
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
    ScaleToTexture(*this, picture, width, height);
    result = true;
  }
  ImageLoaded();
  return result;
}

void TgrTexmap::ImageLoaded() {}

bool TgrTexMap2d::Prepare() {
  Mipmapped = true;
  GLuint name = 0;
  GL.glGenTextures(1, &name);
  GL.glBindTexture(GL_TEXTURE_2D, name);
  DrawTexture();
  // The map owns one texture object: one replaced by a second Prepare goes.
  if (TexName != 0 && TexName != name) GL.glDeleteTextures(1, &TexName);
  TexName = name;
  return NoError("TgrTexmap.Prepare");
}

bool TgrTexMap2d::DrawTexture() {
  if (TexName != 0) {
    CheckGLError("TgrTexmap.DrawTexture_1");
  } else {
    SetParameters();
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
  if (Mipmapped) {
    GL.gluBuild2DMipmaps(GL_TEXTURE_2D, components, Image->Width, Image->Height, format, GL_UNSIGNED_BYTE,
                         Image->Pixels.data());
  } else {
    GL.glTexImage2D(GL_TEXTURE_2D, 0, components, Image->Width, Image->Height, 0, format, GL_UNSIGNED_BYTE,
                    Image->Pixels.data());
  }
}

bool TgrTexMap2d::Action() {
  GL.glEnable(GL_TEXTURE_2D);
  CheckGLError("TgrTexmap.Action_1");
  GL.glBindTexture(GL_TEXTURE_2D, TexName);
  CheckGLError("TgrTexmap.Action_2");
  const bool result = DrawTexture();
  TgrTree::Action();
  return result;
}

}  // namespace moxa::gr
