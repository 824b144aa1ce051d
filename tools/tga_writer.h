#pragma once
// Pictures as the demo's TGA reader expects them: an 18-byte header without
// image ID or colour map, uncompressed pixels stored bottom row first (origin
// bits 0), bytes of a pixel in B, G, R(, A) order for colour pictures.
//
// An `Image` holds its rows top row first, as a person looks at the picture,
// and its channels in R, G, B(, A) order; WriteTga does the flipping and the
// byte swapping.
#include <cstdint>
#include <ostream>
#include <vector>

namespace moxa::tools {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 (grey / mask), 3 (RGB) or 4 (RGBA)
  std::vector<uint8_t> pixels;  // width * height * channels, top row first

  Image() = default;
  Image(int w, int h, int c);

  uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
  const uint8_t* At(int x, int y) const {
    return &pixels[(static_cast<size_t>(y) * width + x) * channels];
  }
};

// Writes the picture; throws std::invalid_argument for a size outside
// 1..32767, a channel count other than 1, 3 or 4, or a pixel buffer of the
// wrong length. Image type 3 (grey) for one channel, 2 (true colour) else;
// the descriptor carries 8 alpha bits for four channels.
void WriteTga(std::ostream& out, const Image& image);

// WriteTga into a file; throws std::runtime_error when it cannot be written.
void WriteTgaFile(const char* path, const Image& image);

}  // namespace moxa::tools
