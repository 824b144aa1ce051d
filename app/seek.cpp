// Seeking: the show put on any frame of a run at the replay step, its history
// rebuilt by replaying the dispatch without drawing.
#include "app/program.h"

#include <algorithm>
#include <cmath>

#include "runtime/replay.h"
#include "runtime/timing.h"
#include "sync/demo_sync.h"

namespace moxa::app {

double TDemoProgram::ReplayStep() const {
  return options_.FixedStepHundredths > 0.0 ? options_.FixedStepHundredths : 100.0 / kReplayFps;
}

// The show ends where a capture without --to ends: one reading of it for both.
double TDemoProgram::ShowEndSeconds() const { return sync::ShowEndHundredths(sync_->SyncModel) / 100.0; }

// The frame before the first one at or after the end, at the replay's rate
// (the step is 100 / N hundredths for a whole N).
int64_t TDemoProgram::LastFrame() const {
  const int fps = static_cast<int>(std::lround(100.0 / ReplayStep()));
  return std::max<int64_t>(runtime::FrameAtOrAfter(ShowEndSeconds(), fps) - 1, 0);
}

void TDemoProgram::SeekToFrame(int64_t frame) { ReplayTo(std::clamp<int64_t>(frame, 0, LastFrame())); }

void TDemoProgram::ReplayTo(int64_t frame) {
  const double step = ReplayStep();
  replay_->ReplayTo(*partTable_, *sync_, step, frame, [this] { UpdateViewport(); });
  clock_->SeekFrame(frame, step);
  // The next frame shows this time: keys handled before it is drawn (several
  // can come in one message step) must build on the seek, not the last frame.
  shownTime_ = runtime::TTiming::FrameTime(frame, step);
  MoveMusicTo(shownTime_);
}

}  // namespace moxa::app
