// The frame loop's steps (runtime/frame_loop.h) as the program runs them:
// messages and fullscreen, viewport, dispatch or the held picture, the hook's
// frame end, present and yield.
#include "app/program.h"

#include <string>

#include "gr/device.h"
#include "gr/viewport.h"
#include "platform/app.h"
#include "platform/debug.h"
#include "platform/window.h"
#include "runtime/dispatch.h"
#include "runtime/timing.h"

namespace moxa::app {

void TDemoProgram::Run() { runtime::RunFrameLoop(*clock_, *this); }

bool TDemoProgram::RunOneFrame() { return runtime::RunFrame(*clock_, *this); }

void TDemoProgram::ProcessMessages() {
  events_.ProcessMessages();
  if (events_.TakeFullscreenToggles() % 2 != 0) SwitchFullscreen(!window_->Fullscreen());
  if (hook_ == nullptr) return;
  for (const platform::InputEvent& input : events_.Inputs()) hook_->Input(input);
  if (events_.Terminated() && !hook_->MayEnd()) events_.KeepRunning();
}

void TDemoProgram::SwitchFullscreen(bool on) {
  std::string problem;
  if (window_->SetFullscreen(on, &problem)) return;
  platform::DebugOutput(std::string(on ? "Fullscreen refused" : "Leaving fullscreen refused") + " (" + problem +
                        "); the show goes on as it was");
}

void TDemoProgram::UpdateViewport() {
  int width = 0, height = 0;
  if (hook_ != nullptr && hook_->ViewSize(&width, &height))
    canvas_->SetSurface(width, height);
  else
    canvas_->UpdateFromCanvas();
  canvas_->Action();
}

void TDemoProgram::BeginFrame() {
  if (hook_ != nullptr) hook_->BeginFrame();
}

void TDemoProgram::Dispatch(float frameDelta, double demoTime) {
  holdsFrame_ = hook_ != nullptr && hook_->HoldsFrame();
  if (holdsFrame_) {
    hook_->DrawHeld();
    return;
  }
  runtime::DispatchFrame(*partTable_, *sync_, *clock_, frameDelta, demoTime);
  shownTime_ = demoTime;
}

void TDemoProgram::FrameDrawn(double /*demoTime*/) {
  if (hook_ == nullptr) return;
  int width = 0, height = 0;
  window_->DrawableSize(&width, &height);
  hook_->EndFrame(width, height);
}

void TDemoProgram::Present() {
  if (hook_ != nullptr && !hook_->PresentsFrame()) return;
  device_->Present();
  if (shownFrames_++ != 0) return;
  platform::DebugOutput("First frame of the show presented");
  // Start-up is over: what it freed, and what is freed from now on, goes back to the system.
  platform::RestoreUsualHeapAndTrim();
}

// A held frame changes nothing: one per display refresh (about 60 Hz) is enough.
void TDemoProgram::Yield() {
  if (holdsFrame_)
    platform::SleepMilliseconds(1000 / kReplayFps);
  else
    platform::YieldTimeSlice();
  pacer_.Wait();
}

bool TDemoProgram::Terminated() const { return events_.Terminated(); }

bool TDemoProgram::Finished() const { return hook_ != nullptr && hook_->Done(); }

}  // namespace moxa::app
