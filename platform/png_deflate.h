#pragma once
// What the PNG writer (platform/png_writer.cpp) takes from the system's
// deflate library, which each target provides: libdeflate on Linux, zlib on
// Windows. The fast level's stream is the frame encoder's
// (platform/frame_deflate.h) on every target, so capture's files are the same
// bytes everywhere; the other levels' streams differ from library to library
// but decode to the same rows.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace moxa::platform {

// The CRC-32 of PNG and zlib over data[0 .. size).
uint32_t PngCrc32(const uint8_t* data, size_t size);

// The zlib stream of data[0 .. size) at `level` (0 to kMaxPngLevel of
// png_writer.h, as libdeflate numbers them) written to the start of
// `buffer`, which is grown as needed and never shrunk; returns its length.
// Throws Error when it cannot.
size_t DeflateAtLevel(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& buffer);

}  // namespace moxa::platform
