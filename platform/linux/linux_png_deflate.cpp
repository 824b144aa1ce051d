// The PNG writer's deflate on Linux: libdeflate.
#include "platform/png_deflate.h"

#include <libdeflate.h>

#include <array>
#include <memory>

#include "platform/error.h"
#include "platform/png_writer.h"

namespace moxa::platform {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// One compressor per thread and level: making one allocates its tables, which
// would cost a noticeable part of a small frame's encoding.
libdeflate_compressor& CompressorFor(int level) {
  thread_local std::array<Compressor, kMaxPngLevel + 1> compressors;
  Compressor& slot = compressors[static_cast<size_t>(level)];
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  if (!slot) throw Error("Cannot start the PNG encoder (out of memory)");
  return *slot;
}

}  // namespace

uint32_t PngCrc32(const uint8_t* data, size_t size) { return libdeflate_crc32(0, data, size); }

size_t DeflateAtLevel(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& buffer) {
  libdeflate_compressor& compressor = CompressorFor(level);
  const size_t bound = libdeflate_zlib_compress_bound(&compressor, size);
  if (buffer.size() < bound) buffer.resize(bound);
  const size_t packed = libdeflate_zlib_compress(&compressor, data, size, buffer.data(), bound);
  if (packed == 0) throw Error("PNG encoding failed: the compressed frame did not fit");
  return packed;
}

}  // namespace moxa::platform
