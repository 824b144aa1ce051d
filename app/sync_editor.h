#pragma once
// TSyncEditor: dev mode's edits of the sync model, the one the running show
// reads, so an edit shows in the next frame. It knows no keys, mouse or GL:
// the UI maps its keys and clicks onto these calls and shows Refusal() when
// one returns false.
//
// Times are in hundredths of a second (the script's unit); the beat grid and
// the onsets come in seconds, as the soundtrack's analysis gives them.
//
// What an edit may make, so the script stays one the reader and the show
// take as they are:
// - A dot's time stays in 0 .. the show's end (the latest stop time; no
//   upper limit while the script has no part). Times an edit sets are whole
//   hundredths (snapped ones too: a grid row at 16.67 becomes 17); moving by
//   hundredths keeps a time's fraction from the file.
// - No edit puts a dot closer than one hundredth to another dot of its
//   channel (two dots the file already has that close stay): adding onto a
//   dot selects that dot instead, a move onto one is refused, and a pasted
//   dot replaces the dot it lands on.
// - An edit that cannot be made whole (a dot would leave 0 .. the end, a
//   collision) changes nothing and says why.
// - Dots of a channel keep their order: a new or moved dot goes before the
//   first dot later than it (its place in time when the channel is in time
//   order; a channel that is not keeps the rest of its order).
// - A part's start stays in -1 .. its stop - 1 and its stop in start + 1 ..
//   kMaxHundredths (a part starting at -1 is live from the first frame, one
//   starting at 0 is not); its channel numbers name channels that exist; the
//   last part is not deleted. A new part goes last (drawn over the others),
//   with no channels.
// - Values are whole numbers in 32 bits; "set value" and "+1/-1" change the
//   first value of the selected dots (a dot without values gets one).
//
// Snapping (SetSnapping): an edit at time t lands on the nearest grid row
// (rows at first_beat + k * 60 / bpm / RowsPerBeat seconds), or on a detected
// onset when one is nearer than that row (so within half a row of t). Without
// a grid (the soundtrack could not be analysed) nothing snaps.
//
// Undo and redo: every edit that changed the model is one step; Undo puts
// back the model and the selection as they were before it, Redo as after
// it. A new edit drops the steps undone. The oldest steps beyond kMaxSteps
// are forgotten. A step keeps only the stretch of dots (or parts) its edit
// replaced, before and after, so history grows with what the edits change,
// not with the size of the channel they change. Modified() is true while the model differs from the one
// loaded or last saved (MarkSaved); undoing back to it clears it.
//
// After a reload replaces the script, Reset hands the editor the new model:
// history, selection and clipboard of the old one go.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "sync/demo_sync.h"

namespace moxa::app {

class TSyncEditor {
 public:
  static constexpr std::size_t kMaxSteps = 1000;
  static constexpr double kMaxHundredths = 8640000.0;  // 24 hours
  enum class TEdge { Start, Stop };

  // `model` must outlive the editor (or the next Reset); `original` is the
  // script it was read from (for saving; may be null).
  TSyncEditor(sync::TSyncDemo& model, std::shared_ptr<const sync::TSyncOriginal> original);
  void Reset(sync::TSyncDemo& model, std::shared_ptr<const sync::TSyncOriginal> original);

  const sync::TSyncDemo& Model() const { return *model_; }
  const std::shared_ptr<const sync::TSyncOriginal>& Original() const { return original_; }
  // The latest stop time of the parts.
  double ShowEnd() const;

  // Snapping.
  void SetGrid(std::optional<analysis::TBeatGrid> grid);
  // 1, 2, 3, 4 or 6; false (and unchanged) for any other.
  bool SetRowsPerBeat(int rows);
  void SetOnsets(std::vector<double> seconds);
  void SetSnapping(bool on) { snapping_ = on; }
  bool Snapping() const { return snapping_; }
  int RowsPerBeat() const { return rowsPerBeat_; }
  const std::optional<analysis::TBeatGrid>& Grid() const { return grid_; }
  // Hundredths between two grid rows; none without a grid.
  std::optional<double> RowLength() const;
  // Where an edit at `hundredths` lands: snapped when snapping is on, a whole
  // hundredth, inside 0 .. the show's end.
  double Landing(double hundredths) const;

