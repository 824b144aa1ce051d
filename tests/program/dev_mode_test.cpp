// Dev mode in the real program (window, Mesa, the show's data) with a
// scripted counter and a recording audio module: keys are queued as the
// window system delivers them and take effect at the next frame's message
// step.
#include "app/dev_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "gr/opengl.h"
#include "platform/events.h"
#include "platform/window.h"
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

// The frame about to be presented: reading the front buffer here gives only
// zeros (llvmpipe under Xvfb), which any two reads agree on.
Pixels ReadFrame() {
  Pixels pixels(640u * 480u * 4u);
  GL.glReadBuffer(GL_BACK);
  GL.glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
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

// The first frame strictly after / the last strictly before `seconds`.
double NextFrameSeconds(double seconds) {
  const double at = FrameSeconds(seconds);
  return at > seconds + 1e-6 ? at : FrameSeconds(at + 1.0 / 60);
}
double PreviousFrameSeconds(double seconds) {
  const int64_t frame = runtime::FrameAtOrAfter(seconds, TDemoProgram::kReplayFps) - 1;
  return runtime::TTiming::FrameTime(std::max<int64_t>(frame, 0), 100.0 / TDemoProgram::kReplayFps) / 100.0;
}

// `.` and `,` pause and step one frame from the time shown, which may lie
// between frames (the show was playing); held, they go on stepping; End goes
// to the last frame.
TEST(DevModeTest, FrameKeysPauseAndStepOneFrameAndEndGoesToTheLastFrame) {
  struct Case {
    const char* name;
    double from;
    std::vector<std::pair<int, bool>> keys;  // key, repeat; all in one message step
    std::function<double(double shown, double last)> expected;
  };
  const std::vector<Case> cases = {
      {"forward from between frames", 20.0, {{'.', false}}, [](double s, double) { return NextFrameSeconds(s); }},
      {"back from between frames", 20.0, {{',', false}}, [](double s, double) { return PreviousFrameSeconds(s); }},
      {"forward twice, the second a repeat", 20.0, {{'.', false}, {'.', true}},
       [](double s, double) { return NextFrameSeconds(NextFrameSeconds(s)); }},
      {"back from frame 0 stays there", 0.0, {{platform::kHomeKey, false}, {',', false}},
       [](double, double) { return 0.0; }},
      {"forward past the last frame stays there", 20.0, {{platform::kEndKey, false}, {'.', false}},
       [](double, double last) { return last; }},
      {"End", 20.0, {{platform::kEndKey, false}}, [](double, double last) { return last; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double shownAtKey = 0.0, lastFrame = 0.0;
    bool pausedAfter = false;
    const TDevRun run = RunDev(6, c.from, [&](TScriptedDev& dev, TDemoProgram& program) {
      dev.At(1, [&] {
        shownAtKey = dev.ShownSeconds();
        lastFrame = runtime::TTiming::FrameTime(program.LastFrame(), program.ReplayStep()) / 100.0;
        for (const auto& [key, repeat] : c.keys) platform::PushKeyDown(key, 0, repeat);
      });
      dev.At(5, [&] { pausedAfter = dev.Paused(); });
    });
    ASSERT_EQ(run.Frames.size(), 6u);
    EXPECT_DOUBLE_EQ(run.Frames[2].Shown, c.expected(shownAtKey, lastFrame));
    EXPECT_FALSE(run.Frames[2].Held) << "the new frame is drawn";
    const bool end = c.keys.size() == 1 && c.keys[0].first == platform::kEndKey;
    EXPECT_EQ(pausedAfter, !end) << "frame steps pause; End does not";
    if (!end) {
      EXPECT_DOUBLE_EQ(run.Frames[5].Shown, run.Frames[2].Shown) << "and the frame is held";
    }
  }
}

// The wheel and + / - zoom the timeline around the time shown; a press on it
// seeks, the moves of one message step while the button is held make one
// seek to the last of them, and after the release moves do nothing.
TEST(DevModeTest, TheTimelineZoomsAroundTheTimeAndDraggingScrubs) {
  double end = 0.0, shownAtZoom = 0.0, shownAtOut = 0.0;
  TTimelineView zoomedIn, zoomedOut, zoomedByKeys;
  int y = -1;
  double pressed = -1.0, dragged = -1.0;
  const TDevRun run = RunDev(12, 30.0, [&](TScriptedDev& dev, TDemoProgram&) {
    dev.At(1, [&] {
      shownAtZoom = dev.ShownSeconds();
      platform::PushWheel(2);
    });
    dev.At(2, [&] {
      zoomedIn = dev.View();
      shownAtOut = dev.ShownSeconds();
      platform::PushWheel(-1);
    });
    dev.At(3, [&] {
      zoomedOut = dev.View();
      platform::PushKeyDown('=', platform::kLeftShift);  // '+' on a US keyboard
      platform::PushKeyDown('-');
      platform::PushKeyDown(platform::kKeypadPlusKey);
    });
    dev.At(4, [&] {
      zoomedByKeys = dev.View();
      end = dev.ShowEndSeconds();
      for (int row = 479; row > 300 && y < 0; --row)
        if (dev.Strip()->TimelineSeconds(320, row)) y = row;
      pressed = dev.Strip()->SecondsAtX(200);
      dragged = dev.Strip()->SecondsAtX(400);
      platform::PushClick(200, y);
      platform::PushDrag(300, y);
      platform::PushDrag(400, y);
    });
    dev.At(6, [&] {
      platform::PushRelease(400, y);
      platform::PushDrag(100, y);
    });
  });
  ASSERT_EQ(run.Frames.size(), 12u);
  const double span2 = end / 1.5 / 1.5, span1 = end / 1.5;
  EXPECT_NEAR(zoomedIn.Span, span2, 1e-9);
  EXPECT_NEAR(zoomedOut.Span, span1, 1e-9);
  EXPECT_NEAR(zoomedByKeys.Span, span2, 1e-9) << "+, - and the keypad's +";
  // The time shown kept its place across the timeline while zooming.
  const double fraction = shownAtZoom / end;  // on the whole show's timeline
  EXPECT_NEAR((shownAtZoom - zoomedIn.Start) / zoomedIn.Span, fraction, 1e-9);
  EXPECT_NEAR((shownAtOut - zoomedOut.Start) / zoomedOut.Span, (shownAtOut - zoomedIn.Start) / zoomedIn.Span, 1e-9);
  ASSERT_GE(y, 0);
  ASSERT_GT(dragged, pressed);
  EXPECT_DOUBLE_EQ(run.Frames[5].Shown, FrameSeconds(dragged)) << "the last move of the step";
  int seeks = 0;
  for (const std::string& entry : run.Audio)
    if (entry.rfind("SetPosition", 0) == 0) ++seeks;
  EXPECT_EQ(seeks, 3) << "the start, the press and the moves' one seek:\n" << ::testing::PrintToString(run.Audio);
  EXPECT_GT(run.Frames[8].Shown, run.Frames[7].Shown) << "after the release the show plays on";
  EXPECT_LT(run.Frames[11].Shown, dragged + 0.2) << "a move after the release seeks nothing";
}

// Tab hides the strip (and its timeline takes no click), F1 and ? show the
// help, G steps the grid's rows per beat.
TEST(DevModeTest, TabHidesTheStripF1ShowsTheHelpAndGStepsTheGrid) {
  bool shownAfterTab = true, shownAfterTwo = false, help = false, helpAgain = true, helpByQuestion = false;
  std::vector<int> rows;
  int y = -1;
  const TDevRun run = RunDev(10, 30.0, [&](TScriptedDev& dev, TDemoProgram&) {
    dev.At(1, [&] {
      for (int row = 479; row > 300 && y < 0; --row)
        if (dev.Strip()->TimelineSeconds(320, row)) y = row;
      platform::PushKeyDown(platform::kTabKey);
      platform::PushKeyDown(platform::kF1Key);
      rows.push_back(dev.RowsPerBeat());
      for (int press = 0; press < 3; ++press) platform::PushKeyDown('g');
    });
    dev.At(2, [&] {
      shownAfterTab = dev.StripShown();
      help = dev.HelpShown();
      rows.push_back(dev.RowsPerBeat());
      platform::PushClick(320, y);  // where the timeline was: nothing
      platform::PushKeyDown(platform::kTabKey);
      platform::PushKeyDown(platform::kF1Key);
    });
    dev.At(3, [&] {
      shownAfterTwo = dev.StripShown();
      helpAgain = dev.HelpShown();
      platform::PushKeyDown('/', platform::kLeftShift);
    });
    dev.At(4, [&] { helpByQuestion = dev.HelpShown(); });
  });
  ASSERT_EQ(run.Frames.size(), 10u);
  EXPECT_FALSE(shownAfterTab);
  EXPECT_TRUE(shownAfterTwo);
  EXPECT_TRUE(help);
  EXPECT_FALSE(helpAgain);
  EXPECT_TRUE(helpByQuestion) << "Shift+/ is ?";
  EXPECT_EQ(rows, (std::vector<int>{4, 2})) << "4 -> 6 -> 1 -> 2";
  EXPECT_GT(run.Frames[3].Shown, run.Frames[2].Shown);
  EXPECT_LT(run.Frames[3].Shown - run.Frames[2].Shown, 0.1) << "the click on the hidden timeline did not seek";
}

TEST(DevModeTest, PauseHoldsThePictureAndTheTimeAndResumeGoesOnFromThere) {
  Pixels first, second;
  const int pauseAt = 5, resumeAt = 45;
  const TDevRun run = RunDev(50, 25.0, [&](TScriptedDev& dev, TDemoProgram&) {
    // The strip changes once when the soundtrack's analysis arrives: before the pause.
    dev.At(pauseAt, [&] {
      dev.AwaitAnalysis();
      platform::PushKeyDown(platform::kSpaceKey);
    });
    dev.At(pauseAt + 4, [&] { first = ReadFrame(); });  // held frames come about 60 a second
    dev.At(pauseAt + 34, [&] { second = ReadFrame(); });
    dev.At(resumeAt, [] { platform::PushKeyDown(platform::kSpaceKey); });
  });
  ASSERT_EQ(run.Frames.size(), 50u);
  const double paused = run.Frames[pauseAt].Shown;
  for (int f = pauseAt + 1; f <= resumeAt; ++f) {
    EXPECT_TRUE(run.Frames[f].Held) << f;
    EXPECT_EQ(run.Frames[f].Shown, paused) << f;
  }
  ASSERT_FALSE(first.empty());
  ASSERT_GT(std::count_if(first.begin(), first.end(), [](uint8_t v) { return v > 16; }), 10000) << "a picture";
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

// The loop's edges: a mark is clamped to the show, a mark that would leave no
// frame in the range is refused (the strip says why) and so is L without a
// range, and Backspace clears the range; after the keys the show plays on,
// never stuck replaying to a start it cannot reach.
TEST(DevModeTest, LoopMarksStayInTheShowRangesWithoutAFrameAreRefusedAndBackspaceClears) {
  using Keys = std::map<int, std::vector<int>>;
  struct Case {
    const char* name;
    double from;
    Keys keys;           // after frame: keys pressed
    int startAt, endAt;  // the frame whose time the mark has; -1 none
    double clampedStart; // > 0: the start mark instead
    bool looping;
    const char* notice;  // part of the strip's notice; "" none
  };
  const int bs = platform::kBackspaceKey;
  const std::vector<Case> cases = {
      {"marks past the show's end", 89.9, {{20, {'['}}, {40, {']'}}, {41, {'l'}}}, -1, -1, 90.0, false,
       "no loop range to loop"},
      {"an end before the start", 20.0, {{5, {'['}}, {6, {platform::kLeftKey}}, {8, {']'}}, {9, {'l'}}}, 5, -1, 0, false,
       "no loop range to loop"},
      {"a start after the end", 20.0, {{5, {']'}}, {30, {'['}}}, -1, 5, 0, false, "is not before the end"},
      {"both marks on one paused frame", 20.0,
       {{3, {platform::kSpaceKey}}, {5, {'['}}, {8, {']'}}, {9, {platform::kSpaceKey}}}, 5, -1, 0, false,
       "is not after the start"},
      {"cleared while looping", 20.0, {{2, {'['}}, {20, {']'}}, {21, {'l'}}, {60, {bs}}}, -1, -1, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kFrames = 100;
    std::optional<double> start, end;
    bool looping = true;
    std::string notice;
    const TDevRun run = RunDev(kFrames, c.from, [&](TScriptedDev& dev, TDemoProgram&) {
      for (const auto& [frame, keys] : c.keys)
        dev.At(frame, [keys = keys] {
          for (const int key : keys) platform::PushKeyDown(key);
        });
      dev.At(kFrames - 1, [&] {
        start = dev.LoopStart();
        end = dev.LoopEnd();
        looping = dev.Looping();
        notice = dev.Notice();
      });
    });
    ASSERT_EQ(run.Frames.size(), static_cast<size_t>(kFrames));
    const auto expected = [&](int frame, double clamped) -> std::optional<double> {
      if (clamped > 0) return clamped;
      if (frame < 0) return std::nullopt;
      return run.Frames[static_cast<size_t>(frame)].Shown;
    };
    EXPECT_EQ(start, expected(c.startAt, c.clampedStart));
    EXPECT_EQ(end, expected(c.endAt, 0));
    EXPECT_EQ(looping, c.looping);
    if (*c.notice == '\0')
      EXPECT_EQ(notice, "");
    else
      EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
    const int after = c.keys.rbegin()->first + 2;
    for (int f = after; f < kFrames; ++f)
      EXPECT_GT(run.Frames[static_cast<size_t>(f)].Shown, run.Frames[static_cast<size_t>(f) - 1].Shown)
          << f << ": the show plays on";
  }
}

// Rows top first, RGB, of the frame about to be presented (width x height).
Pixels ReadFrameRows(int width, int height) {
  Pixels bottomUp(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  GL.glReadBuffer(GL_BACK);
  GL.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  Pixels rows;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const auto at = bottomUp.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4;
      rows.insert(rows.end(), at, at + 3);
    }
  return rows;
}

// Paused in a 640 x 480 window, then fullscreen on Xvfb's 1280 x 1024 screen:
// the held picture is the same picture at twice the size (1280 x 960) between
// black bars of 32 rows, not stretched over the whole screen.
TEST(DevModeTest, APausedPictureFollowsAResizeWithItsBars) {
  Pixels small, large;
  int width = 0, height = 0;
  RunDev(20, 25.0, [&](TScriptedDev& dev, TDemoProgram& program) {
    dev.At(2, [] { platform::PushKeyDown(platform::kSpaceKey); });
    dev.At(6, [&] {
      small = ReadFrameRows(640, 480);
      platform::PushKeyDown(platform::kF11Key);
    });
    dev.At(18, [&] {
      program.Window()->DrawableSize(&width, &height);
      large = ReadFrameRows(width, height);
    });
  });
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 1024);
  ASSERT_FALSE(small.empty());
  const auto at = [](const Pixels& rows, int w, int x, int y) {
    return rows.begin() + (static_cast<ptrdiff_t>(y) * w + x) * 3;
  };
  int barLit = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 1280; ++x) barLit += *at(large, 1280, x, y) != 0 || at(large, 1280, x, y)[1] != 0;
  EXPECT_EQ(barLit, 0) << "the top bar is black";
  // The picture above the strip, each pixel now a 2 x 2 block.
  int lit = 0, wrong = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 640; ++x) {
      const auto before = at(small, 640, x, y);
      lit += before[0] > 16 || before[1] > 16 || before[2] > 16;
      wrong += !std::equal(before, before + 3, at(large, 1280, 2 * x + 1, 32 + 2 * y + 1));
    }
  ASSERT_GT(lit, 640 * 300 / 10) << "the picture at 25 s has something to compare";
  EXPECT_EQ(wrong, 0) << "pixels not where a scaled picture puts them";
}

}  // namespace
}  // namespace moxa::app
