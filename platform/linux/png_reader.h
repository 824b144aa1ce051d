#pragma once
// Decoding of PNG files into RGB frames (8 bits per channel, rows top to bottom),
// for the contact sheet and for tests that look at captured frames. Any colour
// type is converted; alpha is dropped. The file is outside input: its header's
// size is checked against kMaxPngSide before anything is allocated.
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::platform {

struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // Width x Height x 3

  const uint8_t* At(int x, int y) const { return &Pixels[(static_cast<size_t>(y) * Width + x) * 3]; }
};

constexpr int kMaxPngSide = 16384;

// Throws Error: "Cannot open file <path>", or "<path>: not a readable PNG (<reason>)".
RgbImage ReadPngFile(const std::string& path);
RgbImage DecodePng(const std::vector<uint8_t>& bytes, const std::string& name = "PNG data");

}  // namespace moxa::platform
