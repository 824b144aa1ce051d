#include "gr/tga_loader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gr/image_scale.h"
#include "gr/opengl.h"
#include "gr/texmap.h"
#include "platform/debug.h"
#include "platform/stream_bytes.h"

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

// Bytes read from the stream in blocks of this size when its length is
// unknown, so memory grows with the bytes that really arrive.
constexpr size_t kReadBlock = size_t{1} << 20;

// Reads up to `wanted` bytes; the vector ends as long as what was read.
void ReadRaw(std::istream& stream, std::vector<uint8_t>& pixels, size_t wanted, std::optional<uint64_t> available) {
  if (available && *available >= wanted) {
    pixels.resize(wanted);
    stream.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(wanted));
    pixels.resize(static_cast<size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
    return;
  }
  while (pixels.size() < wanted) {
    const size_t at = pixels.size();
    const size_t block = std::min(kReadBlock, wanted - at);
    pixels.resize(at + block);
    stream.read(reinterpret_cast<char*>(pixels.data() + at), static_cast<std::streamsize>(block));
    const size_t got = static_cast<size_t>(std::max<std::streamsize>(stream.gcount(), 0));
    pixels.resize(at + got);
    if (got < block) return;
  }
}

// Expands run-length packets into `pixels`, at most `wanted` bytes; a packet
// reaching past that is cut there. The vector grows as packets arrive and
// ends as long as what they expanded to.
void ReadRunLength(std::istream& stream, std::vector<uint8_t>& pixels, size_t wanted, size_t bytesPerPixel) {
  unsigned char pixel[4] = {};
  while (pixels.size() < wanted) {
    const int header = stream.get();
    if (header == std::char_traits<char>::eof()) return;
    const size_t at = pixels.size();
    const size_t count = static_cast<size_t>(header & 0x7F) + 1;
    const size_t bytes = std::min(count * bytesPerPixel, wanted - at);
    if (header & 0x80) {
      stream.read(reinterpret_cast<char*>(pixel), static_cast<std::streamsize>(bytesPerPixel));
      if (static_cast<size_t>(stream.gcount()) != bytesPerPixel) return;
      pixels.resize(at + bytes);
      for (size_t i = 0; i < bytes; ++i) pixels[at + i] = pixel[i % bytesPerPixel];
    } else {
      pixels.resize(at + bytes);
      stream.read(reinterpret_cast<char*>(pixels.data() + at), static_cast<std::streamsize>(bytes));
      const size_t got = static_cast<size_t>(std::max<std::streamsize>(stream.gcount(), 0));
      // A packet cut at the end still has its remaining bytes in the stream; they are not needed.
      if (got != bytes) {
        pixels.resize(at + got);
        return;
      }
    }
  }
}

std::string Describe(const TTgaHeader& h) {
  return std::to_string(h.Width) + " x " + std::to_string(h.Height) + " at " + std::to_string(h.BitsPerPixel) +
         " bits";
}

thread_local bool quietRefusals = false;

void Refuse(std::string_view sourceName, const std::string& why) {
  if (quietRefusals) return;
  platform::DebugOutput((sourceName.empty() ? std::string("TGA") : std::string(sourceName)) + ": picture refused: " +
                        why);
}

// The largest number of pixel bytes the rest of the stream can expand to:
// stored bytes as they are, or 128 pixels per run-length packet (a header
// byte and one pixel) that is there.
std::optional<uint64_t> MostPixelBytes(const std::optional<uint64_t>& available, bool runLength, size_t bpp) {
  if (!available) return std::nullopt;
  if (!runLength) return available;
  return *available / (1 + bpp) * 128 * bpp;
}

}  // namespace

