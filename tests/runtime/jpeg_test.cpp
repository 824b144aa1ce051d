#include "platform/jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"

namespace moxa::platform {
namespace {

RgbImage Gradient(int width, int height) {
  RgbImage image;
  image.Width = width;
  image.Height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      image.Pixels.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
      image.Pixels.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
      image.Pixels.push_back(128);
    }
  return image;
}

bool HasMarker(const std::vector<uint8_t>& bytes, uint8_t marker) {
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
  return false;
}

TEST(JpegTest, EncodesBaselineAndDecodesBackCloseToTheSource) {
  const RgbImage source = Gradient(80, 60);
  const std::vector<uint8_t> bytes = EncodeJpeg(source, 95);
  EXPECT_TRUE(HasMarker(bytes, 0xC0));   // baseline frame
  EXPECT_FALSE(HasMarker(bytes, 0xC2));  // no progressive frame
  const RgbImage decoded = DecodeJpeg(bytes.data(), bytes.size());
  ASSERT_EQ(decoded.Width, 80);
  ASSERT_EQ(decoded.Height, 60);
  ASSERT_EQ(decoded.Pixels.size(), source.Pixels.size());
  // Rows stay top first: the green ramp grows downwards.
  int worst = 0;
  for (size_t i = 0; i < source.Pixels.size(); ++i)
    worst = std::max(worst, std::abs(int(source.Pixels[i]) - int(decoded.Pixels[i])));
  EXPECT_LE(worst, 12);
}

// Broken input never reads outside the bytes or sizes a buffer from a bad
// header: each case ends in Error (the sanitizer build checks the rest).
TEST(JpegTest, BrokenInputThrows) {
  const std::vector<uint8_t> good = EncodeJpeg(Gradient(32, 16), 90);
  std::vector<uint8_t> huge = good;
  // The SOF0 segment: FF C0, length (2), precision (1), height (2), width (2).
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
      break;
    }
  std::vector<uint8_t> zeroWidth = good;
  for (size_t i = 0; i + 8 < zeroWidth.size(); ++i)
    if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
      zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
      break;
    }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"start marker only", {0xFF, 0xD8}},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"65535 x 65535 declared", huge},
      {"zero width declared", zeroWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DecodeJpeg(c.bytes.data(), c.bytes.size()), Error);
  }
  // Losing the tail after the header: libjpeg fills the rest, no overrun.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  try {
    const RgbImage image = DecodeJpeg(cut.data(), cut.size());
    EXPECT_EQ(image.Pixels.size(), 32u * 16u * 3u);
  } catch (const Error&) {
  }
}

TEST(JpegTest, EncodeRejectsPixelsThatDoNotMatchTheSize) {
  RgbImage image = Gradient(4, 4);
  image.Pixels.pop_back();
  EXPECT_THROW(EncodeJpeg(image, 90), Error);
  image.Width = 0;
  EXPECT_THROW(EncodeJpeg(image, 90), Error);
}

// The picture the build made: 640 x 480 baseline, black around two bands of
// yellow letters with an orange glow.
TEST(JpegTest, TheLoadingPictureIsBaseline640x480WithYellowLettersOnBlack) {
  std::ifstream in(std::string(MOXA_DATA_DIR) + "/loading.jpg", std::ios::binary);
  ASSERT_TRUE(in) << "build the moxa_data target first";
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(HasMarker(bytes, 0xC0));
  EXPECT_FALSE(HasMarker(bytes, 0xC2));
  const RgbImage image = DecodeJpeg(bytes.data(), bytes.size());
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 480);
  auto pixel = [&](int x, int y) { return &image.Pixels[(static_cast<size_t>(y) * 640 + x) * 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 20}, {320, 460}}) {
    const uint8_t* p = pixel(x, y);
    EXPECT_LT(p[0] + p[1] + p[2], 12) << x << "," << y;
  }
  // Rows holding letter-yellow pixels (red and green high, blue low) form two bands, upper one first.
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y) {
    int yellow = 0;
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = pixel(x, y);
      if (p[0] > 230 && p[1] > 190 && p[2] < 170) ++yellow;
    }
    if (yellow > 8) rows.push_back(y);
  }
  ASSERT_FALSE(rows.empty());
  int bands = 1;
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i] != rows[i - 1] + 1) ++bands;
  EXPECT_EQ(bands, 2);
  EXPECT_GT(rows.front(), 120);
  EXPECT_LT(rows.back(), 360);
  // Orange glow just outside the letters: red clearly above blue.
  int glow = 0;
  for (int y = rows.front() - 6; y < rows.front() - 2; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = pixel(x, y);
      if (p[0] > 40 && p[0] > p[2] + 30) ++glow;
    }
  EXPECT_GT(glow, 50);
}

}  // namespace
}  // namespace moxa::platform
