#pragma once
// TGA files made in tests: an uncompressed bottom-up picture of the given
// size and depth (8 bits: grey, 24 or 32: true colour).
#include <cstddef>
#include <cstdint>
#include <string>

namespace moxa::gr::testing {

enum class TPixelBytes {
  Counting,  // 1, 2, 3, ... 250, 1, 2, ...
  Noise,     // a fixed pseudo-random sequence
};

inline std::string TgaFile(int width, int height, int bits, TPixelBytes pixels = TPixelBytes::Counting) {
  std::string out(18, '\0');
  out[2] = bits == 8 ? 3 : 2;
  out[12] = static_cast<char>(width & 0xFF);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height & 0xFF);
  out[15] = static_cast<char>(height >> 8);
  out[16] = static_cast<char>(bits);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bits / 8);
  uint32_t noise = 12345;
  for (size_t i = 0; i < bytes; ++i) {
    noise = noise * 1103515245u + 12345u;
    out += static_cast<char>(pixels == TPixelBytes::Noise ? noise >> 24 : 1 + i % 250);
  }
  return out;
}

}  // namespace moxa::gr::testing
