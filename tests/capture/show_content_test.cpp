// End-to-end checks of the real show through capture: at times chosen from
// the sync script (read with the real reader), the captured frames show what
// the script says. One capture run makes a contact sheet (one tile per whole
// second, each the frame averaged down 4 x 4); the checks compare regions of
// tiles with the source pictures and with each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_output.h"
#include "gr/tga_loader.h"
#include "parts/boll.h"
#include "platform/linux/png_reader.h"
#include "sync/demo_sync.h"
#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<double, 3>;

constexpr int kFps = 60;
constexpr int kSheetSeconds = 48;  // the checks' times all lie before this

// The still images of the content table and their pictures.
const std::vector<std::pair<std::string, std::string>> kStills = {
    {"FUZZY", "BLOM_BG.tga"}, {"CLEAN", "kretslopp_bak24.tga"}, {"NICEBG1", "bg1.tga"}};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Demo time of show frame n, computed as the clock computes it.
double FrameTime(int64_t n) { return static_cast<double>(n) * 100.0 / kFps; }

// A rectangle of an RGB image, addressed in fractions of its size (0..1, y down).
struct TRegionView {
  const platform::RgbImage* Image;
  int Left, Top, Width, Height;
  bool BottomUp = false;

  Rgb Mean(double x0, double y0, double x1, double y1) const {
    const int ax = Left + static_cast<int>(x0 * Width), bx = Left + static_cast<int>(x1 * Width);
    int ay = static_cast<int>(y0 * Height), by = static_cast<int>(y1 * Height);
    if (BottomUp) std::tie(ay, by) = std::make_pair(Height - by, Height - ay);
    Rgb sum{};
    for (int y = Top + ay; y < Top + by; ++y)
      for (int x = ax; x < bx; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += Image->At(x, y)[c];
    const double count = static_cast<double>(bx - ax) * (by - ay);
    for (double& s : sum) s /= count;
    return sum;
  }
};

double Difference(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

double Brightness(const Rgb& c) { return (c[0] + c[1] + c[2]) / 3.0; }

platform::RgbImage LoadPicture(const std::string& name) {
  std::ifstream file(fs::path(MOXA_DATA_DIR) / name, std::ios::binary);
  const std::optional<gr::TTgaFile> tga = gr::ReadTga(file);
  if (!tga) throw std::runtime_error("cannot read " + name);
  const gr::TImageBuffer image = gr::TgaToImage(*tga);
  platform::RgbImage rgb;
  rgb.Width = image.Width;
  rgb.Height = image.Height;
  const int bytes = image.Bits / 8;
  for (size_t i = 0; i + bytes <= image.Pixels.size(); i += bytes)
    for (int c = 0; c < 3; ++c) rgb.Pixels.push_back(image.Pixels[i + (bytes >= 3 ? c : 0)]);
  return rgb;
}

class ShowContentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_ = sync::TMp3SyncTokenizer(std::string(MOXA_DATA_DIR) + "/sync.vrb").SyncModel;
    const fs::path sheet = fs::path(testing::MakeTempDirectory("show-sheet")) / "sheet.png";
    const TDemoRun run = RunDemo({"--contact-sheet", sheet.string(), "--to", std::to_string(kSheetSeconds)});
    runStatus_ = run.Status;
    runOutput_ = run.Output;
    if (run.Status == 0) sheet_ = platform::ReadPngFile(sheet.string());
  }

  void SetUp() override { ASSERT_EQ(runStatus_, 0) << runOutput_; }

  static TRegionView Tile(int second) {
    using Sheet = capture::TContactSheet;
    return {&sheet_, Sheet::kGap + (second % Sheet::kSheetColumns) * (Sheet::kTileWidth + Sheet::kGap),
            Sheet::kGap + (second / Sheet::kSheetColumns) * (Sheet::kTileHeight + Sheet::kGap), Sheet::kTileWidth,
            Sheet::kTileHeight};
  }

