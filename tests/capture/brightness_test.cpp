// The whole show captured at 30 frames per second, looked at for pops: a frame
// whose mean brightness (luma, 0 to 1) jumps by more than 0.08 from the frame
// before must fall on a moment the sync script marks, a dot of a channel (the
// beat) or a part's start. Nothing else may appear or vanish in one frame.
//
// The frame's mean hides a pop of a small area, such as the flower overlay
// vanishing over the first picture (0.02 on the mean, 0.17 on the frame's
// upper right twelfth), so each twelfth of the frame (a 4 x 3 grid) is held
// to the same rule with a step of 0.15.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/png_reader.h"
#include "sync/demo_sync.h"
#include "tests/capture/run_demo.h"

namespace moxa::capture_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFps = 30;
constexpr double kFrameJump = 0.08;
constexpr double kBlockJump = 0.15;
constexpr int kColumns = 4, kRows = 3;

struct Brightness {
  double Frame = 0.0;
  std::array<double, kColumns * kRows> Blocks{};
};

Brightness Measure(const platform::RgbImage& image) {
  Brightness b;
  std::array<double, kColumns * kRows> counts{};
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      const uint8_t* p = image.At(x, y);
      const double luma = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
      const size_t block = static_cast<size_t>(y * kRows / image.Height * kColumns + x * kColumns / image.Width);
      b.Frame += luma;
      b.Blocks[block] += luma;
      counts[block] += 1.0;
    }
  b.Frame /= static_cast<double>(image.Width) * image.Height;
  for (size_t i = 0; i < b.Blocks.size(); ++i) b.Blocks[i] /= counts[i];
  return b;
}

// Every dot of every channel and every part's start, in hundredths.
std::vector<double> MarkedMoments(const sync::TSyncDemo& show) {
  std::vector<double> moments;
  for (const sync::TSyncChannel& channel : show.Channels)
    for (const sync::TSyncDot& dot : channel.Dots) moments.push_back(dot.Frame);
  for (const sync::TPart& part : show.Parts) moments.push_back(part.StartTime);
  return moments;
}

// A change at a moment m first shows in the first frame after it (a part is
// live when start < t; a dot is due when previous <= m < t): frame n may
// change for the moments from frame n - 1's time to its own.
bool FallsOnAMark(const std::vector<double>& moments, int64_t frame) {
  const double t = frame * 100.0 / kFps, previous = (frame - 1) * 100.0 / kFps;
  return std::any_of(moments.begin(), moments.end(),
                     [&](double m) { return m >= previous - 1e-6 && m <= t + 1e-6; });
}

TEST(ShowBrightnessTest, EveryJumpFallsOnABeatDotOrAPartStart) {
  const fs::path dir = testing::MakeTempDirectory("brightness");
  const TDemoRun run = RunDemo({"--capture", dir.string(), "--fps", std::to_string(kFps)}, {}, 580.0);
  ASSERT_EQ(run.Status, 0) << run.Output;
  const std::vector<double> moments =
      MarkedMoments(sync::TMp3SyncTokenizer(std::string(MOXA_DATA_DIR) + "/sync.vrb").SyncModel);
  const std::vector<fs::path> files = FrameFiles(dir);
  ASSERT_GT(files.size(), 80u * kFps);

  Brightness before;
  int failures = 0;
  for (size_t n = 0; n < files.size() && failures < 10; ++n) {
    const Brightness now = Measure(platform::ReadPngFile(files[n].string()));
    fs::remove(files[n]);  // the whole show would take half a gigabyte
    if (n == 0 || FallsOnAMark(moments, static_cast<int64_t>(n))) {
      before = now;
      continue;
    }
    std::ostringstream where;
    where << "frame " << n << " (" << static_cast<double>(n) / kFps << " s)";
    if (std::abs(now.Frame - before.Frame) > kFrameJump) {
      ADD_FAILURE() << where.str() << ": mean brightness " << before.Frame << " -> " << now.Frame;
      ++failures;
    }
    for (size_t i = 0; i < now.Blocks.size(); ++i) {
      if (std::abs(now.Blocks[i] - before.Blocks[i]) > kBlockJump) {
        ADD_FAILURE() << where.str() << ": block " << i % kColumns << ", " << i / kColumns << " "
                      << before.Blocks[i] << " -> " << now.Blocks[i];
        ++failures;
      }
    }
    before = now;
  }
}

}  // namespace
}  // namespace moxa::capture_test
