// The icon's scaling and layering, on pictures small enough to check by hand.
#include "tools/icon.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace moxa::tools {
namespace {

Image Grey(int width, int height, const std::vector<uint8_t>& values) {
  Image image(width, height, 1);
  image.pixels = values;
  return image;
}

TEST(IconTest, AreaAveragingWeighsEachSourcePixelByItsShare) {
  struct Case {
    const char* name;
    Image source;
    int x, y, size, target;
    std::vector<uint8_t> expected;
  };
  const std::vector<Case> cases = {
      // 2 x 2 blocks of 0, 40, 80, 200 become their means.
      {"halving", Grey(4, 4, {0, 0, 40, 40, 0, 0, 40, 40, 80, 80, 200, 200, 80, 80, 200, 200}), 0, 0, 4, 2,
       {0, 40, 80, 200}},
      // 3 -> 2: the middle column and row are shared half and half.
      {"fractional", Grey(3, 3, {0, 90, 180, 0, 90, 180, 0, 90, 180}), 0, 0, 3, 2, {30, 150, 30, 150}},
      // The square at (1, 1) of a larger picture, unscaled.
      {"offset", Grey(3, 3, {9, 9, 9, 9, 1, 2, 9, 3, 4}), 1, 1, 2, 2, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image scaled = ScaledSquare(c.source, c.x, c.y, c.size, c.target);
    EXPECT_EQ(scaled.width, c.target);
    EXPECT_EQ(scaled.height, c.target);
    EXPECT_EQ(scaled.pixels, c.expected);
  }
  EXPECT_THROW(ScaledSquare(Grey(3, 3, std::vector<uint8_t>(9)), 1, 0, 3, 2), std::invalid_argument);
}

TEST(IconTest, TheOverlayCoversByItsAlpha) {
  Image background(3, 1, 3);
  background.pixels = {100, 100, 100, 100, 100, 100, 100, 100, 100};
  Image overlay(3, 1, 4);
  overlay.pixels = {255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 128};
  EXPECT_EQ(LayOver(background, overlay).pixels, (std::vector<uint8_t>{100, 100, 100, 255, 0, 0, 50, 50, 178}));
  EXPECT_THROW(LayOver(overlay, background), std::invalid_argument);
}

TEST(IconTest, EverySizeIsASquareRgbPicture) {
  for (const int size : IconSizes()) {
    const Image icon = MakeIcon(size);
    EXPECT_EQ(icon.width, size);
    EXPECT_EQ(icon.height, size);
    EXPECT_EQ(icon.channels, 3);
  }
}

// Read back as Windows reads it: each entry's side (0 for 256) and its
// bytes, found where its offset and size say, whole and in order.
TEST(IconTest, TheIcoFileHoldsEachImageWhereItsEntrySays) {
  const std::vector<IconImage> images = {{16, {1, 2, 3}}, {48, {4}}, {256, {5, 6, 7, 8, 9}}};
  const std::vector<uint8_t> file = IcoFile(images);
  const auto at16 = [&file](size_t at) { return static_cast<size_t>(file[at] | file[at + 1] << 8); };
  const auto at32 = [&at16](size_t at) { return at16(at) | at16(at + 2) << 16; };
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(at16(0), 0u);
  EXPECT_EQ(at16(2), 1u);  // an icon, not a cursor
  ASSERT_EQ(at16(4), images.size());
  size_t end = 6 + 16 * images.size();
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t entry = 6 + 16 * i;
    SCOPED_TRACE(images[i].Size);
    EXPECT_EQ(file[entry], images[i].Size % 256);
    EXPECT_EQ(file[entry + 1], images[i].Size % 256);
    EXPECT_EQ(at16(entry + 4), 1u);   // planes
    EXPECT_EQ(at16(entry + 6), 32u);  // bits per pixel
    const size_t size = at32(entry + 8), offset = at32(entry + 12);
    EXPECT_EQ(offset, end);
    ASSERT_LE(offset + size, file.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(offset),
                                   file.begin() + static_cast<long>(offset + size)), images[i].Png);
    end = offset + size;
  }
  EXPECT_EQ(end, file.size());
  for (const int side : {0, 257}) EXPECT_THROW(IcoFile({{side, {1}}}), std::invalid_argument);
}

}  // namespace
}  // namespace moxa::tools
