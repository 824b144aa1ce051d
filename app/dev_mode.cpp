/*
 * Steers a running show from the keyboard and pointer: pausing, seeking, frame steps, a loop range
 * and a zoomable timeline. Input changes the state at once, except that drags are kept as one
 * pending x. BeginFrame then settles the pending scrub, analysis and reload before the loop check,
 * and EndFrame keeps the drawn picture and puts the strip over it. While paused, DrawHeld shows
 * that picture again until drawNext_ asks for one new frame. Seconds are used here, while the
 * program's clock counts hundredths, hence the factors of 100.
 */
#include "app/dev_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "app/dev_keys.h"
#include "app/program.h"
#include "platform/debug.h"
#include "platform/events.h"
#include "platform/window.h"
#include "runtime/replay.h"
#include "runtime/timing.h"
#include "sync/demo_sync.h"

namespace moxa::app {

// Keeps a reference, so the program must outlive this object. The strip and the reloader stay null
// until Started, which is why other methods test them first.
TDevMode::TDevMode(TDemoProgram& program) : program_(program) {}

TDevMode::~TDevMode() = default;

void TDevMode::Started(const sync::TMp3SyncTokenizer& /*syncReader*/) {
  ShowEndChanged();
  strip_ = std::make_unique<TStatusStrip>();
  // Without this the count would start at the clock's epoch, and the first rate would come out
  // near zero.
  countStart_ = std::chrono::steady_clock::now();
  reload_ = std::make_unique<TDevReload>(program_, [](const std::string& message) {
    std::fputs((message + "\n").c_str(), stderr);
    std::fflush(stderr);
  });
  StartEditing();
  StartAnalysis();
}

// Hundredths to seconds: a shown time of 1250 gives 12.5.
double TDevMode::ShownSeconds() const { return program_.ShownTime() / 100.0; }

void TDevMode::Input(const platform::InputEvent& input) {
  using TKind = platform::InputEvent::TKind;
  // The moves of one message step make one seek; anything else sees it done.
  if (input.Kind != TKind::Drag) FlushScrub();
  switch (input.Kind) {
    case TKind::Key:
      Key(input);
      break;
    case TKind::Click:
      Press(input.X, input.Y);
      break;
    case TKind::Drag:
      // The seek waits for FlushScrub, so ten moves in one message step replay the show once;
      // EditDrag gets every move.
      if (scrubbing_) scrubX_ = input.X;
      EditDrag(input.X);
      break;
    case TKind::Release:
      // FlushScrub has already run for this event, while scrubbing_ was still true. Clearing the
      // flag any earlier would lose the last drag.
      scrubbing_ = false;
      edgeDrag_.reset();
      selectFrom_.reset();
      break;
    case TKind::Wheel:
      Zoom(input.Steps);
      break;
  }
}

void TDevMode::Press(int x, int y) {
  if (!strip_ || !stripShown_) return;
  const std::optional<double> seconds = strip_->TimelineSeconds(x, y);
  if (!seconds) return;
  // Editing has the first claim on a press: if it sets edgeDrag_ or selectFrom_, the press neither
  // seeks nor starts a scrub.
  EditPress(x, y);
  if (edgeDrag_ || selectFrom_) return;
  scrubbing_ = true;
  SeekTo(*seconds);
}

void TDevMode::FlushScrub() {
  if (!scrubX_) return;
  const int x = *scrubX_;
  scrubX_.reset();
  if (scrubbing_ && strip_) SeekTo(strip_->SecondsAtX(x));
}

namespace {

// Looks at the key alone, not at modifiers, so a held Ctrl+Left passes this filter too.
bool Repeats(int key) {
  switch (key) {
    case platform::kLeftKey:
    case platform::kRightKey:
    case ',':
    case '.':
    case '+':
    case '=':
    case '-':
    case platform::kKeypadPlusKey:
    case platform::kKeypadMinusKey:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A held key repeats: seeks, frame steps and zoom go on stepping, while
// toggles and marks take only the press (a repeated Space or L would undo
// itself).
void TDevMode::Key(const platform::InputEvent& input) {
  if (input.Repeat && !Repeats(input.Key)) return;
  endAsked_ = false;  // the question was about the very next Escape
  // The order matters: TransportKey and LoopKey ignore Ctrl, so a Ctrl+Left or Ctrl+[ that the
  // earlier handlers did not take would seek or set the loop start.
  if (FileKey(input) || GridKeyPressed(input) || EditingKey(input)) return;
  if (!TransportKey(input) && !LoopKey(input)) ViewKey(input);
}

bool TDevMode::TransportKey(const platform::InputEvent& input) {
  const double step = input.Shift ? kBigStepSeconds : kStepSeconds;
  switch (input.Key) {
    case platform::kSpaceKey:
      SetPaused(!paused_);
      return true;
    case platform::kLeftKey:
      SeekTo(ShownSeconds() - step);
      return true;
    case platform::kRightKey:
      SeekTo(ShownSeconds() + step);
      return true;
    case ',':
      StepFrame(-1);
      return true;
    case '.':
      StepFrame(1);
      return true;
    case platform::kHomeKey:
      SeekTo(0.0);
      return true;
    case platform::kEndKey:
      program_.SeekToFrame(program_.LastFrame());
      drawNext_ = true;
      return true;
    default:
      return false;
  }
}

bool TDevMode::LoopKey(const platform::InputEvent& input) {
  switch (input.Key) {
    case '[':
      MarkStart();
      return true;
    case ']':
      MarkEnd();
      return true;
    case 'l':
      ToggleLoop();
      return true;
    case platform::kBackspaceKey:
      ClearLoop();
      return true;
    default:
      return false;
  }
}

// '+' is Shift+'=' on many layouts and a key of its own on others; '?' is
// Shift+'/' likewise.
bool TDevMode::ViewKey(const platform::InputEvent& input) {
  switch (input.Key) {
    case '+':
    case '=':
    case platform::kKeypadPlusKey:
      Zoom(1);
      return true;
    case '-':
    case platform::kKeypadMinusKey:
      Zoom(-1);
      return true;
    case 'g':
      NextRowsPerBeat();
      return true;
    case platform::kTabKey:
      stripShown_ = !stripShown_;
      return true;
    case platform::kF1Key:
    case '?':
      helpShown_ = !helpShown_;
      return true;
    case '/':
      if (input.Shift) helpShown_ = !helpShown_;
      return input.Shift;
    default:
      return false;
  }
}

// From a time between frames (a pause while playing), forward is the next
// frame and back the one before it.
void TDevMode::StepFrame(int direction) {
  SetPaused(true);
  const double shown = std::max(ShownSeconds(), 0.0);
  const int64_t frame = runtime::FrameAtOrAfter(shown, TDemoProgram::kReplayFps);
  const bool onFrame = std::abs(runtime::TTiming::FrameTime(frame, program_.ReplayStep()) / 100.0 - shown) < 1e-6;
  // At 60 frames a second, 0.505 s lies between frames 30 and 31, so frame is 31: forward goes to
  // 31, back to 30. Exactly on frame 30, forward goes to 31 and back to 29. The 1e-6 tolerance
  // absorbs floating-point rounding in the comparison.
  program_.SeekToFrame(direction > 0 ? (onFrame ? frame + 1 : frame) : frame - 1);
  drawNext_ = true;
}

void TDevMode::Zoom(int steps) { view_ = ZoomView(view_, steps, ShownSeconds(), showEnd_); }

void TDevMode::NextRowsPerBeat() {
  static constexpr int kRows[] = {1, 2, 3, 4, 6};
  const auto* at = std::find(std::begin(kRows), std::end(kRows), rowsPerBeat_);
  // Goes from 4 to 6 and from 6 round to 1; a value not in the list also restarts at 1.
  rowsPerBeat_ = at == std::end(kRows) || at + 1 == std::end(kRows) ? kRows[0] : *(at + 1);
  if (editor_) editor_->SetRowsPerBeat(rowsPerBeat_);
}

namespace {

std::string Seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", value);
  return text;
}

}  // namespace

// Rounds the way SeekTo does, so loop checks compare against the time a seek would reach: 1.005 s
// gives frame 61, about 1.0167 s.
double TDevMode::LandingSeconds(double seconds) const {
  const int64_t frame = runtime::FrameAtOrAfter(std::max(seconds, 0.0), TDemoProgram::kReplayFps);
  return runtime::TTiming::FrameTime(frame, program_.ReplayStep()) / 100.0;
}

// The start's frame is one of the show's (a seek to a later time would land
// before it) and comes before the end.
bool TDevMode::Holds(double start, double end) const {
  // A range can be ordered and still hold no frame: from 1.005 to 1.01 s the first frame is at
  // about 1.0167 s, past the end, so the result is false.
  return runtime::FrameAtOrAfter(std::max(start, 0.0), TDemoProgram::kReplayFps) <= program_.LastFrame() &&
         LandingSeconds(start) < end;
}

bool TDevMode::LoopValid() const { return loopStart_ && loopEnd_ && Holds(*loopStart_, *loopEnd_); }

void TDevMode::MarkStart() {
  const double start = std::clamp(ShownSeconds(), 0.0, showEnd_);
  // Tested only when the other mark exists, so the marks can be set in either order. Refusing
  // returns before loopStart_ is touched.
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
  // Validity is needed only to turn looping on; turning it off works even if a reload has since
  // made the range invalid.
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
  // The anchor ties the steady clock to show time before the jump, so keeping it would map later
  // key presses to the wrong moment.
  clockAnchor_.reset();
  program_.SeekToFrame(runtime::FrameAtOrAfter(std::max(seconds, 0.0), TDemoProgram::kReplayFps));
  drawNext_ = true;
}

void TDevMode::SetPaused(bool paused) {
  // A repeated call must not restart the frame count or move the music again.
  if (paused == paused_) return;
  paused_ = paused;
  clockAnchor_.reset();
  program_.PauseMusic(paused);
  if (paused) return;
  framesCounted_ = 0;
  countStart_ = std::chrono::steady_clock::now();
  // The clock is resynchronised before its time is read, so the music is moved to the held time
  // without the length of the pause added.
  program_.Clock().Resynchronize();
  program_.MoveMusicTo(program_.Clock().Time());
}

// Runs after the viewport update and before the clock is read for the frame.
void TDevMode::BeginFrame() {
  FlushScrub();
  TakeAnalysis();
  if (reload_ && reload_->Poll()) {
    drawNext_ = true;
    FollowModel();
    ShowEndChanged();
  }
  // The loop is kept only while playing, so a paused show can be moved outside the range and
  // looked at there.
  if (paused_) return;
  KeepLoop();
  ReportMusic();
}

void TDevMode::ReportMusic() const {
  if (!platform::DebugSinkInstalled()) return;
  const std::chrono::duration<double, std::milli> read = std::chrono::steady_clock::now().time_since_epoch();
  char line[96];
  std::snprintf(line, sizeof line, "music heard %.4f s at %.3f ms steady", program_.MusicNow() / 100.0, read.count());
  platform::DebugOutput(line);
}

void TDevMode::ShowEndChanged() {
  showEnd_ = program_.ShowEndSeconds();
  view_ = ClampView(view_, showEnd_);
  // Changes both marks in place. With marks at 50 and 60 s and a new end of 40 s both become 40,
  // so LoopValid turns false and KeepLoop does nothing, though looping_ stays set.
  for (std::optional<double>* mark : {&loopStart_, &loopEnd_})
    if (*mark) **mark = std::clamp(**mark, 0.0, showEnd_);
}

void TDevMode::KeepLoop() {
  if (!looping_ || !LoopValid()) return;
  const double next = program_.Clock().Time() / 100.0;
  // For a range of 2 to 4 s, a next time of 4.0 or of 1.9 jumps to the start. LoopValid guarantees
  // that the landing time lies before the end; otherwise each jump would call for another.
  if (next >= *loopEnd_ || next < LandingSeconds(*loopStart_)) SeekTo(*loopStart_);
}

void TDevMode::DrawHeld() {
  int width = 0, height = 0;
  program_.Window()->DrawableSize(&width, &height);
  const TOverlay overlay(width, height);
  held_.Show(overlay, width, height);
  // Drawn afresh over the kept picture, so zoom, marks and messages still change on screen during
  // a pause.
  DrawStrip(overlay, width, height);
}

// After the frame: a drawn frame is kept as the held picture.
void TDevMode::EndFrame(int drawableWidth, int drawableHeight) {
  // The frame rate is the show's: held frames do not count, and it stands still while paused.
  if (program_.HoldsFrame()) return;
  CountFrame();
  // Needs drawNext_ before it is cleared below: a frame drawn for a seek or a reload sets no
  // anchor.
  if (!drawNext_ && !paused_) clockAnchor_ = std::make_pair(std::chrono::steady_clock::now(), program_.Clock().Time());
  // Taken before the strip is drawn, or the strip would be part of the held picture and be drawn
  // over itself.
  held_.Take(drawableWidth, drawableHeight);
  drawNext_ = false;
  const TOverlay overlay(drawableWidth, drawableHeight);
  DrawStrip(overlay, drawableWidth, drawableHeight);
}

void TDevMode::CountFrame() {
  ++framesCounted_;
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - countStart_).count();
  // Averages over at least half a second: 30 frames in 0.5 s give 60.
  if (elapsed < 0.5) return;
  fps_ = framesCounted_ / elapsed;
  framesCounted_ = 0;
  countStart_ = now;
}

void TDevMode::DrawStrip(const TOverlay& overlay, int width, int height) {
  if (!strip_) return;
  if (stripShown_) DrawStripOnly(overlay, width, height);
  // Independent of stripShown_, so the help can be read with the strip hidden.
  if (helpShown_) strip_->DrawHelp(overlay, width, height, DevKeys());
}

void TDevMode::DrawStripOnly(const TOverlay& overlay, int width, int height) {
  // While scrubbing the view stands still under the pointer.
  if (!scrubbing_) view_ = FollowTime(view_, ShownSeconds(), showEnd_);
  const TStripState state = StripState();
  strip_->Draw(overlay, width, height, state, program_.SyncReader().SyncModel);
  // Uses the strip's LastParts, so it follows Draw. With the strip hidden no report is sent.
  ReportStrip(state);
}

TStripState TDevMode::StripState() const {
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
  state.View = VisibleRange(view_, showEnd_);
  // Points into analysis_ without copying, so the state is for use within the same frame.
  state.Analysis = analysis_ ? &*analysis_ : nullptr;
  state.RowsPerBeat = rowsPerBeat_;
  // Once an editor exists its selection replaces the one given through SetSelection.
  state.Selection = editor_ ? SelectionOfEditor() : selection_;
  EditMessages(state);
  return state;
}

// The debug line leaves out what changes with every frame.
void TDevMode::ReportStrip(const TStripState& state) {
  std::string report = "strip: " + LoopText(state) + (paused_ ? " PAUSED" : "") + " | " + strip_->LastParts();
  for (const TStripMessage& message : state.Messages) report += " | " + message.Text;
  // The time is added only after this comparison; as part of the compared text it would make
  // nearly every played frame a new report.
  if (report == lastReported_) return;
  lastReported_ = report;
  platform::DebugOutput(report + " (at " + std::to_string(state.Seconds) + " s)");
}

}  // namespace moxa::app
