// The PNG writer on every target (it runs here and, cross-compiled, under
// Wine): capture's level gives the same bytes everywhere, every level's
// stream inflates back to the filtered rows, and a file written again is
// replaced whole, with no temporary file left beside it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/png_writer.h"

namespace moxa::platform {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(int width, int height) {
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 7 + i / 97 * 13) ^ (i / 3));
  return rgb;
}

uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

uint32_t BigEndian(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The pixels of a file as EncodePng writes it (IHDR, one IDAT, IEND; Up
// filter on every row), read back with zlib's inflater.
Bytes Pixels(const Bytes& png, int width, int height) {
  const size_t idatLength = BigEndian(&png[8 + 25]);
  EXPECT_EQ(std::string(png.begin() + 8 + 25 + 4, png.begin() + 8 + 25 + 8), "IDAT");
  const size_t stride = static_cast<size_t>(width) * 3;
  Bytes rows((stride + 1) * static_cast<size_t>(height));
  uLongf size = static_cast<uLongf>(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &size, &png[8 + 25 + 8], static_cast<uLong>(idatLength)), Z_OK);
  EXPECT_EQ(size, rows.size());
  Bytes rgb(stride * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    EXPECT_EQ(rows[static_cast<size_t>(y) * (stride + 1)], 2) << "the Up filter, row " << y;
    for (size_t x = 0; x < stride; ++x)
      rgb[y * stride + x] = static_cast<uint8_t>(rows[y * (stride + 1) + 1 + x] + (y > 0 ? rgb[(y - 1) * stride + x] : 0));
  }
  return rgb;
}

TEST(PngWriterTest, CapturesLevelGivesTheSameBytesOnEveryTarget) {
  const Bytes png = EncodePng(Pattern(64, 48), 64, 48);
  EXPECT_EQ(png.size(), 6674u);
  EXPECT_EQ(Fnv1a(png), 0xd78f17ee129a4c8bull);
}

TEST(PngWriterTest, EveryLevelReadsBackToThePixels) {
  const Bytes rgb = Pattern(37, 23);
  for (int level = 0; level <= kMaxPngLevel; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(Pixels(EncodePng(rgb, 37, 23, level), 37, 23), rgb);
  }
}

Bytes BytesOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(PngWriterTest, AFileWrittenAgainIsReplacedWhole) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "png-writer-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "frame-000000.png").string();
  WritePngFile(path, Pattern(64, 48), 64, 48);
  const Bytes second = EncodePng(Pattern(8, 8), 8, 8);
  WriteFileBytes(path, second);
  EXPECT_EQ(BytesOf(path), second);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file is left";
  try {
    WriteFileBytes((dir / "no-such-folder" / "x.png").string(), second);
    ADD_FAILURE() << "a file in a missing folder was written";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot write file ", 0), 0u) << error.what();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moxa::platform
