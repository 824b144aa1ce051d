// The capture clock: a fixed step of 100 / N hundredths per frame puts every
// frame that falls on a whole hundredth exactly on it, at any frame rate, so a
// part starting at a sync time is drawn from that frame on.
#include <gtest/gtest.h>

#include "capture/capture.h"
#include "platform/audio.h"
#include "platform/counter.h"
#include "runtime/timing.h"

namespace moxa::runtime {
namespace {

TEST(FixedStepClockTest, FramesOnWholeHundredthsAreExact) {
  for (int fps : {24, 7, 30, 60, 1000}) {
    SCOPED_TRACE(fps);
    TTiming clock(platform::SystemCounter(), platform::SystemAudio());
    clock.SetUseCounter(true);
    clock.SetFixedStep(capture::TCaptureSchedule(fps, 0, 1).StepHundredths());
    clock.Advance();
    clock.Advance();
    clock.Reset();
    EXPECT_EQ(clock.Time(), 0.0);
    for (int64_t frame = 1; frame <= 200 * fps; ++frame) {
      clock.Advance();
      if (frame * 100 % fps != 0) continue;
      ASSERT_EQ(clock.Time(), static_cast<double>(frame * 100 / fps)) << frame;
    }
    EXPECT_NEAR(clock.Delta(), 100.0 / fps, 1e-4);
  }
}

}  // namespace
}  // namespace moxa::runtime
