// The PNG container, the rows' filter and the checks, the same on every
// target; only the deflate library differs (platform/png_deflate.h).
#include "platform/png_writer.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/frame_deflate.h"
#include "platform/png_deflate.h"
#include "platform/utf8_path.h"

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

// A chunk is its length, type, data, and the CRC over type and data.
void CloseChunk(std::vector<uint8_t>& out, size_t typeAt) {
  const size_t length = out.size() - typeAt - 4;
  for (int i = 0; i < 4; ++i) out[typeAt - 4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  PutU32(out, PngCrc32(out.data() + typeAt, out.size() - typeAt));
}

size_t OpenChunk(std::vector<uint8_t>& out, const char* type) {
  PutU32(out, 0);  // length, filled in by CloseChunk
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  return typeAt;
}

// row[i] - above[i] for every byte of a row, eight bytes at a time: the high
// bits are set aside so no borrow crosses from one byte into the next.
void SubtractRow(uint8_t* out, const uint8_t* row, const uint8_t* above, size_t size) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, row + i, 8);
    std::memcpy(&b, above + i, 8);
    const uint64_t diff = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    std::memcpy(out + i, &diff, 8);
  }
  for (; i < size; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

// Each row prefixed by its filter byte; Up stores the difference to the row
// above (the first row's "above" is zeros, so it is stored as it is). The
// buffer is the calling thread's and is reused from frame to frame: a fresh
// frame-sized allocation would cost page faults on every frame.
const std::vector<uint8_t>& FilterRows(const std::vector<uint8_t>& rgb, int width, int height) {
  thread_local std::vector<uint8_t> rows;
  const size_t stride = static_cast<size_t>(width) * 3;
  rows.resize((stride + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint8_t* out = &rows[static_cast<size_t>(y) * (stride + 1)];
    const uint8_t* row = &rgb[static_cast<size_t>(y) * stride];
    *out++ = kFilterUp;
    if (y == 0)
      std::memcpy(out, row, stride);
    else
      SubtractRow(out, row, row - stride, stride);
  }
  return rows;
}

// The zlib stream of `rows`, in the calling thread's reused buffer.
std::pair<const uint8_t*, size_t> Compress(const std::vector<uint8_t>& rows, int level) {
  thread_local std::vector<uint8_t> packed;
  if (level == kFastPngLevel) {
    ZlibCompressFrame(rows.data(), rows.size(), 3, packed);
    return {packed.data(), packed.size()};
  }
  const size_t size = DeflateAtLevel(rows.data(), rows.size(), level, packed);
  return {packed.data(), size};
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
  const auto [data, size] = Compress(FilterRows(rgb, width, height), level);

  std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
  out.reserve(out.size() + 25 + 12 + size + 12);
  size_t typeAt = OpenChunk(out, "IHDR");
  PutU32(out, static_cast<uint32_t>(width));
  PutU32(out, static_cast<uint32_t>(height));
  // 8 bits, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
  out.insert(out.end(), {8, 2, 0, 0, 0});
  CloseChunk(out, typeAt);

  typeAt = OpenChunk(out, "IDAT");
  out.insert(out.end(), data, data + size);
  CloseChunk(out, typeAt);

  typeAt = OpenChunk(out, "IEND");
  CloseChunk(out, typeAt);
  return out;
}

void WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                  int level) {
  WriteFileBytes(path, EncodePng(rgb, width, height, level));
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, TFlush flush) {
  try {
    SaveWholeFile(PathFromUtf8(path),
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), flush);
  } catch (const Error& error) {
    throw Error("Cannot write file " + path + ": " + error.what());
  }
}

}  // namespace moxa::platform
