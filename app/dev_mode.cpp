#include "app/dev_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/program.h"
#include "platform/debug.h"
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
  strip_ = std::make_unique<TStatusStrip>();
  countStart_ = std::chrono::steady_clock::now();
  reload_ = std::make_unique<TDevReload>(program_, [](const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    std::fflush(stderr);
  });
}

double TDevMode::ShownSeconds() const { return program_.ShownTime() / 100.0; }

void TDevMode::Input(const platform::InputEvent& input) {
  if (input.Kind == platform::InputEvent::TKind::Key) {
    Key(input);
    return;
  }
  if (!strip_) return;
  if (const std::optional<double> seconds = strip_->TimelineSeconds(input.X, input.Y)) SeekTo(*seconds);
}

// A held key repeats: seeks go on stepping, while toggles and marks take
// only the press (a repeated Space or L would undo itself).
void TDevMode::Key(const platform::InputEvent& input) {
  const bool seek = input.Key == platform::kLeftKey || input.Key == platform::kRightKey;
  if (input.Repeat && !seek) return;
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
      MarkStart();
      break;
    case ']':
      MarkEnd();
      break;
    case 'l':
      ToggleLoop();
      break;
    case platform::kBackspaceKey:
      ClearLoop();
      break;
    default:
      break;
  }
}

namespace {

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", value);
  return text;
}

}  // namespace

double TDevMode::LandingSeconds(double seconds) const {
  const int64_t frame = runtime::FrameAtOrAfter(std::max(seconds, 0.0), TDemoProgram::kReplayFps);
  return runtime::TTiming::FrameTime(frame, program_.ReplayStep()) / 100.0;
}

// The start's frame is one of the show's (a seek to a later time would land
// before it) and comes before the end.
bool TDevMode::Holds(double start, double end) const {
  return runtime::FrameAtOrAfter(std::max(start, 0.0), TDemoProgram::kReplayFps) <= program_.LastFrame() &&
         LandingSeconds(start) < end;
}

bool TDevMode::LoopValid() const { return loopStart_ && loopEnd_ && Holds(*loopStart_, *loopEnd_); }

void TDevMode::MarkStart() {
  const double start = std::clamp(ShownSeconds(), 0.0, showEnd_);
  if (loopEnd_ && !Holds(start, *loopEnd_))
    return Refuse("loop start " + Seconds(start) + " is not before the end " + Seconds(*loopEnd_) +
                  ": the range stays (Backspace clears it)");
  loopStart_ = start;
  notice_.clear();
}

void TDevMode::MarkEnd() {
  const double end = std::clamp(ShownSeconds(), 0.0, showEnd_);
  if (loopStart_ && !Holds(*loopStart_, end))
    return Refuse("loop end " + Seconds(end) + " is not after the start " + Seconds(*loopStart_) +
                  ": the range stays (Backspace clears it)");
  loopEnd_ = end;
  notice_.clear();
}

void TDevMode::ToggleLoop() {
  if (!looping_ && !LoopValid()) return Refuse("no loop range to loop: set its start with [ and its end with ]");
  looping_ = !looping_;
  notice_.clear();
}

void TDevMode::ClearLoop() {
  loopStart_.reset();
  loopEnd_.reset();
  looping_ = false;
  notice_.clear();
}

void TDevMode::Refuse(const std::string& reason) { notice_ = reason; }

void TDevMode::SeekTo(double seconds) {
  program_.SeekToFrame(runtime::FrameAtOrAfter(std::max(seconds, 0.0), TDemoProgram::kReplayFps));
  drawNext_ = true;
}

void TDevMode::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  program_.PauseMusic(paused);
  if (paused) return;
  framesCounted_ = 0;
  countStart_ = std::chrono::steady_clock::now();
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
  for (std::optional<double>* mark : {&loopStart_, &loopEnd_})
    if (*mark) **mark = std::clamp(**mark, 0.0, showEnd_);
}

void TDevMode::KeepLoop() {
  if (!looping_ || !LoopValid()) return;
  const double next = program_.Clock().Time() / 100.0;
  if (next >= *loopEnd_ || next < LandingSeconds(*loopStart_)) SeekTo(*loopStart_);
}

void TDevMode::DrawHeld() {
  int width = 0, height = 0;
  program_.Window()->DrawableSize(&width, &height);
  const TOverlay overlay(width, height);
  held_.Show(overlay, width, height);
  DrawStrip(overlay, width, height);
}

// After the frame: a drawn frame is kept as the held picture.
void TDevMode::EndFrame(int drawableWidth, int drawableHeight) {
  // The frame rate is the show's: held frames do not count, and it stands still while paused.
  if (program_.HoldsFrame()) return;
  CountFrame();
  held_.Take(drawableWidth, drawableHeight);
  drawNext_ = false;
  const TOverlay overlay(drawableWidth, drawableHeight);
  DrawStrip(overlay, drawableWidth, drawableHeight);
}

void TDevMode::CountFrame() {
  ++framesCounted_;
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - countStart_).count();
  if (elapsed < 0.5) return;
  fps_ = framesCounted_ / elapsed;
  framesCounted_ = 0;
  countStart_ = now;
}

void TDevMode::DrawStrip(const TOverlay& overlay, int width, int height) {
  if (!strip_) return;
  TStripState state;
  state.Seconds = ShownSeconds();
  state.ShowEnd = showEnd_;
  state.Fps = fps_;
  state.Paused = paused_;
  state.LoopStart = loopStart_;
  state.LoopEnd = loopEnd_;
  state.Looping = looping_;
  if (reload_) {
    for (const auto& error : reload_->Errors()) state.Messages.push_back({TMessageKind::Error, error.second});
    for (const auto& [file, warnings] : reload_->Warnings())
      for (const std::string& warning : warnings) state.Messages.push_back({TMessageKind::Warning, warning});
  }
  if (!notice_.empty()) state.Messages.push_back({TMessageKind::Notice, notice_});
  const sync::TSyncDemo& model = program_.SyncReader().SyncModel;
  strip_->Draw(overlay, width, height, state, model);
  // The debug line leaves out what changes with every frame.
  std::string report = "strip: " + LoopText(state) + (paused_ ? " PAUSED" : "") + " | " + strip_->LastParts();
  for (const TStripMessage& message : state.Messages) report += " | " + message.Text;
  if (report == lastReported_) return;
  lastReported_ = report;
  platform::DebugOutput(report + " (at " + std::to_string(state.Seconds) + " s)");
}

}  // namespace moxa::app
