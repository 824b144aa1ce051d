#pragma once
// JPEG in memory <-> RGB pixels, over libjpeg.
//
// Decode: any baseline or progressive JPEG of at most kMaxJpegSide pixels on a
// side, converted to RGB. Corrupt or truncated input throws Error, never
// reads outside the given bytes, and never allocates from an unchecked header.
// Encode: a baseline JPEG with full-resolution chroma (4:4:4).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace moxa::platform {

constexpr unsigned kMaxJpegSide = 4096;

// Rows top first, 3 bytes (R, G, B) per pixel, no padding.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

RgbImage DecodeJpeg(const uint8_t* data, size_t size);

// `quality` 1 to 100. Throws Error when the image's size and pixels disagree.
std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality);

}  // namespace moxa::platform
