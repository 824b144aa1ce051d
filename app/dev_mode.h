#pragma once
// Dev mode (--dev): the show with the demo maker's controls, as a frame hook
// of the program.
//
// Keys: Space pauses and resumes (the music with the picture); Left / Right
// seek 1 s back / forward, 10 s with Shift; Home seeks to 0; `[` and `]` set
// the loop range's start and end at the time shown; `L` turns looping on and
// off; Backspace clears the range (and looping). Escape ends the program as
// always (the program's own message step).
// A left click on the timeline seeks to the time under the pointer.
//
// Times: "the time shown" is the demo time of the last frame the parts drew.
// A seek to t lands on the first frame at or after t at the capture's 60
// frames per second (TDemoProgram::SeekToFrame: the same frame a capture
// shows), clamped to 0 .. the show's last frame; the music moves with it.
//
// Pause: the clock stands still and the last drawn picture (copied from the
// back buffer after each drawn frame) is shown again, with the status strip,
// about 60 times a second; a seek while paused draws the new frame once and
// holds it. Resume goes on from the held time, the clock not counting the
// pause.
//
// Loop range: `[` sets the start and `]` the end, each at the time shown
// clamped to 0 .. the show's end. A range must hold a frame: the first frame
// at or after its start must be one of the show's (not past its last frame)
// and come before its end. A mark that would break that is refused, the
// range left as it was, and so is `L` without a range; the strip says why
// (Notice) until the next of these keys. While looping and playing, a frame
// whose time would reach the end (or lie before the start's frame) seeks to
// the start, so the times drawn stay inside the range. A reload that moves
// the show's end clamps the marks again.
//
// Live reload (app/dev_reload.h) polls at the start of every frame, paused or
// not; a change it takes is replayed to the time shown and drawn.
//
// The status strip (app/status_strip.h) is drawn over every frame, held or
// not; a click on its timeline seeks there. Whenever the strip's text other
// than the time and the frame rate changes (pause, loop, live parts, error),
// the debug channel gets "strip: <loop text>[ PAUSED] | <live parts>[ | <message>]...".
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/dev_reload.h"
#include "app/overlay.h"
#include "app/status_strip.h"
#include "runtime/frame_loop.h"

namespace moxa::app {

class TDemoProgram;

class TDevMode : public runtime::TFrameHook {
 public:
  static constexpr double kStepSeconds = 1.0;
  static constexpr double kBigStepSeconds = 10.0;

  explicit TDevMode(TDemoProgram& program);
  ~TDevMode() override;

  void Input(const platform::InputEvent& input) override;
  bool HoldsFrame() const override { return paused_ && held_.Valid() && !drawNext_; }
  void DrawHeld() override;
  void Started(const sync::TMp3SyncTokenizer& syncReader) override;
  void BeginFrame() override;
  void EndFrame(int drawableWidth, int drawableHeight) override;

  // Seconds.
  void SeekTo(double seconds);
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  double ShownSeconds() const;
  double ShowEndSeconds() const { return showEnd_; }
  std::optional<double> LoopStart() const { return loopStart_; }
  std::optional<double> LoopEnd() const { return loopEnd_; }
  bool Looping() const { return looping_; }
  // Both ends set and a frame between them.
  bool LoopValid() const;
  // Why the last loop key was refused, until the next loop key; empty when none.
  const std::string& Notice() const { return notice_; }
  // Null before Started.
  const TDevReload* Reload() const { return reload_.get(); }
  const TStatusStrip* Strip() const { return strip_.get(); }
  double Fps() const { return fps_; }

 private:
  void Key(const platform::InputEvent& input);
  void MarkStart();
  void MarkEnd();
  void ToggleLoop();
  void ClearLoop();
  // Demo time (seconds) of the first frame at or after `seconds`.
  double LandingSeconds(double seconds) const;
  // True when a range from `start` to `end` holds a frame of the show.
  bool Holds(double start, double end) const;
  void Refuse(const std::string& reason);
  void KeepLoop();
  void ShowEndChanged();

  TDemoProgram& program_;
  bool paused_ = false;
  bool drawNext_ = false;  // paused: the next frame draws (after a seek)
  std::optional<double> loopStart_;
  std::optional<double> loopEnd_;
  bool looping_ = false;
  double showEnd_ = 0.0;
  void DrawStrip(const TOverlay& overlay, int width, int height);
  void CountFrame();

  THeldPicture held_;
  std::unique_ptr<TDevReload> reload_;
  std::unique_ptr<TStatusStrip> strip_;
  double fps_ = 0.0;
  int framesCounted_ = 0;
  std::chrono::steady_clock::time_point countStart_{};
  std::string lastReported_;
  std::string notice_;
};

}  // namespace moxa::app
