// Dev mode in the real program (window, Mesa, the show's data) with a
// scripted counter and a recording audio module: keys are queued as the
// window system delivers them and take effect at the next frame's message
// step.
#include "app/dev_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "gr/opengl.h"
#include "platform/events.h"
#include "runtime/replay.h"
#include "runtime/timing.h"
#include "tests/support/fakes.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;
using gr::GL;
using Log = std::vector<std::string>;
using Pixels = std::vector<uint8_t>;

class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

TProgramOptions DevOptions() {
  TProgramOptions options;
  options.MessageBoxes = false;
  return options;
}

// Frames of 16 ms on a 1000 Hz counter.
std::vector<int64_t> Readings() { return {1000, 2000, 2016, 2032}; }

Pixels ReadFront() {
  Pixels pixels(640u * 480u * 4u);
  GL.glReadBuffer(GL_FRONT);
  GL.glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  GL.glReadBuffer(GL_BACK);
  return pixels;
}

// Dev mode with a script of actions, each run after the given frame (so a
// queued key is handled by the next frame), and a record of every frame.
class TScriptedDev : public TDevMode {
 public:
  struct TFrame {
    double Shown;  // seconds
    bool Held;
  };

  TScriptedDev(TDemoProgram& program, int frames) : TDevMode(program), program_(program), frames_(frames) {}

  void At(int frame, std::function<void()> action) { actions_[frame].push_back(std::move(action)); }
  void EndFrame(int width, int height) override {
    TDevMode::EndFrame(width, height);
    record_.push_back({ShownSeconds(), program_.HoldsFrame()});
    const int frame = static_cast<int>(record_.size()) - 1;
    for (auto& action : actions_[frame]) action();
  }
  bool Done() const override { return static_cast<int>(record_.size()) >= frames_; }
  const std::vector<TFrame>& Record() const { return record_; }

 private:
  TDemoProgram& program_;
  int frames_;
  std::map<int, std::vector<std::function<void()>>> actions_;
  std::vector<TFrame> record_;
};

struct TDevRun {
  Log Audio;
  std::vector<TScriptedDev::TFrame> Frames;
};

// Runs `frames` frames of dev mode from `startSeconds`, `script` adding actions.
TDevRun RunDev(int frames, double startSeconds, const std::function<void(TScriptedDev&, TDemoProgram&)>& script) {
  TDevRun run;
  testing::FakeCounter counter(1000, Readings());
  testing::FakeAudio audio({}, &run.Audio);
  InFolder in(MOXA_DATA_DIR);
  TProgramOptions options = DevOptions();
  options.StartSeconds = startSeconds;
  TDemoProgram program(options, audio, counter);
  TScriptedDev dev(program, frames);
  script(dev, program);
  program.Start(&dev);
  program.Run();
  run.Frames = dev.Record();
  program.Shutdown();
  return run;
}

double FrameSeconds(double seconds) {
  const int64_t frame = runtime::FrameAtOrAfter(seconds, TDemoProgram::kReplayFps);
  return runtime::TTiming::FrameTime(frame, 100.0 / TDemoProgram::kReplayFps) / 100.0;
}

