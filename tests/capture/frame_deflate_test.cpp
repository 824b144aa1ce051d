// The frame encoder's zlib streams, read back by zlib's own inflater (strict
// about incomplete codes and bad lengths): every input comes back byte for
// byte, whatever its shape, and the same input gives the same stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/frame_deflate.h"

namespace moxa::platform {
namespace {

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t size) {
  std::vector<uint8_t> back(size + 1);  // one spare byte: a longer result is a fault too
  uLongf length = static_cast<uLongf>(back.size());
  const int status = uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
  if (status != Z_OK) throw std::runtime_error("zlib refused the stream: " + std::to_string(status));
  back.resize(length);
  return back;
}

std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Runs of one byte of lengths around the 258-byte match limit and the
// 32-byte scan window, between noise, so each run ends in a different way.
std::vector<uint8_t> RunsAroundTheLimits() {
  std::vector<uint8_t> bytes = Noise(7, 1);
  for (size_t run : {3, 4, 5, 31, 32, 33, 257, 258, 259, 260, 261, 516, 517, 518, 1000}) {
    bytes.insert(bytes.end(), run, static_cast<uint8_t>(run));
    const std::vector<uint8_t> gap = Noise(5, static_cast<uint32_t>(run));
    bytes.insert(bytes.end(), gap.begin(), gap.end());
  }
  return bytes;
}

// One pixel repeated, then a gradient whose steps repeat, for 3 and 4 bytes a pixel.
std::vector<uint8_t> Pixels(int pixelBytes, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < pixelBytes; ++c) bytes.push_back(static_cast<uint8_t>(i < count / 2 ? 40 + c : i / 7 + c));
  return bytes;
}

// Byte values with Fibonacci counts: an unlimited Huffman code would need
// codes longer than deflate's 15 bits.
std::vector<uint8_t> SkewedLiterals() {
  std::vector<uint8_t> bytes;
  uint64_t a = 1, b = 1;
  for (int symbol = 0; symbol < 24; ++symbol) {
    for (uint64_t i = 0; i < a; ++i) bytes.push_back(static_cast<uint8_t>(symbol * 10 + (i & 1)));
    const uint64_t next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(bytes.begin(), bytes.end(), std::mt19937(7));
  return bytes;
}

struct Case {
  std::string Name;
  std::vector<uint8_t> Bytes;
  int PixelBytes;
};

TEST(FrameDeflateTest, EveryInputComesBackByteForByte) {
  const std::vector<Case> cases = {
      {"empty", {}, 3},
      {"one byte", {42}, 3},
      {"shorter than a pixel back", {1, 1}, 4},
      {"four equal bytes", {9, 9, 9, 9}, 3},
      {"zeros, many stored-block sizes long", std::vector<uint8_t>(300000, 0), 3},
      {"noise (stored, several blocks)", Noise(200000, 3), 3},
      {"runs around the limits", RunsAroundTheLimits(), 3},
      {"RGB pixels", Pixels(3, 5000), 3},
      {"RGBA pixels", Pixels(4, 5000), 4},
      {"one byte a pixel", Pixels(1, 5000), 1},
      {"skewed literals", SkewedLiterals(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> stream;
    ZlibCompressFrame(c.Bytes.data(), c.Bytes.size(), c.PixelBytes, stream);
    EXPECT_EQ(Inflate(stream, c.Bytes.size()), c.Bytes);
    // Never much larger than the input: stored blocks cost 5 bytes per 65535.
    EXPECT_LE(stream.size(), c.Bytes.size() + 5 * (c.Bytes.size() / 65535 + 1) + 6);
    std::vector<uint8_t> again;
    ZlibCompressFrame(c.Bytes.data(), c.Bytes.size(), c.PixelBytes, again);
    EXPECT_EQ(again, stream);
  }
}

TEST(FrameDeflateTest, RepeatsShrinkAndAPixelSizeOutOfRangeIsRefused) {
  std::vector<uint8_t> stream;
  const std::vector<uint8_t> flat = Pixels(3, 100000);  // half one colour, half a stepped gradient
  ZlibCompressFrame(flat.data(), flat.size(), 3, stream);
  EXPECT_LT(stream.size(), flat.size() / 8);
  EXPECT_THROW(ZlibCompressFrame(flat.data(), flat.size(), 0, stream), std::invalid_argument);
  EXPECT_THROW(ZlibCompressFrame(flat.data(), flat.size(), 5, stream), std::invalid_argument);
}

}  // namespace
}  // namespace moxa::platform
