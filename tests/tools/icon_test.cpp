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

}  // namespace
}  // namespace moxa::tools
