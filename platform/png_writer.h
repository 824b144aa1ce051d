#pragma once
// PNG encoding of RGB frames (8 bits per channel, rows top to bottom, no row
// padding). The bytes depend only on the pixels, the size and the level: no
// time chunk, no text chunk, one fixed filter, so two encodings of the same
// frame are byte-identical.
//
// The file is a plain PNG (IHDR, one IDAT, IEND; 8-bit RGB, no interlace)
// that any reader decodes to exactly the pixels given. Every row uses the Up
// filter (rendered pictures change little from row to row). At the fast level
// the zlib stream comes from the frame encoder (platform/frame_deflate.h),
// about 1.5 times as fast as libdeflate's fastest level on the show's frames
// and no larger, the same bytes on every target; the other levels use the
// system's deflate library (platform/png_deflate.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/whole_file_save.h"

namespace moxa::platform {

// Levels 0..12 as libdeflate numbers them; 1, the fast level that capture
// uses, is the frame encoder.
constexpr int kFastPngLevel = 1;
constexpr int kMaxPngLevel = 12;

// `rgb` holds width x height x 3 bytes. Throws Error for a size of 0, a size
// above 65535, a buffer of the wrong length or a level out of range.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb, int width, int height,
                               int level = kFastPngLevel);

// Writes `bytes` as the whole file (replacing it), through a temporary file
// (platform/whole_file_save.h): `path` never holds a cut-off file, and a
// process killed mid-write leaves the earlier file, or none, under that name.
// TFlush::Later, for frames written by the thousand, leaves the flush to the
// system. Throws Error starting "Cannot write file <path>" when it cannot be
// written completely (and removes the temporary file). `path` is UTF-8.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, TFlush flush = TFlush::Now);

// Encodes and writes the file as WriteFileBytes does.
void WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                  int height, int level = kFastPngLevel);

}  // namespace moxa::platform
