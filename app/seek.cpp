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

double TDemoProgram::ShowEndSeconds() const {
  double end = 0.0;
  for (const sync::TPart& part : sync_->SyncModel.Parts) end = std::max(end, part.StopTime);
  return end / 100.0;
}

int64_t TDemoProgram::LastFrame() const {
  const double end = ShowEndSeconds() * 100.0;
  const double step = ReplayStep();
  return std::max<int64_t>(static_cast<int64_t>(std::ceil(end / step - 1e-6)) - 1, 0);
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
