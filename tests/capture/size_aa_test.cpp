// Capture at other sizes and with antialiasing, on the real program: the
// picture keeps 4:3 with black bars and shows what a 640 x 480 frame shows;
// --aa smooths the edges of what is drawn and stays the same from run to run;
// bad sizes and sample counts are command-line errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/png_reader.h"
#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;

// The one frame at `seconds` of a capture at 10 fps with `extra` options.
platform::RgbImage CaptureFrame(const std::string& seconds, const std::vector<std::string>& extra,
                                std::vector<uint8_t>* bytes = nullptr) {
  const fs::path dir = testing::MakeTempDirectory("sized");
  std::vector<std::string> args = {"--capture", dir.string(), "--fps", "10", "--from", seconds, "--to",
                                   std::to_string(std::stod(seconds) + 0.1)};
  args.insert(args.end(), extra.begin(), extra.end());
  const TDemoRun run = RunDemo(args);
  EXPECT_EQ(run.Status, 0) << run.Output;
  const std::vector<fs::path> files = FrameFiles(dir);
  if (files.size() != 1) {
    ADD_FAILURE() << files.size() << " frames";
    return {};
  }
  if (bytes) *bytes = FileBytes(files[0]);
  return platform::ReadPngFile(files[0].string());
}

double Luma(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// The mean of the region's pixels that fall on reference pixel (x, y) when
// the region is laid over the 640 x 480 reference.
void RegionMean(const platform::RgbImage& image, int left, int top, int width, int height, int x, int y,
                double out[3]) {
  const int x0 = left + x * width / 640, x1 = std::max(x0 + 1, left + (x + 1) * width / 640);
  const int y0 = top + y * height / 480, y1 = std::max(y0 + 1, top + (y + 1) * height / 480);
  out[0] = out[1] = out[2] = 0;
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx)
      for (int c = 0; c < 3; ++c) out[c] += image.At(xx, yy)[c];
  for (int c = 0; c < 3; ++c) out[c] /= static_cast<double>((x1 - x0) * (y1 - y0));
}

// At 28.3 s the chrome knot is in the middle over the orbits picture: smooth
// areas, highlights and hard edges.
TEST(CaptureSizeTest, OtherShapesLetterboxThePictureAFrameOf640x480Shows) {
  struct Case {
    std::string Size;
    int Width, Height, Left, Top, PictureWidth, PictureHeight;
  };
  const platform::RgbImage reference = CaptureFrame("28.3", {});
  ASSERT_EQ(reference.Width, 640);
  for (const Case& c : {Case{"1920x1080", 1920, 1080, 240, 0, 1440, 1080}, Case{"800x800", 800, 800, 0, 100, 800, 600}}) {
    SCOPED_TRACE(c.Size);
    const platform::RgbImage frame = CaptureFrame("28.3", {"--size", c.Size});
    ASSERT_EQ(frame.Width, c.Width);
    ASSERT_EQ(frame.Height, c.Height);
    int litBar = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) {
        const bool inside = x >= c.Left && x < c.Left + c.PictureWidth && y >= c.Top && y < c.Top + c.PictureHeight;
        const uint8_t* p = frame.At(x, y);
        if (!inside && (p[0] | p[1] | p[2]) != 0) ++litBar;
      }
    EXPECT_EQ(litBar, 0) << "pixels in the bars that are not black";
    // Edges land a little differently at another size; on the whole the
    // picture is the same.
    double total = 0.0;
    int far = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        double mean[3];
        RegionMean(frame, c.Left, c.Top, c.PictureWidth, c.PictureHeight, x, y, mean);
        double difference = 0.0;
        for (int ch = 0; ch < 3; ++ch) difference += std::abs(mean[ch] - reference.At(x, y)[ch]) / 3.0;
        total += difference;
        if (difference > 48.0) ++far;
      }
    EXPECT_LT(total / (640.0 * 480.0), 4.0);
    EXPECT_LT(far, 640 * 480 / 100);
  }
}

// Along each row, the places where the picture goes from dark (luma below
// 100) to the white logo (above 235): straight from one pixel to the next, or
// through one pixel of a shade between.
struct TEdges {
  int Direct = 0;
  int Between = 0;
};

TEdges LogoEdges(const platform::RgbImage& image) {
  TEdges edges;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x + 2 < image.Width; ++x) {
      const double a = Luma(image.At(x, y)), b = Luma(image.At(x + 1, y)), c = Luma(image.At(x + 2, y));
      if ((a < 100 && b > 235) || (a > 235 && b < 100)) ++edges.Direct;
      if (b >= 100 && b <= 235 && ((a < 100 && c > 235) || (a > 235 && c < 100))) ++edges.Between;
    }
  return edges;
}

// At 40 s the white logo turns over the dark orbits picture: at --aa 1 its
// edges step from dark to white between neighbouring pixels; at --aa 4 a
// pixel of a shade between lies across most of them.
TEST(CaptureAntialiasTest, FourSamplesGiveShadesAcrossTheLogosEdgesTheSameEachRun) {
  const platform::RgbImage plain = CaptureFrame("40", {});
  std::vector<uint8_t> first, second;
  const platform::RgbImage smooth = CaptureFrame("40", {"--aa", "4"}, &first);
  CaptureFrame("40", {"--aa", "4"}, &second);
  EXPECT_EQ(first, second) << "two runs at --aa 4 differ";
  const TEdges hard = LogoEdges(plain), soft = LogoEdges(smooth);
  EXPECT_GT(hard.Direct, 300) << "no logo edges at 40 s?";
  EXPECT_LT(hard.Between, hard.Direct / 10) << hard.Between << " edges with a shade between at --aa 1";
  EXPECT_GT(soft.Between, soft.Direct) << soft.Direct << " edges still straight from dark to white at --aa 4";
  EXPECT_GT(soft.Between, 10 * hard.Between + 50);
}

TEST(CaptureOptionsE2eTest, BadSizesAndSampleCountsAreOneLineErrorsWithStatusTwo) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::string dir = testing::MakeTempDirectory("bad-size");
  const std::string sizeRule = "--size needs WIDTHxHEIGHT (like 1920x1080), each side from 64 to 8192, not ";
  for (const Case& c : {Case{{"--size", "0x0"}, sizeRule + "'0x0'"}, Case{{"--size", "99999x10"}, sizeRule + "'99999x10'"},
                        Case{{"--size", "abc"}, sizeRule + "'abc'"},
                        Case{{"--aa", "3"}, "--aa needs 1, 2, 4 or 8 samples per pixel, not '3'"}}) {
    std::vector<std::string> args = {"--capture", dir};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TDemoRun run = RunDemo(args);
    EXPECT_EQ(run.Status, 2) << c.Args[1];
    // The error's line, then the usage line every command-line error ends with.
    EXPECT_EQ(run.Output.substr(0, run.Output.find('\n') + 1), "moxa-demo: " + c.Message + "\n");
    EXPECT_FALSE(fs::exists(fs::path(dir) / "frame-000000.png"));
  }
}

}  // namespace
}  // namespace moxa::capture_test
