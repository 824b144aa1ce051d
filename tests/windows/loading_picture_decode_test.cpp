// The loading picture through each target's JPEG decoder (here libjpeg; WIC
// when cross-compiled and run under Wine): the shipped picture decodes to its
// size and look, and broken copies of it end in Error, never in a read or a
// buffer sized from a bad header.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/jpeg.h"

namespace moxa::platform {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes LoadingPicture() {
  std::ifstream in(std::string(MOXA_DATA_DIR) + "/loading.jpg", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The copy with the baseline frame header's height and width (big-endian, 5
// and 7 bytes after its FF C0 marker) replaced.
Bytes WithDeclaredSize(Bytes bytes, uint8_t high, uint8_t low) {
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = bytes[i + 7] = high;
      bytes[i + 6] = bytes[i + 8] = low;
      break;
    }
  return bytes;
}

TEST(LoadingPictureDecodeTest, DecodesTo640x480YellowLettersOnBlack) {
  const Bytes bytes = LoadingPicture();
  ASSERT_FALSE(bytes.empty()) << "build the moxa_data target first";
  const RgbImage image = DecodeJpeg(bytes.data(), bytes.size());
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 480);
  ASSERT_EQ(image.Pixels.size(), 640u * 480u * 3u);
  auto pixel = [&](int x, int y) { return &image.Pixels[(static_cast<size_t>(y) * 640 + x) * 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}}) {
    const uint8_t* p = pixel(x, y);
    EXPECT_LT(p[0] + p[1] + p[2], 12) << x << "," << y;
  }
  // Red, green, blue in that order: the letters are yellow (blue low), never cyan.
  int yellow = 0, cyan = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = pixel(x, y);
      yellow += p[0] > 230 && p[1] > 190 && p[2] < 170;
      cyan += p[2] > 230 && p[1] > 190 && p[0] < 170;
    }
  EXPECT_GT(yellow, 1000);
  EXPECT_EQ(cyan, 0);
}

TEST(LoadingPictureDecodeTest, BrokenCopiesThrow) {
  const Bytes good = LoadingPicture();
  ASSERT_GT(good.size(), 1000u) << "build the moxa_data target first";
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"start marker only", {0xFF, 0xD8}},
      {"header cut short", Bytes(good.begin(), good.begin() + 30)},
      {"65535 x 65535 declared", WithDeclaredSize(good, 0xFF, 0xFF)},
      {"0 x 0 declared", WithDeclaredSize(good, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DecodeJpeg(c.bytes.data(), c.bytes.size()), Error);
  }
}

}  // namespace
}  // namespace moxa::platform