  static TRegionView Picture(const platform::RgbImage& picture) {
    return {&picture, 0, 0, picture.Width, picture.Height, true};
  }

  // Upper-cased names of the script parts live at demo time t, in script order.
  static std::vector<std::string> LiveParts(double t) {
    std::vector<std::string> names;
    for (size_t i = 0; i < model_.Parts.size(); ++i)
      if (sync::PartIsLive(model_, static_cast<int32_t>(i), t)) names.push_back(Upper(model_.Parts[i].Name));
    return names;
  }

  static std::string StillPicture(const std::string& name) {
    for (const auto& [part, picture] : kStills)
      if (part == name) return picture;
    return {};
  }

  // How many times the knot has been drawn up to and including show frame n.
  static int64_t KnotRenders(int64_t n) {
    int64_t renders = 0;
    for (int64_t m = 0; m <= n; ++m)
      for (const std::string& name : LiveParts(FrameTime(m))) renders += name == "BOLL";
    return renders;
  }

  // The veil's value after show frame n: the last dot a live "fade" part got
  // (dots with previous time <= Frame < time); 1000 (opaque) before any.
  static double VeilValue(int64_t n) {
    double value = 1000.0;
    for (int64_t m = 0; m <= n; ++m) {
      const double t = FrameTime(m), previous = t - 100.0 / kFps;
      for (size_t i = 0; i < model_.Parts.size(); ++i) {
        const sync::TPart& part = model_.Parts[i];
        if (Upper(part.Name) != "FADE" || !sync::PartIsLive(model_, static_cast<int32_t>(i), t)) continue;
        for (int32_t channel : part.ChannelNumbers)
          for (const sync::TSyncDot& dot : model_.Channels.at(channel - 1).Dots)
            if (dot.Frame >= previous && dot.Frame < t && !dot.Values.empty()) value = dot.Values[0];
      }
    }
    return value;
  }

  static sync::TSyncDemo model_;
  static int runStatus_;
  static std::string runOutput_;
  static platform::RgbImage sheet_;
};

sync::TSyncDemo ShowContentTest::model_;
int ShowContentTest::runStatus_ = -1;
std::string ShowContentTest::runOutput_;
platform::RgbImage ShowContentTest::sheet_;

// A frame in which a plain still image is the only live part is that picture,
// stretched over the screen, the right way up.
TEST_F(ShowContentTest, StillImageAloneShowsItsPicture) {
  int checked = 0;
  for (int second = 1; second < kSheetSeconds && checked < 2; ++second) {
    const std::vector<std::string> live = LiveParts(FrameTime(second * kFps));
    if (live.size() != 1 || StillPicture(live[0]).empty()) continue;
    SCOPED_TRACE(live[0] + " at " + std::to_string(second) + " s");
    const platform::RgbImage picture = LoadPicture(StillPicture(live[0]));
    for (int row = 0; row < 6; ++row)
      for (int column = 0; column < 8; ++column) {
        const double x0 = column / 8.0, y0 = row / 6.0, x1 = x0 + 1 / 8.0, y1 = y0 + 1 / 6.0;
        EXPECT_LT(Difference(Tile(second).Mean(x0, y0, x1, y1), Picture(picture).Mean(x0, y0, x1, y1)), 10.0)
            << "block " << column << ", " << row;
      }
    ++checked;
  }
  EXPECT_GE(checked, 1) << "no whole second with a still image alone before " << kSheetSeconds << " s";
}

