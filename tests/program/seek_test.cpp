// Seeking replays the show without drawing and then draws: the frame drawn
// after a seek must be the frame a run from 0 at the same fixed step draws,
// byte for byte, wherever the run was before. One program runs every frame
// from 0 (reading back the frames of a table), then seeks to each table frame
// in a scrambled order (back and forth) and reads back the frame drawn after
// the seek. The view is 160 x 120 (the show's aspect) to keep the full run
// short; what builds up frame by frame is the same at any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/overlay.h"
#include "app/program.h"
#include "app/status_strip.h"
#include "gr/opengl.h"
#include "platform/debug.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"
#include "tests/support/fakes.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;
using gr::GL;
using Pixels = std::vector<uint8_t>;

constexpr int kViewWidth = 160;
constexpr int kViewHeight = 120;
constexpr int kFps = 60;

class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

const std::vector<uint8_t>& LoadingPicture() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream file(fs::path(MOXA_DATA_DIR) / "loading.jpg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }();
  return bytes;
}

TProgramOptions FixedStepOptions() {
  TProgramOptions options;
  options.LoadingPicture = LoadingPicture().data();
  options.LoadingPictureSize = LoadingPicture().size();
  options.MessageBoxes = false;
  options.Mute = true;
  options.FixedStepHundredths = 100.0 / kFps;
  return options;
}

