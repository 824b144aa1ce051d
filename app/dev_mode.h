#pragma once
// Dev mode (--dev): the show with the demo maker's controls, as a frame hook
// of the program.
//
// Keys (app/dev_keys.h lists them for the help and the README): Space pauses
// and resumes (the music with the picture); Left / Right seek 1 s back /
// forward, 10 s with Shift; `,` / `.` step one frame back / forward, pausing
// first; Home and End seek to the first and the last frame; `[` and `]` set
// the loop range's start and end at the time shown; `L` turns looping on and
// off; Backspace clears the range (and looping); `+` / `-` (and the wheel)
// zoom the timeline around the time shown; `G` steps the beat grid's rows per
// beat through 1, 2, 3, 4, 6; Tab hides and shows the strip; F1 or `?` shows
// and hides the help. Escape ends the program as always (the program's own
// message step). Held keys repeat for seeks, frame steps and zoom only.
// Pointer: a left press on the timeline seeks to the time under it, and
// moving with the button held scrubs (the moves of one message step make one
// seek, to the last of them), until the button is released.
//
// The timeline shows the stretch of the show in view (TTimelineView): the
// whole show at first; zooming keeps the time shown where it is across the
// timeline; when the time shown leaves the view, the view turns a page to it.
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
// not (Tab hides it); the help over it. Whenever the strip's text other
// than the time and the frame rate changes (pause, loop, live parts, error),
// the debug channel gets "strip: <loop text>[ PAUSED] | <live parts>[ | <message>]...".
// Every frame while playing, when the channel has a sink (--debug), it also
// gets "music heard <s> s at <ms> ms steady": the music's position (seconds
// to 0.1 ms) and the steady clock's reading (milliseconds since its epoch,
// to 1 us) just before it was read, so a tap's place on the music can be
// checked against the moment its key went down, on that clock, without the
// program's own mapping.
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "analysis/analysis.h"
#include "app/analyse_mode.h"
#include "app/beat_grid_keys.h"
#include "app/dev_reload.h"
#include "app/sync_editor.h"
#include "app/sync_save.h"
#include "app/overlay.h"
#include "app/status_strip.h"
#include "app/timeline_view.h"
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

  // The soundtrack's analysis the timeline draws (none: no waveform, no grid).
  void SetAnalysis(std::optional<analysis::TAnalysis> analysis) { analysis_ = std::move(analysis); }
  // What the timeline draws as selected.
  void SetSelection(TTimelineSelection selection) { selection_ = std::move(selection); }
  const TTimelineView& View() const { return view_; }
  // Null before Started.
  const TSyncEditor* Editor() const { return editor_.get(); }
  // The end was asked for with unsaved edits: the next Escape (or close) ends.
  bool EndAsked() const { return endAsked_; }
  bool MayEnd() override;
  // Blocks until the soundtrack's analysis is done (the next frame takes
  // it), for whoever needs the strip to stand still from then on.
  void AwaitAnalysis() const {
    if (analysing_.valid()) analysing_.wait();
  }
  bool StripShown() const { return stripShown_; }
  bool HelpShown() const { return helpShown_; }
  int RowsPerBeat() const { return rowsPerBeat_; }
  bool Scrubbing() const { return scrubbing_; }

 private:
  void Key(const platform::InputEvent& input);
  bool TransportKey(const platform::InputEvent& input);
  bool LoopKey(const platform::InputEvent& input);
  bool ViewKey(const platform::InputEvent& input);
  void Press(int x, int y);
  void FlushScrub();
  void StepFrame(int direction);
  void Zoom(int steps);
  void NextRowsPerBeat();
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
  void ReportMusic() const;
  void ShowEndChanged();
  // app/dev_edit.cpp: the sync editing.
  void StartEditing();
  void StartAnalysis();
  void TakeAnalysis();
  bool EditingKey(const platform::InputEvent& input);
  bool FileKey(const platform::InputEvent& input);
  bool GridKeyPressed(const platform::InputEvent& input);
  void Edited(bool partsChanged);
  void Save();
  void TakeDiskScript();
  void FollowModel();
  void SyncGridToEditor();
  void EditPress(int x, int y);
  void EditDrag(int x);
  // The music's position (hundredths) when the key went down.
  double KeyMoment(const platform::InputEvent& input) const;
  void EditMessages(TStripState& state) const;
  TTimelineSelection SelectionOfEditor() const;

  TDemoProgram& program_;
  bool paused_ = false;
  bool drawNext_ = false;  // paused: the next frame draws (after a seek)
  std::optional<double> loopStart_;
  std::optional<double> loopEnd_;
  bool looping_ = false;
  double showEnd_ = 0.0;
  void DrawStrip(const TOverlay& overlay, int width, int height);
  void DrawStripOnly(const TOverlay& overlay, int width, int height);
  TStripState StripState() const;
  void ReportStrip(const TStripState& state);
  void CountFrame();

  THeldPicture held_;
  std::unique_ptr<TDevReload> reload_;
  std::unique_ptr<TStatusStrip> strip_;
  double fps_ = 0.0;
  int framesCounted_ = 0;
  std::chrono::steady_clock::time_point countStart_{};
  std::string lastReported_;
  std::string notice_;
  std::optional<analysis::TAnalysis> analysis_;
  TTimelineSelection selection_;
  TTimelineView view_;
  bool stripShown_ = true;
  bool helpShown_ = false;
  int rowsPerBeat_ = 4;
  bool scrubbing_ = false;
  std::optional<int> scrubX_;  // the last drag's x, not yet sought

  std::unique_ptr<TSyncEditor> editor_;
  std::unique_ptr<TDiskCopy> disk_;
  const sync::TSyncDemo* editedModel_ = nullptr;  // the model the editor was given
  TTapTempo taps_;
  std::future<TSoundtrackAnalysis> analysing_;
  std::string analysisProblem_;
  std::string analysisDamage_;  // what the soundtrack's decoder skipped
  std::string editNotice_;  // the last edit's refusal or the last save's outcome
  std::vector<std::string> dropped_;  // what the last save left out
  bool endAsked_ = false;
  // The show's clock as the last drawn frame advanced it (the time the next
  // frame shows), and when: a key's moment is mapped through it (the clock
  // follows the music and the steady clock is exact between frames). Not the
  // drawn frame's own time against the frame's start: that time was read one
  // frame's drawing and presenting before, so keys came out early by as much.
  // None after a seek or resume until the next frame.
  std::optional<std::pair<std::chrono::steady_clock::time_point, double>> clockAnchor_;
  // A press on a part edge drags it; on a channel row, selects dots.
  std::optional<TEdgeHit> edgeDrag_;
  std::optional<double> selectFrom_;  // seconds where a dot selection drag started
};

}  // namespace moxa::app
