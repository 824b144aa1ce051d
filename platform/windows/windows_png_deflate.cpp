// The PNG writer's deflate on Windows, where libdeflate is not at hand: zlib,
// whose levels stop at 9 (higher ones are taken as 9).
#include "platform/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/error.h"

namespace moxa::platform {

uint32_t PngCrc32(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), data, size));
}

size_t DeflateAtLevel(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& buffer) {
  // zlib counts in uLong, 32 bits on Windows.
  if (size > std::numeric_limits<uLong>::max() / 2)
    throw Error("PNG encoding failed: the frame is too large for zlib");
  uLongf packed = compressBound(static_cast<uLong>(size));
  if (buffer.size() < packed) buffer.resize(packed);
  if (compress2(buffer.data(), &packed, data, static_cast<uLong>(size), std::min(level, 9)) != Z_OK)
    throw Error("PNG encoding failed: the frame could not be compressed");
  return packed;
}

}  // namespace moxa::platform
