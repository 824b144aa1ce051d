#pragma once
// PNG encoding of RGB frames (8 bits per channel, rows top to bottom, no row
// padding). The bytes depend only on the pixels, the size and the level: no
// time chunk, no text chunk, a fixed filter, so two encodings of the same frame
// are byte-identical.
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::platform {

// zlib level 0..9; 1 is the fast level that capture uses.
constexpr int kFastPngLevel = 1;

// `rgb` holds width x height x 3 bytes. Throws Error for a size of 0, a size
// above 65535 or a buffer of the wrong length.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb, int width, int height,
                               int level = kFastPngLevel);

// Encodes and writes the file (replacing it). Throws Error with
// "Cannot write file <path>" when it cannot be written completely.
void WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                  int height, int level = kFastPngLevel);

}  // namespace moxa::platform