// The knot enters from the right, sliding by its speed times each frame's
// delta; at depth 500 the view reaches about 243 units to each side. While
// its centre is 120 to 220 units right of the middle, the left half is the
// background picture and the right quarter is not.
TEST_F(ShowContentTest, KnotIsOnTheRightAsItEnters) {
  std::optional<int> chosen;
  std::string background;
  for (int second = 1; second < kSheetSeconds && !chosen; ++second) {
    const std::vector<std::string> live = LiveParts(FrameTime(second * kFps));
    if (live.size() != 2 || live[1] != "BOLL" || StillPicture(live[0]).empty()) continue;
    const double x = parts::TBoll::kStartX - parts::TBoll::kSlidePerHundredth * (100.0 / kFps) *
                                                 static_cast<double>(KnotRenders(static_cast<int64_t>(second) * kFps));
    if (x >= 120.0 && x <= 220.0) chosen = second, background = live[0];
  }
  ASSERT_TRUE(chosen) << "no whole second with the knot entering over a still image";
  SCOPED_TRACE("knot over " + background + " at " + std::to_string(*chosen) + " s");
  const platform::RgbImage picture = LoadPicture(StillPicture(background));
  const TRegionView frame = Tile(*chosen);
  double left = 0.0, right = 0.0;
  for (int row = 0; row < 12; ++row) {
    const double y0 = row / 12.0, y1 = y0 + 1 / 12.0;
    for (int column = 0; column < 16; ++column) {
      const double x0 = column / 16.0, x1 = x0 + 1 / 16.0;
      const double difference = Difference(frame.Mean(x0, y0, x1, y1), Picture(picture).Mean(x0, y0, x1, y1));
      if (column < 8) left = std::max(left, difference);
      if (column >= 12) right = std::max(right, difference);
    }
  }
  EXPECT_LT(left, 10.0);
  EXPECT_GT(right, 20.0);
}

// The veil darkens the frame by its value: at whole seconds where it lies over
// the second picture, the picture's left and right edges (beyond the reach of
// the logo turning in the middle) are the same edges one second before the
// veil, times (1 - value / 1000); a larger value is darker.
TEST_F(ShowContentTest, VeilDarkensByItsValue) {
  const std::array<std::array<double, 4>, 2> edges = {{{0.0, 0.3, 0.1, 0.7}, {0.9, 0.3, 1.0, 0.7}}};
  const auto edgeMean = [&](int second, int edge) {
    const auto& e = edges[edge];
    return Tile(second).Mean(e[0], e[1], e[2], e[3]);
  };
  std::vector<std::pair<double, double>> veiled;  // (value, edge brightness)
  std::optional<int> reference;
  for (int second = 1; second < kSheetSeconds; ++second) {
    const std::vector<std::string> live = LiveParts(FrameTime(second * kFps));
    if (live.empty() || live[0] != "CLEAN") continue;
    if (std::find(live.begin(), live.end(), "FADE") == live.end()) {
      reference = second;
      continue;
    }
    const double value = VeilValue(static_cast<int64_t>(second) * kFps);
    if (!reference || value < 50.0 || value > 950.0) continue;
    SCOPED_TRACE("veil " + std::to_string(value) + " at " + std::to_string(second) + " s");
    for (int edge = 0; edge < 2; ++edge) {
      const Rgb before = edgeMean(*reference, edge), now = edgeMean(second, edge);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(now[c], before[c] * (1.0 - value / 1000.0), 2.0) << "edge " << edge;
    }
    veiled.emplace_back(value, Brightness(edgeMean(second, 0)) + Brightness(edgeMean(second, 1)));
  }
  ASSERT_GE(veiled.size(), 2u) << "the script has no veil ramp over the second picture before "
                               << kSheetSeconds << " s";
  // The reference edges are the picture itself (nothing else drawn there), and bright enough to tell.
  const platform::RgbImage clean = LoadPicture(StillPicture("CLEAN"));
  for (int edge = 0; edge < 2; ++edge) {
    const auto& e = edges[edge];
    EXPECT_LT(Difference(edgeMean(*reference, edge), Picture(clean).Mean(e[0], e[1], e[2], e[3])), 2.0);
  }
  std::sort(veiled.begin(), veiled.end());
  EXPECT_GT(veiled.front().second, veiled.back().second + 15.0);
}

}  // namespace
}  // namespace moxa::capture_test