bool Contains(const Log& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(DevModeTest, KeysSeekToTheCaptureFrameAndClampAtBothEnds) {
  struct Case {
    const char* name;
    double from;  // seconds shown when the key is pressed
    int key;
    bool shift;
    double to;    // expected seconds, before landing on a frame
  };
  const double end = 90.0;  // the script's last stop time, checked below
  const std::vector<Case> cases = {
      {"Right", 20.0, platform::kRightKey, false, 21.0},
      {"Shift+Right", 20.0, platform::kRightKey, true, 30.0},
      {"Left", 20.0, platform::kLeftKey, false, 19.0},
      {"Shift+Left", 20.0, platform::kLeftKey, true, 10.0},
      {"Home", 33.3, platform::kHomeKey, false, 0.0},
      {"Left before 0 clamps", 0.5, platform::kLeftKey, false, 0.0},
      {"Shift+Right past the end clamps", 85.0, platform::kRightKey, true, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double shownAtKey = 0.0, lastFrame = 0.0;
    const TDevRun run = RunDev(4, c.from, [&](TScriptedDev& dev, TDemoProgram& program) {
      dev.At(1, [&, key = c.key, shift = c.shift] {
        shownAtKey = dev.ShownSeconds();
        lastFrame = runtime::TTiming::FrameTime(program.LastFrame(), program.ReplayStep()) / 100.0;
        platform::PushKeyDown(key, shift ? platform::kLeftShift : 0);
      });
    });
    ASSERT_EQ(run.Frames.size(), 4u);
    EXPECT_NEAR(lastFrame, end - 1.0 / 60, 1e-9) << "the last frame before the show's end";
    // Frame 2 is the first drawn after the key.
    const double expected = c.to < 0 ? lastFrame : FrameSeconds(c.to == 0.0 ? 0.0 : shownAtKey - c.from + c.to);
    EXPECT_DOUBLE_EQ(run.Frames[2].Shown, expected);
    EXPECT_FALSE(run.Frames[2].Held);
    char position[64];
    std::snprintf(position, sizeof position, "SetPosition 7 %.4f", expected);
    EXPECT_TRUE(Contains(run.Audio, position)) << "the music moves with the picture to " << position << "\n" << ::testing::PrintToString(run.Audio);
  }
}

TEST(DevModeTest, AClickOnTheTimelineSeeksThere) {
  double clicked = -1.0;
  const TDevRun run = RunDev(4, 5.0, [&](TScriptedDev& dev, TDemoProgram&) {
    dev.At(1, [&] {
      // The lowest row of the window that lies on the timeline, in the middle.
      for (int y = 479; y > 300 && clicked < 0; --y)
        if (const std::optional<double> at = dev.Strip()->TimelineSeconds(320, y)) {
          clicked = *at;
          platform::PushClick(320, y);
        }
      platform::PushClick(320, 5);  // on the show, not the timeline: nothing
    });
  });
  ASSERT_GT(clicked, 40.0);
  ASSERT_LT(clicked, 50.0);
  ASSERT_EQ(run.Frames.size(), 4u);
  EXPECT_DOUBLE_EQ(run.Frames[2].Shown, FrameSeconds(clicked));
}

TEST(DevModeTest, PauseHoldsThePictureAndTheTimeAndResumeGoesOnFromThere) {
  Pixels first, second;
  const int pauseAt = 5, resumeAt = 45;
  const TDevRun run = RunDev(50, 25.0, [&](TScriptedDev& dev, TDemoProgram&) {
    dev.At(pauseAt, [] { platform::PushKeyDown(platform::kSpaceKey); });
    dev.At(pauseAt + 4, [&] { first = ReadFront(); });  // held frames come about 60 a second
    dev.At(pauseAt + 34, [&] { second = ReadFront(); });
    dev.At(resumeAt, [] { platform::PushKeyDown(platform::kSpaceKey); });
  });
  ASSERT_EQ(run.Frames.size(), 50u);
  const double paused = run.Frames[pauseAt].Shown;
  for (int f = pauseAt + 1; f <= resumeAt; ++f) {
    EXPECT_TRUE(run.Frames[f].Held) << f;
    EXPECT_EQ(run.Frames[f].Shown, paused) << f;
  }
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "two read-backs half a second apart while paused";
  EXPECT_FALSE(run.Frames[resumeAt + 1].Held);
  const double resumed = run.Frames[resumeAt + 1].Shown;
  EXPECT_GT(resumed, paused);
  EXPECT_LT(resumed - paused, 0.05) << "the show goes on from the paused time, not after the pause's length";
  EXPECT_TRUE(Contains(run.Audio, "Pause 7"));
  EXPECT_TRUE(Contains(run.Audio, "Resume 7"));
}

TEST(DevModeTest, TheLoopRangeHoldsOverSeveralPasses) {
  const TDevRun run = RunDev(260, 40.0, [](TScriptedDev& dev, TDemoProgram&) {
    dev.At(2, [] { platform::PushKeyDown('['); });
    dev.At(40, [] { platform::PushKeyDown(']'); });  // about 0.6 s later
    dev.At(41, [] { platform::PushKeyDown('l'); });
  });
  ASSERT_EQ(run.Frames.size(), 260u);
  // A key queued after frame k is handled before frame k + 1 is drawn: the time shown is frame k's.
  const double start = run.Frames[2].Shown, end = run.Frames[40].Shown;
  int passes = 0;
  for (size_t f = 43; f < run.Frames.size(); ++f) {
    const double t = run.Frames[f].Shown;
    EXPECT_GE(t, start - 1e-9) << f;
    EXPECT_LT(t, end) << f;
    if (t < run.Frames[f - 1].Shown) ++passes;
  }
  EXPECT_GE(passes, 3) << "the range is played again and again";
}

// Keys typed faster than frames are drawn arrive in one message step; each
// builds on the one before, and a held key's repeats do not undo a toggle.
TEST(DevModeTest, KeysQueuedInOneFrameBuildOnEachOtherAndRepeatsDoNotToggle) {
  const TDevRun run = RunDev(200, 20.0, [](TScriptedDev& dev, TDemoProgram&) {
    dev.At(1, [] {
      for (int key : {platform::kHomeKey, int('['), platform::kRightKey, platform::kRightKey, int(']'), int('l')})
        platform::PushKeyDown(key);
      platform::PushKeyDown('l', 0, true);
      platform::PushKeyDown('[', 0, true);
    });
  });
  ASSERT_EQ(run.Frames.size(), 200u);
  EXPECT_DOUBLE_EQ(run.Frames[2].Shown, 0.0) << "the range starts at Home";
  int passes = 0;
  for (size_t f = 2; f < run.Frames.size(); ++f) {
    EXPECT_LT(run.Frames[f].Shown, 2.0) << f << ": the loop 0 to 2 s holds from the first frame after the range";
    if (run.Frames[f].Shown < run.Frames[f - 1].Shown) ++passes;
  }
  EXPECT_GE(passes, 1) << "the range is played again";
}

}  // namespace
}  // namespace moxa::app
