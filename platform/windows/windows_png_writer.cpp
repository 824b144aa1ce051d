// PNG encoding on Windows, where libpng and libdeflate are not at hand: the
// same file as on Linux (IHDR, one IDAT, IEND; 8-bit RGB; the Up filter on
// every row), its checksums from zlib. The fast level's stream is the frame
// encoder's, so capture's frames are byte for byte the Linux build's; the
// other levels use zlib's deflate (levels above 9 as 9), whose bytes differ
// from libdeflate's but decode to the same pixels.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/error.h"
#include "platform/frame_deflate.h"
#include "platform/png_writer.h"

namespace moxa::platform {
namespace {

constexpr int kMaxSide = 65535;
constexpr uint8_t kFilterUp = 2;
constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  out.insert(out.end(), bytes, bytes + 4);
}

size_t OpenChunk(std::vector<uint8_t>& out, const char* type) {
  PutU32(out, 0);  // length, filled in by CloseChunk
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  return typeAt;
}

// A chunk is its length, type, data, and the CRC over type and data.
void CloseChunk(std::vector<uint8_t>& out, size_t typeAt) {
  const size_t length = out.size() - typeAt - 4;
  for (int i = 0; i < 4; ++i) out[typeAt - 4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, out.data() + typeAt, out.size() - typeAt);
  PutU32(out, static_cast<uint32_t>(crc));
}

// Each row prefixed by its filter byte; Up stores the difference to the row
// above (the first row's "above" is zeros).
std::vector<uint8_t> FilterRows(const std::vector<uint8_t>& rgb, int width, int height) {
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rows((stride + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint8_t* out = &rows[static_cast<size_t>(y) * (stride + 1)];
    const uint8_t* row = &rgb[static_cast<size_t>(y) * stride];
    *out++ = kFilterUp;
    for (size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(row[i] - (y == 0 ? 0 : row[i - stride]));
  }
  return rows;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& rows, int level) {
  std::vector<uint8_t> packed;
  if (level == kFastPngLevel) {
    ZlibCompressFrame(rows.data(), rows.size(), 3, packed);
    return packed;
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  packed.resize(size);
  if (compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), std::min(level, 9)) != Z_OK)
    throw Error("PNG encoding failed: the frame could not be compressed");
  packed.resize(size);
  return packed;
}

void CheckFrame(const std::vector<uint8_t>& rgb, int width, int height, int level) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    throw Error("PNG size out of range: " + std::to_string(width) + " x " + std::to_string(height));
  if (rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    throw Error("PNG frame buffer has " + std::to_string(rgb.size()) + " bytes, expected " +
                std::to_string(static_cast<size_t>(width) * height * 3));
  if (level < 0 || level > kMaxPngLevel)
    throw Error("PNG compression level out of range: " + std::to_string(level));
}

}  // namespace

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb, int width, int height, int level) {
  CheckFrame(rgb, width, height, level);
  const std::vector<uint8_t> data = Compress(FilterRows(rgb, width, height), level);

  std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
  out.reserve(out.size() + 25 + 12 + data.size() + 12);
  size_t typeAt = OpenChunk(out, "IHDR");
  PutU32(out, static_cast<uint32_t>(width));
  PutU32(out, static_cast<uint32_t>(height));
  // 8 bits, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
  out.insert(out.end(), {8, 2, 0, 0, 0});
  CloseChunk(out, typeAt);

  typeAt = OpenChunk(out, "IDAT");
  out.insert(out.end(), data.begin(), data.end());
  CloseChunk(out, typeAt);

  typeAt = OpenChunk(out, "IEND");
  CloseChunk(out, typeAt);
  return out;
}

void WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, int level) {
  WriteFileBytes(path, EncodePng(rgb, width, height, level));
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file) file.close();
  if (!file) throw Error("Cannot write file " + path);
}

}  // namespace moxa::platform
