// The TGA writer against the demo's own TGA reader, and the pictures' shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "gr/tga_loader.h"
#include "tools/pictures.h"
#include "tools/tga_writer.h"

namespace moxa::tools {
namespace {

std::string ToTga(const Image& image) {
  std::ostringstream out;
  WriteTga(out, image);
  return out.str();
}

gr::TImageBuffer ReadBack(const std::string& bytes) {
  std::istringstream in(bytes);
  const std::optional<gr::TTgaFile> file = gr::ReadTga(in);
  if (!file) throw std::runtime_error("the demo's reader refused the picture");
  return gr::TgaToImage(*file);
}

// A 3 x 2 picture whose every byte is distinct.
Image Numbered(int channels) {
  Image image(3, 2, channels);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(10 + i);
  return image;
}

class TgaLayout : public ::testing::TestWithParam<int> {};

TEST_P(TgaLayout, HeaderAndBottomUpRowsAreWhatTheDemoReaderExpects) {
  const int channels = GetParam();
  const Image image = Numbered(channels);
  const std::string bytes = ToTga(image);

  ASSERT_EQ(bytes.size(), 18u + image.pixels.size());
  EXPECT_EQ(bytes[0], 0);  // no image ID
  EXPECT_EQ(bytes[1], 0);  // no colour map
  EXPECT_EQ(bytes[2], channels == 1 ? 3 : 2);
  EXPECT_EQ(bytes[12], 3);
  EXPECT_EQ(bytes[14], 2);
  EXPECT_EQ(bytes[16], channels * 8);
  EXPECT_EQ(bytes[17], channels == 4 ? 8 : 0);  // alpha bits; origin bits 0: bottom row first

  // The first stored pixel is the picture's lower left one, blue first.
  const uint8_t* lower_left = image.At(0, 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[18]), channels == 1 ? lower_left[0] : lower_left[2]);

  // The demo's reader gives its first row as the picture's bottom row, in R, G, B(, A).
  const gr::TImageBuffer read = ReadBack(bytes);
  ASSERT_EQ(read.Width, 3);
  ASSERT_EQ(read.Height, 2);
  ASSERT_EQ(read.Bits, channels * 8);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      for (int c = 0; c < channels; ++c) {
        const size_t at = (static_cast<size_t>(y) * 3 + x) * channels + c;
        EXPECT_EQ(read.Pixels[at], image.At(x, 1 - y)[c]) << x << "," << y << " channel " << c;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, TgaLayout, ::testing::Values(1, 3, 4));

TEST(TgaWriter, RefusesPicturesItCannotWriteTruthfully) {
  Image two_channels(2, 2, 2);
  EXPECT_THROW(ToTga(two_channels), std::invalid_argument);
  Image short_buffer(4, 4, 3);
  short_buffer.pixels.pop_back();
  EXPECT_THROW(ToTga(short_buffer), std::invalid_argument);
  Image empty;
  EXPECT_THROW(ToTga(empty), std::invalid_argument);
}

struct PictureCase {
  const char* name;
  Image (*make)();
  int width, height, channels;
};

class DemoPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DemoPicture, HasItsSizeAndDepthAndReadsBack) {
  const PictureCase& c = GetParam();
  const gr::TImageBuffer read = ReadBack(ToTga(c.make()));
  EXPECT_EQ(read.Width, c.width);
  EXPECT_EQ(read.Height, c.height);
  EXPECT_EQ(read.Bits, c.channels * 8);
}

INSTANTIATE_TEST_SUITE_P(
    Show, DemoPicture,
    ::testing::Values(PictureCase{"BLOM_BG", MakeFlowerBackground, 640, 480, 3},
                      PictureCase{"kretslopp_bak24", MakeCycleBackground, 640, 480, 3},
                      PictureCase{"bg1", MakeDuskBackground, 640, 480, 3},
                      PictureCase{"BLOM_FG", MakeFlowerForeground, 640, 480, 4},
                      PictureCase{"CHROMIC", MakeChromeMap, 256, 256, 3},
                      PictureCase{"moln_fade", MakeWipeMask, 256, 256, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Column x of the mask is the wipe at progress x / 255: it must start from
// nothing, end with everything, never step back, and not be a straight edge.
TEST(WipeMask, EveryRowRisesFromNothingToEverythingAlongAFrontThatIsNotStraight) {
  const Image mask = MakeWipeMask();
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const uint8_t v = mask.At(x, y)[0];
      if (x < kMaskFirstOpen) {
        ASSERT_EQ(v, 0) << x << "," << y;
      }
      if (x >= kMaskFullFrom) {
        ASSERT_EQ(v, 255) << x << "," << y;
      }
      if (x > 0) {
        ASSERT_GE(v, mask.At(x - 1, y)[0]) << x << "," << y;
      }
    }
  }
  bool ragged = false;
  for (int x = 0; x < mask.width && !ragged; ++x) {
    int low = 255, high = 0;
    for (int y = 0; y < mask.height; ++y) {
      low = std::min<int>(low, mask.At(x, y)[0]);
      high = std::max<int>(high, mask.At(x, y)[0]);
    }
    ragged = low < 32 && high > 224;
  }
  EXPECT_TRUE(ragged) << "at no moment do some rows show nothing while others show the picture";
}

TEST(FlowerForeground, IsTransparentAroundItsShapes) {
  const Image fg = MakeFlowerForeground();
  size_t clear = 0, solid = 0;
  for (size_t i = 3; i < fg.pixels.size(); i += 4) {
    clear += fg.pixels[i] == 0;
    solid += fg.pixels[i] == 255;
  }
  const size_t count = fg.pixels.size() / 4;
  EXPECT_EQ(fg.At(fg.width / 2, fg.height / 2)[3], 0) << "the middle of the screen stays open";
  EXPECT_GT(clear, count / 2);
  EXPECT_GT(solid, count / 10);
}

// Sphere mapping puts reflections of upward directions at the top of the map;
// an upside-down map would show the ground where the sky should be.
TEST(ChromeMap, HasTheSkyAboveTheGround) {
  const Image map = MakeChromeMap();
  auto blueness = [&](int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = map.width / 4; x < map.width * 3 / 4; ++x) {
        const uint8_t* p = map.At(x, y);
        sum += p[2] - (p[0] + p[1]) * 0.5;
      }
    }
    return sum / ((y1 - y0) * map.width / 2);
  };
  EXPECT_GT(blueness(map.height / 8, map.height * 3 / 8), 40.0);
  EXPECT_LT(blueness(map.height * 5 / 8, map.height * 7 / 8), 0.0);
}

}  // namespace
}  // namespace moxa::tools
