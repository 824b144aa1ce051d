#include "runtime/frame_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/events.h"
#include "runtime/timing.h"
#include "tests/support/fakes.h"

namespace moxa::runtime {
namespace {

using testing::FakeAudio;
using testing::FakeCounter;
using Log = std::vector<std::string>;

// Records every step in the shared log. With a pump, the message step drains
// the real SDL queue and the pump's flag ends the loop; a safety limit ends
// it otherwise.
class RecordingHost : public TFrameHost {
 public:
  RecordingHost(Log& log, platform::EventPump* pump, int frameLimit) : log_(log), pump_(pump), limit_(frameLimit) {}

  std::function<void(int frame)> OnDispatch;
  std::vector<std::pair<float, double>> Dispatched;

  void ProcessMessages() override {
    log_.push_back("Messages");
    if (pump_ != nullptr) pump_->ProcessMessages();
  }
  void UpdateViewport() override { log_.push_back("Viewport"); }
  void BeginFrame() override { log_.push_back("Begin"); }
  void Dispatch(float frameDelta, double demoTime) override {
    log_.push_back("Dispatch");
    Dispatched.emplace_back(frameDelta, demoTime);
    if (OnDispatch) OnDispatch(static_cast<int>(Dispatched.size()) - 1);
  }
  void FrameDrawn(double) override { log_.push_back("Drawn"); }
  void Present() override { log_.push_back("Present"); }
  void Yield() override { log_.push_back("Yield"); }
  bool Terminated() const override { return pump_ != nullptr && pump_->Terminated(); }
  bool Finished() const override { return static_cast<int>(Dispatched.size()) >= limit_; }

 private:
  Log& log_;
  platform::EventPump* pump_;
  int limit_;
};

const Log kOneFrame = {"Messages", "Viewport", "Begin", "Dispatch", "Advance", "Drawn", "Present", "Yield"};

Log Frames(int count) {
  Log log;
  for (int i = 0; i < count; ++i) log.insert(log.end(), kOneFrame.begin(), kOneFrame.end());
  return log;
}

TEST(FrameLoopTest, FirstFrameRendersAtTimeZeroWithThePrimingDelta) {
  for (bool play : {true, false}) {
    SCOPED_TRACE(play ? "playing" : "muted");
    Log log;
    // 1 tick = 1 ms: the start-up advance, then loading takes 249 s, then frames of 16 ms.
    FakeCounter counter(1000, {1000, 250000, 250016}, &log);
    FakeAudio audio({}, &log);
    TTiming clock(counter, audio);
    clock.SetUseCounter(true);
    clock.Advance();
    StartClock(clock, audio, 7, play);
    RecordingHost host(log, nullptr, 3);
    RunFrameLoop(clock, host);

    ASSERT_EQ(host.Dispatched.size(), 3u);
    EXPECT_FLOAT_EQ(host.Dispatched[0].first, 1.6f);
    EXPECT_EQ(host.Dispatched[0].second, 0.0);
    EXPECT_NEAR(host.Dispatched[1].second, 1.6, 1e-6);
    EXPECT_NEAR(host.Dispatched[2].second, 3.2, 1e-6);
    Log expected = {"Advance", "Advance", "Advance"};
    if (play) expected.push_back("Play 7");  // music and picture start together
    const Log frames = Frames(3);
    expected.insert(expected.end(), frames.begin(), frames.end());
    EXPECT_EQ(log, expected);
  }
}

TEST(FrameLoopTest, EscapeQueuedWhileLoadingStillRendersExactlyOneFrame) {
  platform::Application app;
  platform::EventPump pump;
  platform::PushKeyDown(platform::kEscapeKey);
  Log log;
  FakeCounter counter(1000, {0, 16}, &log);
  FakeAudio audio;
  TTiming clock(counter, audio);
  clock.SetUseCounter(true);
  RecordingHost host(log, &pump, 10);
  RunFrameLoop(clock, host);
  EXPECT_EQ(log, Frames(1));
  EXPECT_TRUE(pump.Terminated());
}

// A browser calls RunFrame once per animation frame: each call is one whole
// frame, and the answer says whether the loop goes on, exactly as the loop
// would have decided after that frame.
TEST(FrameLoopTest, RunFrameIsOneFrameOfTheLoop) {
  Log log;
  FakeCounter counter(1000, {0, 16, 32, 48}, &log);
  FakeAudio audio;
  TTiming clock(counter, audio);
  clock.SetUseCounter(true);
  RecordingHost host(log, nullptr, 3);
  EXPECT_TRUE(RunFrame(clock, host));
  EXPECT_EQ(log, Frames(1));
  EXPECT_TRUE(RunFrame(clock, host));
  EXPECT_FALSE(RunFrame(clock, host));  // the host is finished after its third frame
  EXPECT_EQ(log, Frames(3));
  EXPECT_NEAR(host.Dispatched[2].second - host.Dispatched[1].second, 1.6, 1e-6);
}

// An event arriving while frame 3 draws is handled in frame 4's message step;
// frame 4 then completes (dispatch, advance, present) before the loop ends.
TEST(FrameLoopTest, EndingEventsDuringTheLoopCompleteTheFrameOtherKeysAreIgnored) {
  struct EventCase {
    const char* name;
    std::function<void()> push;
    size_t frames;
  };
  const std::vector<EventCase> cases = {
      {"Escape", [] { platform::PushKeyDown(platform::kEscapeKey); }, 4},
      {"window close", [] { platform::PushWindowClose(); }, 4},
      {"quit", [] { platform::PushQuit(); }, 4},
      {"another key", [] { platform::PushKeyDown('a'); }, 10},
      {"Return", [] { platform::PushKeyDown('\r'); }, 10},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Application app;
    platform::EventPump pump;
    Log log;
    FakeCounter counter(1000, {0, 16}, &log);
    FakeAudio audio;
    TTiming clock(counter, audio);
    clock.SetUseCounter(true);
    RecordingHost host(log, &pump, 10);
    host.OnDispatch = [&](int frame) {
      if (frame == 2) c.push();
    };
    RunFrameLoop(clock, host);
    EXPECT_EQ(host.Dispatched.size(), c.frames);
    EXPECT_EQ(log, Frames(static_cast<int>(c.frames)));
  }
}

}  // namespace
}  // namespace moxa::runtime
