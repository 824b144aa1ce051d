// Dev mode's sync editing: the editing model over the show's own script,
// its keys and pointer, the beat grid's keys, saving, unsaved edits and the
// soundtrack's analysis made in the background.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "app/analyse_mode.h"
#include "app/dev_keys.h"
#include "app/dev_mode.h"
#include "app/edit_keys.h"
#include "app/program.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/events.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"

namespace moxa::app {

void TDevMode::StartEditing() {
  sync::TMp3SyncTokenizer& script = program_.EditableSyncReader();
  editor_ = std::make_unique<TSyncEditor>(script.SyncModel, script.Original);
  editor_->SetRowsPerBeat(rowsPerBeat_);
  editedModel_ = &script.SyncModel;
  disk_ = std::make_unique<TDiskCopy>(TDemoProgram::kSyncFileName);
  // Unsaved edits are not replaced by the file: the user chooses (Ctrl+R or Ctrl+S).
  reload_->HoldScript([this] { return editor_ && editor_->Modified(); });
}

// Decoding and analysing take about a second: a thread of their own, so the
// first frames are not held back. The timeline has no waveform until then.
void TDevMode::StartAnalysis() {
  analysing_ = std::async(std::launch::async, [] { return AnalyseSoundtrackFile(TDemoProgram::kSoundtrackFileName); });
}

void TDevMode::TakeAnalysis() {
  if (!analysing_.valid() || analysing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  try {
    TSoundtrackAnalysis result = analysing_.get();
    analysis_ = std::move(result.Analysis);
    analysisDamage_ = std::move(result.Damage);
    SyncGridToEditor();
    platform::DebugOutput("soundtrack analysed");
  } catch (const std::exception& error) {
    analysisProblem_ = error.what();
    platform::DebugOutput("soundtrack not analysed: " + analysisProblem_);
  }
}

void TDevMode::SyncGridToEditor() {
  if (!editor_ || !analysis_) return;
  editor_->SetGrid(analysis_->grid_found ? std::optional<analysis::TBeatGrid>(analysis_->grid) : std::nullopt);
  editor_->SetOnsets(analysis_->onsets);
  editor_->SetRowsPerBeat(rowsPerBeat_);
}

// A reload that took a new script put a new model in the show: the editor
// follows it (its history was of the old one).
void TDevMode::FollowModel() {
  sync::TMp3SyncTokenizer& script = program_.EditableSyncReader();
  if (!editor_ || editedModel_ == &script.SyncModel) return;
  editor_->Reset(script.SyncModel, script.Original);
  editedModel_ = &script.SyncModel;
  disk_->Remember();
}

// Playing: the show's clock as the last frame advanced it, moved on by the
// steady clock to the moment the key went down (the clock follows the music
// within a few milliseconds, and unlike the music's reported position it does
// not move in the audio device's steps). Before the first frame after a seek
// or resume: the music's position now, less the key's age.
double TDevMode::KeyMoment(const platform::InputEvent& input) const {
  if (paused_) return program_.ShownTime();
  const auto pressed = std::chrono::steady_clock::now() -
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(input.AgeSeconds));
  if (clockAnchor_) {
    const double since = std::chrono::duration<double>(pressed - clockAnchor_->first).count();
    return std::max(clockAnchor_->second + since * 100.0, 0.0);
  }
  return std::max(program_.MusicNow() - input.AgeSeconds * 100.0, 0.0);
}

bool TDevMode::FileKey(const platform::InputEvent& input) {
  if (!input.Ctrl || !editor_) return false;
  if (input.Key == 's') {
    Save();
    return true;
  }
  if (input.Key == 'r') {
    TakeDiskScript();
    return true;
  }
  return false;
}

// A change made on disk since the script was read or saved is not saved
// over unasked, even before live reload has seen it settle: the first Ctrl+S
// asks (the strip's "changed on disk" question), the next one overwrites and
// says what it overwrote (kept in sync.vrb~ by the save).
void TDevMode::Save() {
  const TOverwrite overwrite = reload_->ScriptHeld() ? TOverwrite::Allow : TOverwrite::Refuse;
  const TSaveResult result = SaveEdits(*editor_, *disk_, overwrite);
  dropped_ = result.Dropped;
  const std::string name = TDemoProgram::kSyncFileName;
  if (!result.Saved && !result.OutsideChange.empty()) {
    reload_->AskAboutScript();
    editNotice_ = "not saved: " + name + " changed on disk since it was read (" + result.OutsideChange + ")";
    platform::DebugOutput("save: " + name + " changed on disk (" + result.OutsideChange + "); asked first");
    return;
  }
  if (!result.Saved) {
    editNotice_ = result.Message + "; the edits are kept";
    platform::DebugOutput("save failed: " + result.Message);
    return;
  }
  reload_->ScriptWritten();
  endAsked_ = false;
  editNotice_ = "saved " + name;
  if (!result.OutsideChange.empty())
    editNotice_ += " over its change on disk (" + result.OutsideChange + "; that version is in " + name + "~)";
  platform::DebugOutput("save: wrote " + name);
}

// Ctrl+R: the file on disk replaces the edits (the user chose it).
void TDevMode::TakeDiskScript() {
  if (!reload_->TakeHeldScript()) {
    editNotice_ = "the file on disk was not taken: its error is shown";
    return;
  }
  FollowModel();
  ShowEndChanged();
  drawNext_ = true;
  editNotice_ = std::string("took ") + TDemoProgram::kSyncFileName + " from disk";
}

bool TDevMode::GridKeyPressed(const platform::InputEvent& input) {
  if (!analysis_) return false;
  if (!GridKey(analysis_->grid, taps_, input, KeyMoment(input) / 100.0)) return false;
  analysis_->grid_found = true;  // set by hand now
  SyncGridToEditor();
  return true;
}

bool TDevMode::EditingKey(const platform::InputEvent& input) {
  if (!editor_) return false;
  TEditMoment moment;
  moment.Hundredths = KeyMoment(input);
  if (loopStart_) moment.LoopStart = *loopStart_ * 100.0;
  if (loopEnd_) moment.LoopEnd = *loopEnd_ * 100.0;
  const std::size_t parts = editor_->Model().Parts.size();
  const TEditKeyResult result = EditKey(*editor_, input, moment);
  if (result == TEditKeyResult::NotMine) return false;
  editNotice_ = result == TEditKeyResult::Refused ? RefusalOf(*editor_, input, moment) : std::string();
  if (result == TEditKeyResult::Done) Edited(editor_->Model().Parts.size() != parts || input.Ctrl);
  // Every edit taken says so on the debug channel, so a script or a test can
  // tell that the program has it before it goes on.
  if (result == TEditKeyResult::Done && input.Key != platform::kReturnKey) platform::DebugOutput("edit taken");
  if (input.Key == platform::kReturnKey && result == TEditKeyResult::Done) {
    char line[128];
    std::snprintf(line, sizeof line, "dot at %.2f (key at %.3f s, read %.0f ms after it)",
                  editor_->Landing(moment.Hundredths), moment.Hundredths / 100.0, input.AgeSeconds * 1000.0);
    platform::DebugOutput(line);
  }
  return true;
}

// An edit shows in the next frame: a playing show reads the model as it
// goes; a paused one (or one whose parts changed) is replayed to the time
// shown, so what the parts made of earlier dots is made again.
void TDevMode::Edited(bool partsChanged) {
  endAsked_ = false;
  if (partsChanged || paused_) {
    ShowEndChanged();
    program_.SeekToFrame(runtime::FrameAtOrAfter(ShownSeconds(), TDemoProgram::kReplayFps));
    drawNext_ = true;
  }
}

bool TDevMode::MayEnd() {
  if (!editor_ || !editor_->Modified() || endAsked_) return true;
  endAsked_ = true;
  platform::DebugOutput("end asked with unsaved edits");
  return false;
}

void TDevMode::EditPress(int x, int y) {
  edgeDrag_.reset();
  selectFrom_.reset();
  if (!editor_ || !strip_) return;
  const TTimelineLayout& layout = strip_->LastLayout().Timeline;
  const TTimeRange& range = strip_->LastRange();
  const sync::TSyncDemo& model = editor_->Model();
  if (const std::optional<TEdgeHit> edge = PartEdgeAt(model, layout, range, x, y)) {
    editor_->SelectPart(edge->Part);
    edgeDrag_ = edge;
    return;
  }
  const TRowHit row = RowAtY(layout, y);
  if (row.Place != TTimelinePlace::Channel) return;
  const std::optional<TDotHit> dot = DotAt(model, layout, range, x, y);
  const int channel = dot ? dot->Channel : row.Row;
  if (!editor_->SelectChannel(channel)) return;
  const double seconds = strip_->SecondsAtX(x);
  selectFrom_ = seconds;
  if (dot) {
    const double time = model.Channels[static_cast<size_t>(dot->Channel)].Dots[static_cast<size_t>(dot->Dot)].Frame;
    editor_->SelectDots(time, time);
  } else {
    editor_->SelectNoDots();
  }
}

void TDevMode::EditDrag(int x) {
  if (!editor_ || !strip_) return;
  const double seconds = strip_->SecondsAtX(x);
  if (edgeDrag_) {
    const auto edge = edgeDrag_->Stop ? TSyncEditor::TEdge::Stop : TSyncEditor::TEdge::Start;
    if (editor_->MovePartEdge(edge, seconds * 100.0)) Edited(true);
    return;
  }
  if (selectFrom_)
    editor_->SelectDots(std::min(*selectFrom_, seconds) * 100.0, std::max(*selectFrom_, seconds) * 100.0);
}

TTimelineSelection TDevMode::SelectionOfEditor() const {
  TTimelineSelection selection;
  selection.Part = editor_->SelectedPart();
  selection.Channel = editor_->SelectedChannel();
  for (const std::size_t dot : editor_->SelectedDots())
    selection.Dots.push_back({selection.Channel, static_cast<int>(dot)});
  return selection;
}

void TDevMode::EditMessages(TStripState& state) const {
  if (!editor_) return;
  std::string line = std::string("edit: snap ") + (editor_->Snapping() ? "on" : "off");
  line += ", channel " + (editor_->SelectedChannel() < 0 ? std::string("-") : std::to_string(editor_->SelectedChannel() + 1));
  if (editor_->Modified()) line += ", UNSAVED EDITS (Ctrl+S saves)";
  state.Messages.push_back({TMessageKind::Notice, line});
  if (analysing_.valid()) state.Messages.push_back({TMessageKind::Notice, "analysing the soundtrack..."});
  if (!analysisProblem_.empty())
    state.Messages.push_back({TMessageKind::Warning, "no soundtrack analysis: " + analysisProblem_});
  if (!analysisDamage_.empty())
    state.Messages.push_back({TMessageKind::Warning, "soundtrack analysis: " + analysisDamage_});
  if (endAsked_)
    state.Messages.push_back(
        {TMessageKind::Error, "unsaved edits: Escape again ends without saving, Ctrl+S saves"});
  if (reload_ && reload_->ScriptHeld())
    state.Messages.push_back({TMessageKind::Error, std::string(TDemoProgram::kSyncFileName) +
                                                       " changed on disk; your edits are kept: Ctrl+S overwrites "
                                                       "it, Ctrl+R takes the file and drops the edits"});
  if (!editNotice_.empty()) state.Messages.push_back({TMessageKind::Notice, editNotice_});
  for (const std::string& dropped : dropped_) state.Messages.push_back({TMessageKind::Warning, dropped});
}

}  // namespace moxa::app
