#include "gr/tga_loader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gr/opengl.h"
#include "gr/texmap.h"
#include "platform/debug.h"

namespace moxa::gr {
namespace {

constexpr int kHeaderSize = 18;
constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopToBottom = 0x20;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TTgaHeader DecodeHeader(const unsigned char* b) {
  TTgaHeader h;
  h.IdLength = b[0];
  h.ColorMapType = b[1];
  h.ImageType = b[2];
  h.FirstColorMapEntry = Le16(b + 3);
  h.ColorMapLength = Le16(b + 5);
  h.ColorMapEntrySize = b[7];
  h.XOrigin = static_cast<int16_t>(Le16(b + 8));
  h.YOrigin = static_cast<int16_t>(Le16(b + 10));
  h.Width = static_cast<int16_t>(Le16(b + 12));
  h.Height = static_cast<int16_t>(Le16(b + 14));
  h.BitsPerPixel = b[16];
  h.Descriptor = b[17];
  return h;
}

bool IsRunLength(uint8_t imageType) { return imageType == 10 || imageType == 11; }

// Empty when the picture can be read; else why it is refused.
std::string RefusalReason(const TTgaHeader& h) {
  if (h.ImageType == 1 || h.ImageType == 9) return "colour-mapped pictures are not supported";
  if (h.ImageType != 2 && h.ImageType != 3 && !IsRunLength(h.ImageType))
    return "image type " + std::to_string(h.ImageType) + " is not supported";
  if (h.BitsPerPixel != 8 && h.BitsPerPixel != 24 && h.BitsPerPixel != 32)
    return std::to_string(h.BitsPerPixel) + "-bit pictures are not supported";
  if (h.Width <= 0 || h.Height <= 0 || h.Width > kMaxTgaSide || h.Height > kMaxTgaSide)
    return "picture size " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
           " is out of range";
  return {};
}

// Skips the image-ID field and any colour map stored before the pixels.
void SkipPreamble(std::istream& stream, const TTgaHeader& h) {
  std::streamsize skip = h.IdLength;
  if (h.ColorMapType != 0)
    skip += static_cast<std::streamsize>(h.ColorMapLength) * ((h.ColorMapEntrySize + 7) / 8);
  if (skip > 0) stream.ignore(skip);
}

void ReadRaw(std::istream& stream, std::vector<uint8_t>& pixels) {
  stream.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// Expands run-length packets into `pixels`; a packet reaching past the end is
// cut at the end, and bytes after the stream's end stay 0.
void ReadRunLength(std::istream& stream, std::vector<uint8_t>& pixels, size_t bytesPerPixel) {
  size_t at = 0;
  unsigned char pixel[4] = {};
  while (at < pixels.size()) {
    const int header = stream.get();
    if (header == std::char_traits<char>::eof()) return;
    const size_t count = static_cast<size_t>(header & 0x7F) + 1;
    const size_t bytes = std::min(count * bytesPerPixel, pixels.size() - at);
    if (header & 0x80) {
      stream.read(reinterpret_cast<char*>(pixel), static_cast<std::streamsize>(bytesPerPixel));
      if (static_cast<size_t>(stream.gcount()) != bytesPerPixel) return;
      for (size_t i = 0; i < bytes; ++i) pixels[at + i] = pixel[i % bytesPerPixel];
    } else {
      stream.read(reinterpret_cast<char*>(pixels.data() + at), static_cast<std::streamsize>(bytes));
      if (static_cast<size_t>(stream.gcount()) != bytes) return;
      // A packet cut at the end still has its remaining bytes in the stream; they are not needed.
    }
    at += bytes;
  }
}

}  // namespace

std::optional<TTgaFile> ReadTga(std::istream& stream) {
  unsigned char raw[kHeaderSize];
  stream.read(reinterpret_cast<char*>(raw), kHeaderSize);
  if (stream.gcount() != kHeaderSize) {
    platform::DebugOutput("TGA: the header is shorter than 18 bytes");
    return std::nullopt;
  }
  TTgaFile file;
  file.Header = DecodeHeader(raw);
  const std::string refusal = RefusalReason(file.Header);
  if (!refusal.empty()) {
    platform::DebugOutput("TGA: " + refusal);
    return std::nullopt;
  }
  const size_t bytesPerPixel = file.Header.BitsPerPixel / 8;
  file.Pixels.assign(
      static_cast<size_t>(file.Header.Width) * static_cast<size_t>(file.Header.Height) * bytesPerPixel,
      0);
  SkipPreamble(stream, file.Header);
  if (IsRunLength(file.Header.ImageType))
    ReadRunLength(stream, file.Pixels, bytesPerPixel);
  else
    ReadRaw(stream, file.Pixels);
  return file;
}

TImageBuffer TgaToImage(const TTgaFile& file) {
  TImageBuffer image;
  image.Width = std::max<int32_t>(file.Header.Width, 0);
  image.Height = std::max<int32_t>(file.Header.Height, 0);
  image.Bits = file.Header.BitsPerPixel;
  const size_t bpp = image.Bits / 8;
  const size_t width = static_cast<size_t>(image.Width);
  const size_t height = static_cast<size_t>(image.Height);
  const size_t rowBytes = width * bpp;
  image.Pixels.assign(rowBytes * height, 0);
  if (bpp == 0 || file.Pixels.size() < image.Pixels.size()) return image;

  const bool topToBottom = (file.Header.Descriptor & kDescriptorTopToBottom) != 0;
  const bool rightToLeft = (file.Header.Descriptor & kDescriptorRightToLeft) != 0;
  const bool swapRedBlue = bpp >= 3;
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* source = file.Pixels.data() + (topToBottom ? height - 1 - row : row) * rowBytes;
    uint8_t* target = image.Pixels.data() + row * rowBytes;
    for (size_t column = 0; column < width; ++column) {
      const uint8_t* from = source + (rightToLeft ? width - 1 - column : column) * bpp;
      uint8_t* to = target + column * bpp;
      std::memcpy(to, from, bpp);
      if (swapRedBlue) std::swap(to[0], to[2]);
    }
  }
  return image;
}

int TextureSide(int pictureSide) {
  if (pictureSide <= 1) return 1;
  int side = 1;
  while (side < pictureSide && side < (1 << 30)) side <<= 1;
  return side;
}

uint32_t PictureFormat(int bits) {
  switch (bits / 8) {
    case 1: return GL_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return 0;
  }
}

namespace {

// Scales with pack and unpack alignment 1, so rows of any byte length (a
// 300-pixel RGB row is 900 bytes) are read and written without padding.
void ScaleUnaligned(GLenum format, const TImageBuffer& from, TImageBuffer& to) {
  GLint pack = 4;
  GLint unpack = 4;
  GL.glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  GL.glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GL.gluScaleImage(format, from.Width, from.Height, GL_UNSIGNED_BYTE, from.Pixels.data(), to.Width, to.Height,
                   GL_UNSIGNED_BYTE, to.Pixels.data());
  GL.glPixelStorei(GL_PACK_ALIGNMENT, pack);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

}  // namespace

void ScaleToTexture(TgrTexmap& map, const TImageBuffer& image, int width, int height) {
  const uint32_t format = PictureFormat(image.Bits);
  if (format != 0) map.Format = format;
  if (!map.Image) map.Image = std::make_unique<TImageBuffer>();
  TImageBuffer& texture = *map.Image;
  texture.Bits = image.Bits;
  texture.Width = width > 0 ? width : TextureSide(image.Width);
  texture.Height = height > 0 ? height : TextureSide(image.Height);
  const size_t bpp = image.Bits / 8;
  texture.Pixels.assign(static_cast<size_t>(texture.Width) * static_cast<size_t>(texture.Height) * bpp, 0);
  // Only a picture of a known depth whose bytes are all there is scaled; any
  // other leaves the texture black rather than reading past its buffer.
  const bool complete = image.Width > 0 && image.Height > 0 &&
                        image.Pixels.size() >= static_cast<size_t>(image.Width) *
                                                   static_cast<size_t>(image.Height) * bpp;
  if (format != 0 && complete) ScaleUnaligned(static_cast<GLenum>(format), image, texture);
}

}  // namespace moxa::gr
