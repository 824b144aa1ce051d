#pragma once
// The Windows build has no libdeflate: what the frame encoder
// (platform/frame_deflate.cpp) takes from it, the Adler-32 checksum, comes
// from zlib, whose adler32 is the same function.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

inline uint32_t libdeflate_adler32(uint32_t adler, const void* buffer, size_t length) {
  return static_cast<uint32_t>(adler32_z(adler, static_cast<const Bytef*>(buffer), length));
}