std::optional<TTgaFile> ReadTga(std::istream& stream, std::string_view sourceName) {
  unsigned char raw[kHeaderSize];
  stream.read(reinterpret_cast<char*>(raw), kHeaderSize);
  if (stream.gcount() != kHeaderSize) {
    Refuse(sourceName, "the header is shorter than 18 bytes");
    return std::nullopt;
  }
  TTgaFile file;
  file.Header = DecodeHeader(raw);
  const std::string refusal = RefusalReason(file.Header);
  if (!refusal.empty()) {
    Refuse(sourceName, refusal);
    return std::nullopt;
  }
  const size_t bytesPerPixel = file.Header.BitsPerPixel / 8;
  const size_t wanted =
      static_cast<size_t>(file.Header.Width) * static_cast<size_t>(file.Header.Height) * bytesPerPixel;
  SkipPreamble(stream, file.Header);
  const bool runLength = IsRunLength(file.Header.ImageType);
  const std::optional<uint64_t> available = platform::RemainingBytes(stream);
  const std::optional<uint64_t> most = MostPixelBytes(available, runLength, bytesPerPixel);
  // Checked before anything is allocated: a header cannot ask for more than the file can fill.
  if (most && *most * 2 < wanted) {
    Refuse(sourceName, "the header says " + Describe(file.Header) + " (" + std::to_string(wanted) +
                           " bytes of pixels), but the file can hold at most " + std::to_string(*most));
    return std::nullopt;
  }
  if (runLength)
    ReadRunLength(stream, file.Pixels, wanted, bytesPerPixel);
  else
    ReadRaw(stream, file.Pixels, wanted, available);
  // A file cut short by a tail (at most half of its pixels missing) still
  // shows what it has; the missing pixels are 0.
  if (file.Pixels.size() * 2 < wanted) {
    Refuse(sourceName, "the header says " + Describe(file.Header) + " (" + std::to_string(wanted) +
                           " bytes of pixels), but the file holds only " + std::to_string(file.Pixels.size()));
    return std::nullopt;
  }
  file.Pixels.resize(wanted, 0);
  return file;
}

TImageBuffer TgaToImage(const TTgaFile& file) { return TgaToImage(TTgaFile(file)); }

TImageBuffer TgaToImage(TTgaFile&& file) {
  TImageBuffer image;
  image.Width = std::max<int32_t>(file.Header.Width, 0);
  image.Height = std::max<int32_t>(file.Header.Height, 0);
  image.Bits = file.Header.BitsPerPixel;
  const size_t bpp = image.Bits / 8;
  const size_t width = static_cast<size_t>(image.Width);
  const size_t height = static_cast<size_t>(image.Height);
  const size_t rowBytes = width * bpp;
  if (bpp == 0 || file.Pixels.size() < rowBytes * height) {
    image.Pixels.assign(rowBytes * height, 0);
    return image;
  }
  // In place: the file's bytes become the picture's, so no second buffer of
  // the picture's size exists at any moment.
  image.Pixels = std::move(file.Pixels);
  image.Pixels.resize(rowBytes * height);
  uint8_t* pixels = image.Pixels.data();
  if (file.Header.Descriptor & kDescriptorTopToBottom) {
    for (size_t row = 0; row < height / 2; ++row)
      std::swap_ranges(pixels + row * rowBytes, pixels + (row + 1) * rowBytes, pixels + (height - 1 - row) * rowBytes);
  }
  if (file.Header.Descriptor & kDescriptorRightToLeft) {
    for (size_t row = 0; row < height; ++row) {
      uint8_t* line = pixels + row * rowBytes;
      for (size_t column = 0; column < width / 2; ++column)
        std::swap_ranges(line + column * bpp, line + (column + 1) * bpp, line + (width - 1 - column) * bpp);
    }
  }
  if (bpp >= 3) {
    for (size_t at = 0; at < rowBytes * height; at += bpp) std::swap(pixels[at], pixels[at + 2]);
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

TQuietTgaRefusals::TQuietTgaRefusals() : was_(quietRefusals) { quietRefusals = true; }

TQuietTgaRefusals::~TQuietTgaRefusals() { quietRefusals = was_; }

void ScaleToTexture(TgrTexmap& map, const TImageBuffer& image, int width, int height) {
  const uint32_t format = PictureFormat(image.Bits);
  if (format != 0) map.Format = format;
  if (!map.Image) map.Image = std::make_unique<TImageBuffer>();
  ScalePicture(image, width, height, *map.Image);
}

uint32_t ScalePicture(const TImageBuffer& image, int width, int height, TImageBuffer& texture) {
  const uint32_t format = PictureFormat(image.Bits);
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
  if (format != 0 && complete)
    ScaleImage(static_cast<int>(bpp), image.Width, image.Height, image.Pixels.data(), texture.Width, texture.Height,
               texture.Pixels.data());
  return format;
}

}  // namespace moxa::gr
