// libFuzzer harness: the frame encoder's zlib stream for any bytes must
// inflate back to exactly those bytes. The first input byte picks the pixel
// size (1 to 4); the rest is the data. A stream that does not come back, or
// comes back different, aborts (a finding).
#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/frame_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int pixelBytes = 1 + data[0] % 4;
  const uint8_t* bytes = data + 1;
  const std::size_t count = size - 1;
  std::vector<uint8_t> stream;
  moxa::platform::ZlibCompressFrame(bytes, count, pixelBytes, stream);

  static libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  std::vector<uint8_t> back(count + 1);
  std::size_t got = 0;
  if (libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), back.data(), back.size(), &got) !=
      LIBDEFLATE_SUCCESS)
    std::abort();
  if (got != count || (count > 0 && std::memcmp(back.data(), bytes, count) != 0)) std::abort();
  return 0;
}