Pixels ReadView() {
  Pixels pixels(static_cast<size_t>(kViewWidth * kViewHeight * 4));
  GL.glReadPixels(0, 0, kViewWidth, kViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// A seek in a running show rebuilds every part's state and every OpenGL
// state the program sets exactly (a show started at the frame, in a fresh
// context, draws the run's frame byte for byte: see
// AStartAtAFrameDrawsTheRunsFrameExactly). Yet llvmpipe's mipmap-linear
// sampling (the chrome knot) can round a channel of a pixel one step
// differently after a seek, depending on what the same context drew before
// it (at 25 s: one channel at this size, the same after every seek; with the
// driver's mip-linear filtering off, LP_PERF=no_mip_linear, the frames are
// identical, and drawing the replayed frames for real changes nothing). State
// the replay failed to rebuild changes whole areas, far beyond this allowance.
constexpr int kDriverChannels = 8;

struct TDifference {
  int Channels = 0;  // how many bytes differ
  int Largest = 0;   // by how much at most
};

TDifference Compare(const Pixels& a, const Pixels& b) {
  TDifference difference;
  if (a.size() != b.size()) return {static_cast<int>(std::max(a.size(), b.size())), 255};
  for (size_t k = 0; k < a.size(); ++k) {
    const int step = std::abs(int(a[k]) - int(b[k]));
    if (step == 0) continue;
    ++difference.Channels;
    difference.Largest = std::max(difference.Largest, step);
  }
  return difference;
}

// Phase 1: frames 0 .. last drawn in order, the table's frames kept.
// Phase 2: one seek per frame at its start (before dispatch), the frame kept.
class TSeekProbe : public runtime::TFrameHook {
 public:
  TSeekProbe(std::set<int64_t> frames, std::vector<int64_t> seeks)
      : frames_(std::move(frames)), seeks_(std::move(seeks)) {}

  void Attach(TDemoProgram& program) { program_ = &program; }
  bool ViewSize(int* width, int* height) const override {
    *width = kViewWidth;
    *height = kViewHeight;
    return true;
  }
  void BeginFrame() override {
    if (frame_ > *frames_.rbegin()) program_->SeekToFrame(seeks_[sought_.size()]);
  }
  void EndFrame(int, int) override {
    if (frame_ <= *frames_.rbegin()) {
      if (frames_.count(frame_) != 0) inOrder_[frame_] = ReadView();
    } else {
      sought_.push_back(ReadView());
    }
    ++frame_;
  }
  bool Done() const override { return sought_.size() == seeks_.size(); }

  const std::map<int64_t, Pixels>& InOrder() const { return inOrder_; }
  const std::vector<Pixels>& Sought() const { return sought_; }

 private:
  std::set<int64_t> frames_;
  std::vector<int64_t> seeks_;
  TDemoProgram* program_ = nullptr;
  int64_t frame_ = 0;
  std::map<int64_t, Pixels> inOrder_;
  std::vector<Pixels> sought_;
};

TEST(SeekTest, TheFrameAfterASeekIsTheFrameOfARunFromZero) {
  struct Case {
    double seconds;
    const char* what;
  };
  // Frames at 60 fps. A dot at time t is delivered by the first frame after t.
  const std::vector<Case> cases = {
      {2.5, "inside the first wipe (mask column moves with local time)"},
      {10.0 + 1.0 / kFps, "the frame that delivers a dot step (10 s)"},
      {13.25, "between dot steps, the dot far along its path"},
      {18.0, "inside the second wipe"},
      {25.0, "the knot sliding over the second picture"},
      {40.0, "the logo turning, the knot still live"},
      {46.0, "the veil ramping to black"},
      {60.0 + 1.0 / kFps, "the frame that delivers a veil beat (60 s)"},
      {62.3, "between veil beats"},
      {80.0 + 1.0 / kFps, "the outro's dot step (80 s)"},
      {86.0, "the final fade"},
  };
  std::set<int64_t> frames;
  for (const Case& c : cases) frames.insert(runtime::FrameAtOrAfter(c.seconds, kFps));
  // Back and forth, so each seek starts from a different moment of the show.
  std::vector<int64_t> seeks;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) seeks.push_back(*it);
  for (size_t i = 0; i < seeks.size(); i += 2) seeks.push_back(seeks[i]);

  testing::FakeCounter counter(1000, {1000, 2000, 2016});
  testing::FakeAudio audio;
  InFolder in(MOXA_DATA_DIR);
  TSeekProbe probe(frames, seeks);
  TDemoProgram program(FixedStepOptions(), audio, counter);
  probe.Attach(program);
  program.Start(&probe);
  program.Run();
  program.Shutdown();

  ASSERT_EQ(probe.InOrder().size(), frames.size());
  ASSERT_EQ(probe.Sought().size(), seeks.size());
  for (size_t i = 0; i < seeks.size(); ++i) {
    const int64_t frame = seeks[i];
    std::string what;
    for (const Case& c : cases)
      if (runtime::FrameAtOrAfter(c.seconds, kFps) == frame) what = c.what;
    SCOPED_TRACE("seek " + std::to_string(i) + " to frame " + std::to_string(frame) + ": " + what);
    const TDifference difference = Compare(probe.Sought()[i], probe.InOrder().at(frame));
    EXPECT_TRUE(difference.Channels <= kDriverChannels && difference.Largest <= 1)
        << "the frame differs from the run's in " << difference.Channels << " channels, by up to "
        << difference.Largest;
  }
  // Frames that differ from one another, so equality above is not an accident.
  EXPECT_NE(probe.InOrder().at(*frames.begin()), probe.InOrder().at(*frames.rbegin()));
}

// Starts the show at a frame past 0 and draws that one frame, kept.
class TStartAt : public runtime::TFrameHook {
 public:
  explicit TStartAt(int64_t frame) : frame_(frame) {}
  int64_t StartFrame() const override { return frame_; }
  bool ViewSize(int* width, int* height) const override {
    *width = kViewWidth;
    *height = kViewHeight;
    return true;
  }
  void EndFrame(int, int) override { drawn_ = ReadView(); }
  bool Done() const override { return !drawn_.empty(); }
  const Pixels& Drawn() const { return drawn_; }

 private:
  int64_t frame_;
  Pixels drawn_;
};

// The frames a start (or a seek) replays draw nothing, so they write no demo
// time to the debug channel: only the drawn frame does, and the replay says
// in one line how many frames it replayed.
TEST(SeekTest, ReplayedFramesWriteOneLineInsteadOfTheirTimes) {
  constexpr int64_t kStart = 600;  // 10 s
  std::vector<std::string> lines;
  const platform::DebugSink previous =
      platform::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
  {
    testing::FakeCounter counter(1000, {1000, 2000, 2016});
    testing::FakeAudio audio;
    InFolder in(MOXA_DATA_DIR);
    TStartAt hook(kStart);
    TDemoProgram program(FixedStepOptions(), audio, counter);
    program.Start(&hook);
    program.Run();
    program.Shutdown();
  }
  platform::SetDebugSink(previous);

  int drawnTimes = 0, otherTimes = 0;  // the drawn frame is at 1000 hundredths
  for (const std::string& line : lines) {
    char* end = nullptr;
    std::strtod(line.c_str(), &end);
    if (line.empty() || *end != '\0') continue;
    ++(line == "1000" ? drawnTimes : otherTimes);
  }
  EXPECT_GT(drawnTimes, 0);
  EXPECT_EQ(otherTimes, 0) << "demo times of replayed frames were written";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Replayed 600 frames without drawing"), 1);
}

// Draws dev mode's overlay (the status strip and a filled box) over every
// frame after reading it back, as dev mode does after each frame.
class TOverlaidProbe : public runtime::TFrameHook {
 public:
  TOverlaidProbe(std::set<int64_t> frames, bool overlay) : frames_(std::move(frames)), overlay_(overlay) {}
  void Started(const sync::TMp3SyncTokenizer& script) override {
    script_ = &script;
    if (overlay_) strip_ = std::make_unique<TStatusStrip>();
  }
  bool ViewSize(int* width, int* height) const override {
    *width = kViewWidth;
    *height = kViewHeight;
    return true;
  }
  void EndFrame(int width, int height) override {
    if (frames_.count(frame_) != 0) kept_[frame_] = ReadView();
    ++frame_;
    if (!overlay_) return;
    const TOverlay overlay(width, height);
    overlay.Fill(0, 0, 50, 50, {1, 0, 0, 0.5f});
    TStripState state;
    state.ShowEnd = 90;
    state.Seconds = frame_ / 60.0;
    state.LoopStart = 1.0;
    state.LoopEnd = 2.0;
    strip_->Draw(overlay, width, height, state, script_->SyncModel);
  }
  bool Done() const override { return frame_ > *frames_.rbegin(); }
  const std::map<int64_t, Pixels>& Kept() const { return kept_; }

 private:
  std::set<int64_t> frames_;
  bool overlay_;
  const sync::TMp3SyncTokenizer* script_ = nullptr;
  std::unique_ptr<TStatusStrip> strip_;
  int64_t frame_ = 0;
  std::map<int64_t, Pixels> kept_;
};

// A show started at a frame (--start, a capture's --from) replays in a fresh
// context and draws exactly the frame a run from 0 draws there, also where
// the chrome knot is drawn (25 s, 30 s) that a seek in a running show may
// round differently.
TEST(SeekTest, AStartAtAFrameDrawsTheRunsFrameExactly) {
  const std::set<int64_t> frames = {150, 601, 1500, 1800, 2760};
  std::map<int64_t, Pixels> run;
  {
    testing::FakeCounter counter(1000, {1000, 2000, 2016});
    testing::FakeAudio audio;
    InFolder in(MOXA_DATA_DIR);
    TOverlaidProbe probe(frames, false);
    TDemoProgram program(FixedStepOptions(), audio, counter);
    program.Start(&probe);
    program.Run();
    program.Shutdown();
    run = probe.Kept();
  }
  ASSERT_EQ(run.size(), frames.size());
  for (const int64_t frame : frames) {
    testing::FakeCounter counter(1000, {1000, 2000, 2016});
    testing::FakeAudio audio;
    InFolder in(MOXA_DATA_DIR);
    TStartAt hook(frame);
    TDemoProgram program(FixedStepOptions(), audio, counter);
    program.Start(&hook);
    program.Run();
    program.Shutdown();
    const TDifference difference = Compare(hook.Drawn(), run.at(frame));
    EXPECT_EQ(difference.Channels, 0) << "frame " << frame << " differs by up to " << difference.Largest;
  }
}

TEST(SeekTest, DevModesOverlayLeavesTheShowsFramesAsTheyWere) {
  const std::set<int64_t> frames = {150, 601, 1100, 1500, 1801};
  std::map<int64_t, Pixels> runs[2];
  for (const bool overlay : {false, true}) {
    testing::FakeCounter counter(1000, {1000, 2000, 2016});
    testing::FakeAudio audio;
    InFolder in(MOXA_DATA_DIR);
    TOverlaidProbe probe(frames, overlay);
    TDemoProgram program(FixedStepOptions(), audio, counter);
    program.Start(&probe);
    program.Run();
    program.Shutdown();
    runs[overlay ? 1 : 0] = probe.Kept();
  }
  ASSERT_EQ(runs[0].size(), frames.size());
  ASSERT_EQ(runs[1].size(), frames.size());
  for (const int64_t frame : frames)
    EXPECT_TRUE(runs[0].at(frame) == runs[1].at(frame)) << "frame " << frame << " differs under the overlay";
}

}  // namespace
}  // namespace moxa::app
