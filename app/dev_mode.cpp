#include "app/dev_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/startup.h"
#include "platform/events.h"
#include "platform/window.h"
#include "runtime/replay.h"
#include "runtime/timing.h"
#include "sync/demo_sync.h"

namespace moxa::app {

TDevMode::TDevMode(TDemoProgram& program) : program_(program) {}

TDevMode::~TDevMode() = default;

void TDevMode::Started(const sync::TMp3SyncTokenizer& /*syncReader*/) {
  ShowEndChanged();
  reload_ = std::make_unique<TDevReload>(program_, [](const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    std::fflush(stderr);
  });
}

double TDevMode::ShownSeconds() const { return program_.ShownTime() / 100.0; }

void TDevMode::Input(const platform::InputEvent& input) {
  if (input.Kind == platform::InputEvent::TKind::Key) Key(input);
}

void TDevMode::Key(const platform::InputEvent& input) {
  const double step = input.Shift ? kBigStepSeconds : kStepSeconds;
  switch (input.Key) {
    case platform::kSpaceKey:
      SetPaused(!paused_);
      break;
    case platform::kLeftKey:
      SeekTo(ShownSeconds() - step);
      break;
    case platform::kRightKey:
      SeekTo(ShownSeconds() + step);
      break;
    case platform::kHomeKey:
      SeekTo(0.0);
      break;
    case '[':
      loopStart_ = ShownSeconds();
      break;
    case ']':
      loopEnd_ = ShownSeconds();
      break;
    case 'l':
      looping_ = !looping_;
      break;
    default:
      break;
  }
}

void TDevMode::SeekTo(double seconds) {
  program_.SeekToFrame(runtime::FrameAtOrAfter(std::max(seconds, 0.0), TDemoProgram::kReplayFps));
  drawNext_ = true;
}

void TDevMode::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  program_.PauseMusic(paused);
  if (paused) return;
  program_.Clock().Resynchronize();
  program_.MoveMusicTo(program_.Clock().Time());
}

// Runs after the viewport update and before the clock is read for the frame.
void TDevMode::BeginFrame() {
  if (reload_ && reload_->Poll()) {
    drawNext_ = true;
    ShowEndChanged();
  }
  if (!paused_) KeepLoop();
}

void TDevMode::ShowEndChanged() {
  showEnd_ = program_.ShowEndSeconds();
}

void TDevMode::KeepLoop() {
  if (!looping_ || !LoopValid()) return;
  const double next = program_.Clock().Time() / 100.0;
  if (next >= *loopEnd_ || next < *loopStart_) SeekTo(*loopStart_);
}

void TDevMode::DrawHeld() {
  int width = 0, height = 0;
  program_.Window()->DrawableSize(&width, &height);
  const TOverlay overlay(width, height);
  held_.Show(overlay, width, height);
}

// After the frame: a drawn frame is kept as the held picture.
void TDevMode::EndFrame(int drawableWidth, int drawableHeight) {
  if (!program_.HoldingFrame()) {
    held_.Take(drawableWidth, drawableHeight);
    drawNext_ = false;
  }
}

}  // namespace moxa::app