  // Selection. Channels and parts count from 0; -1 is none.
  bool SelectChannel(int index);
  int SelectedChannel() const { return channel_; }
  bool SelectPart(int index);
  int SelectedPart() const { return part_; }
  // The selected channel's dots with from <= time <= till (added to the
  // selection when `add`); false when there is no channel.
  bool SelectDots(double from, double till, bool add = false);
  void SelectNoDots() { selection_.clear(); }
  // Indices into the selected channel's dots, ascending.
  const std::vector<std::size_t>& SelectedDots() const { return selection_; }

  // Dot edits, in the selected channel; true when the model changed.
  bool AddDot(double hundredths);
  bool SetValue(int64_t value);
  bool ChangeValue(int64_t delta);
  bool MoveDots(double hundredths);
  bool MoveDotsByRows(int rows);
  bool DeleteDots();
  // Copies the selected dots (their times from the first of them); false
  // when none is selected.
  bool Copy();
  // The copied dots, the first at `hundredths` (its landing).
  bool Paste(double hundredths);
  std::size_t Copied() const { return clipboard_.size(); }

  // Part edits, on the selected part (NewPart selects the part it makes).
  bool MovePartEdge(TEdge edge, double hundredths);
  bool NewPart(const std::string& name, double from, double till);
  bool DeletePart();
  // 1-based channel numbers.
  bool SetPartChannels(const std::vector<int32_t>& numbers);
  // A new empty channel after the others (selected).
  bool AddChannel();

  bool Undo();
  bool Redo();
  bool CanUndo() const { return position_ > base_; }
  bool CanRedo() const { return position_ < base_ + steps_.size(); }
  bool Modified() const { return position_ != savedAt_; }
  void MarkSaved() { savedAt_ = position_; }

  // Why the last edit that returned false changed nothing; empty after one that changed the model.
  const std::string& Refusal() const { return refusal_; }

 private:
  using TDots = std::vector<sync::TSyncDot>;
  struct TSelection {
    int Channel = -1;
    int Part = -1;
    std::vector<std::size_t> Dots;
  };
  // The stretch of a list an edit replaced: from index At, Before's items
  // were replaced by After's (either may be empty).
  template <typename T>
  struct TSplice {
    std::size_t At = 0;
    std::vector<T> Before, After;
  };
  // One edit: what it changed, before and after.
  struct TStep {
    int Channel = -1;  // whose dots changed; -1: none
    TSplice<sync::TSyncDot> Dots;
    bool PartsChanged = false;
    TSplice<sync::TPart> Parts;
    int ChannelsBefore = 0, ChannelsAfter = 0;
    TSelection SelectionBefore, SelectionAfter;
  };

  bool Refuse(std::string why);
  TSelection Selection() const { return {channel_, part_, selection_}; }
  void Restore(const TSelection& selection);
  void Record(TStep step);
  void Apply(const TStep& step, bool forward);
  // Runs `change` on a copy of the selected channel's dots (and selection);
  // when it returns true and the dots differ, they replace the channel's.
  template <typename Change>
  bool EditDots(Change change);
  template <typename Change>
  bool EditParts(Change change);
  sync::TSyncChannel* Channel();
  sync::TPart* Part();
  bool NeedDots();
  // Where dots at `times` (this order) go in `dots`; their indices, or none
  // (and the refusal said) when one is outside 0 .. the end or lands on a
  // dot. `replace` removes the dots they land on instead.
  std::optional<std::vector<std::size_t>> Place(TDots& dots, TDots moved, bool replace);
  bool Inside(double hundredths) const;
  double Snapped(double hundredths) const;
  double PartTime(double hundredths) const;
  double RowTime(int64_t row) const;

  sync::TSyncDemo* model_;
  std::shared_ptr<const sync::TSyncOriginal> original_;
  std::optional<analysis::TBeatGrid> grid_;
  int rowsPerBeat_ = 1;
  std::vector<double> onsets_;  // hundredths, ascending
  bool snapping_ = true;
  int channel_ = -1;
  int part_ = -1;
  std::vector<std::size_t> selection_;
  TDots clipboard_;  // times from the first copied dot
  std::vector<TStep> steps_;
  std::size_t base_ = 0;      // steps forgotten before steps_[0]
  std::size_t position_ = 0;  // steps done, counted from the start
  std::size_t savedAt_ = 0;   // position of the model loaded or saved
  std::string refusal_;
};

}  // namespace moxa::app
