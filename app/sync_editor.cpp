/*
 * Edits the channels' dots and the parts of a sync script in memory, with undo and redo. An edit
 * checks its input, then hands a change to EditDots or EditParts, which runs it on a copy,
 * measures the stretch that differs, writes the result to the model and records that stretch as a
 * step; Undo and Redo replay steps through Apply. A refused edit leaves the model as it was, keeps
 * the reason in refusal_ and returns false. Times are in hundredths, and selections are indices
 * into the model, so they are restored along with it.
 */
#include "app/sync_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace moxa::app {
namespace {

using sync::TPart;
using sync::TSyncChannel;
using sync::TSyncDot;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A position that position_ does not reach: the saved model can no longer be had by undoing or
// redoing.
constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
// Dots closer than this are on one hundredth.
constexpr double kApart = 1.0;

std::string Seconds(double hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", hundredths / 100.0);
  return text;
}

// Limited to the 32-bit range first. A float holds whole numbers exactly up to 16777216; larger
// ones may be rounded.
float WholeValue(int64_t value) {
  return static_cast<float>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

// Equal, down to the script text they were read from (which the writer keeps).
bool SameDotAndOrigin(const TSyncDot& a, const TSyncDot& b) { return a.Origin == b.Origin && sync::SameDot(a, b); }
bool SamePartAndOrigin(const TPart& a, const TPart& b) {
  return a.Origin == b.Origin && a.Line == b.Line && sync::SamePart(a, b);
}

// `splice` (a TSyncEditor::TSplice) set to what turns `before` into `after`:
// the stretch between their longest common start and longest common end.
template <typename S, typename T, typename Same>
void Measure(S& splice, const std::vector<T>& before, const std::vector<T>& after, Same same) {
  // For A B C D turned into A X C D the common start is 1 and the common end 2, so the splice is
  // at 1 with B before and X after.
  std::size_t start = 0;
  while (start < before.size() && start < after.size() && same(before[start], after[start])) ++start;
  // The end may not reach back into the common start, or an item would count twice. For A A turned
  // into A the start takes the one A left, the end stays 0, and the splice removes the second A.
  std::size_t end = 0;
  while (end < before.size() - start && end < after.size() - start &&
         same(before[before.size() - 1 - end], after[after.size() - 1 - end]))
    ++end;
  splice.At = start;
  splice.Before.assign(before.begin() + static_cast<std::ptrdiff_t>(start), before.end() - static_cast<std::ptrdiff_t>(end));
  splice.After.assign(after.begin() + static_cast<std::ptrdiff_t>(start), after.end() - static_cast<std::ptrdiff_t>(end));
}

// `items` with the splice done (forward) or undone.
template <typename T, typename S>
void ApplySplice(std::vector<T>& items, const S& splice, bool forward) {
  // `items` must hold exactly `out` at splice.At, which is so as long as steps are undone and
  // redone strictly in order.
  const std::vector<T>& out = forward ? splice.Before : splice.After;
  const std::vector<T>& in = forward ? splice.After : splice.Before;
  const auto at = items.begin() + static_cast<std::ptrdiff_t>(splice.At);
  items.insert(items.erase(at, at + static_cast<std::ptrdiff_t>(out.size())), in.begin(), in.end());
}

// Before the first dot later than `frame`.
std::size_t PlaceOf(const std::vector<TSyncDot>& dots, double frame) {
  // A plain scan, so the dots need not be in order. A new dot goes behind those already at the
  // same frame.
  for (std::size_t i = 0; i < dots.size(); ++i)
    if (dots[i].Frame > frame) return i;
  return dots.size();
}

// Takes the selected dots (indices ascending) out of `dots`, in their order.
std::vector<TSyncDot> TakeSelected(std::vector<TSyncDot>& dots, const std::vector<std::size_t>& selection) {
  std::vector<TSyncDot> taken;
  for (const std::size_t i : selection) taken.push_back(dots[i]);
  // From the highest index down, so the indices still to be erased keep their meaning.
  for (std::size_t k = selection.size(); k-- > 0;) dots.erase(dots.begin() + static_cast<std::ptrdiff_t>(selection[k]));
  return taken;
}

}  // namespace

// Only a pointer to the model is kept: the model must outlive the editor or be replaced through
// Reset.
TSyncEditor::TSyncEditor(sync::TSyncDemo& model, std::shared_ptr<const sync::TSyncOriginal> original)
    : model_(&model), original_(std::move(original)) {}

// Selections and steps hold indices into the old model and would hit the wrong items in the new
// one, so they go, and the clipboard with them. The grid, the onsets and the rows per beat stay.
void TSyncEditor::Reset(sync::TSyncDemo& model, std::shared_ptr<const sync::TSyncOriginal> original) {
  model_ = &model;
  original_ = std::move(original);
  channel_ = -1;
  part_ = -1;
  selection_.clear();
  clipboard_.clear();
  steps_.clear();
  // The new model counts as the saved one.
  base_ = position_ = savedAt_ = 0;
  refusal_.clear();
}

double TSyncEditor::ShowEnd() const { return sync::ShowEndHundredths(*model_); }

void TSyncEditor::SetGrid(std::optional<analysis::TBeatGrid> grid) {
  // RowLength divides by the tempo and RowTime builds on the first beat, so a grid that would give
  // an infinite or senseless time counts as none.
  const bool usable = grid && std::isfinite(grid->bpm) && grid->bpm > 0.0 && std::isfinite(grid->first_beat);
  grid_ = usable ? grid : std::nullopt;
}

bool TSyncEditor::SetRowsPerBeat(int rows) {
  if (rows != 1 && rows != 2 && rows != 3 && rows != 4 && rows != 6) return false;
  rowsPerBeat_ = rows;
  return true;
}

void TSyncEditor::SetOnsets(std::vector<double> seconds) {
  onsets_.clear();
  // A NaN would break the order the sort and the search in Snapped rely on.
  for (const double onset : seconds)
    if (std::isfinite(onset)) onsets_.push_back(onset * 100.0);
  std::sort(onsets_.begin(), onsets_.end());
}

std::optional<double> TSyncEditor::RowLength() const {
  if (!grid_) return std::nullopt;
  // A beat lasts 6000 / bpm hundredths: at 120 BPM 50, and with 4 rows per beat a row is 12.5.
  return 6000.0 / grid_->bpm / rowsPerBeat_;
}

// Needs a grid, as neither optional is tested. Row 0 is the first beat, and rows before it are
// negative.
double TSyncEditor::RowTime(int64_t row) const { return grid_->first_beat * 100.0 + static_cast<double>(row) * *RowLength(); }

double TSyncEditor::Snapped(double hundredths) const {
  const std::optional<double> row = RowLength();
  if (!snapping_ || !row) return hundredths;
  // The nearest row to start with: with rows of 12.5 from 0, a time of 40 is 3.2 rows in and goes
  // to row 3, at 37.5.
  double best = RowTime(std::llround((hundredths - grid_->first_beat * 100.0) / *row));
  const auto after = std::lower_bound(onsets_.begin(), onsets_.end(), hundredths);
  // Only the last onset before the time and the first at or after it can be nearest; at either end
  // of the list there is just one. An onset wins when it is within half a row and nearer than the
  // row: for 40 above, one at 41 beats 37.5.
  for (auto onset = after == onsets_.begin() ? after : after - 1; onset != onsets_.end() && onset <= after; ++onset) {
    const double distance = std::fabs(*onset - hundredths);
    if (distance <= *row / 2.0 && distance < std::fabs(best - hundredths)) best = *onset;
  }
  return best;
}

double TSyncEditor::Landing(double hundredths) const {
  const double end = ShowEnd() > 0.0 ? ShowEnd() : kInfinity;
  // Rounded after snapping, since rows may fall between hundredths. The end is rounded down, so a
  // show ending at 1234.5 takes a dot at 1234 at the latest. A show without length sets no upper
  // limit.
  return std::clamp(std::round(Snapped(hundredths)), 0.0, std::floor(end));
}

double TSyncEditor::PartTime(double hundredths) const {
  // Part edges are not held to the show's end as dots are, and may lie at -1, just before its
  // start.
  return std::clamp(std::round(Snapped(hundredths)), -1.0, kMaxHundredths);
}

bool TSyncEditor::Inside(double hundredths) const {
  const double end = ShowEnd() > 0.0 ? ShowEnd() : kInfinity;
  return hundredths >= 0.0 && hundredths <= end;
}

bool TSyncEditor::Refuse(std::string why) {
  refusal_ = std::move(why);
  return false;
}

TSyncChannel* TSyncEditor::Channel() {
  // Gives null for no selection and for an index past the list, so callers test the pointer and
  // not channel_.
  if (channel_ < 0 || static_cast<std::size_t>(channel_) >= model_->Channels.size()) return nullptr;
  return &model_->Channels[static_cast<std::size_t>(channel_)];
}

TPart* TSyncEditor::Part() {
  if (part_ < 0 || static_cast<std::size_t>(part_) >= model_->Parts.size()) return nullptr;
  return &model_->Parts[static_cast<std::size_t>(part_)];
}

bool TSyncEditor::SelectChannel(int index) {
  if (index < -1 || index >= static_cast<int>(model_->Channels.size())) return false;
  // Selected dots are indices into the old channel. Choosing the same channel again keeps them.
  if (index != channel_) selection_.clear();
  channel_ = index;
  return true;
}

bool TSyncEditor::SelectPart(int index) {
  if (index < -1 || index >= static_cast<int>(model_->Parts.size())) return false;
  part_ = index;
  return true;
}

bool TSyncEditor::SelectDots(double from, double till, bool add) {
  const TSyncChannel* channel = Channel();
  if (channel == nullptr) return Refuse("no channel is selected");
  if (!add) selection_.clear();
  for (std::size_t i = 0; i < channel->Dots.size(); ++i) {
    const double frame = channel->Dots[i].Frame;
    if (frame >= from && frame <= till) selection_.push_back(i);
  }
  // With `add`, dots selected before may be in the list twice. TakeSelected needs the indices
  // ascending and each once.
  std::sort(selection_.begin(), selection_.end());
  selection_.erase(std::unique(selection_.begin(), selection_.end()), selection_.end());
  return true;
}

// Call it once the model has its new contents: indices are tested against those, and any that do
// not fit are dropped.
void TSyncEditor::Restore(const TSelection& selection) {
  channel_ = selection.Channel < static_cast<int>(model_->Channels.size()) ? selection.Channel : -1;
  part_ = selection.Part < static_cast<int>(model_->Parts.size()) ? selection.Part : -1;
  selection_.clear();
  if (const TSyncChannel* channel = Channel())
    for (const std::size_t dot : selection.Dots)
      if (dot < channel->Dots.size()) selection_.push_back(dot);
}

void TSyncEditor::Record(TStep step) {
  // A new edit drops the steps undone before it. position_ counts all steps, base_ the oldest ones
  // forgotten: with base_ at 10 and position_ at 13, the first 3 steps are kept.
  steps_.resize(position_ - base_);
  if (savedAt_ > position_) savedAt_ = kNowhere;  // the saved model was in the steps undone
  steps_.push_back(std::move(step));
  ++position_;
  if (steps_.size() > kMaxSteps) {
    steps_.erase(steps_.begin());
    // Raised with the removal, so position_ - base_ still points at the same step.
    ++base_;
  }
  refusal_.clear();
}

void TSyncEditor::Apply(const TStep& step, bool forward) {
  // Channels are added only at the end, so a resize is enough: undoing drops the last one, redoing
  // makes an empty one, whose dots come back with the later steps.
  model_->Channels.resize(static_cast<std::size_t>(forward ? step.ChannelsAfter : step.ChannelsBefore));
  if (step.Channel >= 0 && static_cast<std::size_t>(step.Channel) < model_->Channels.size()) {
    TSyncChannel& channel = model_->Channels[static_cast<std::size_t>(step.Channel)];
    ApplySplice(channel.Dots, step.Dots, forward);
    channel.CheckFrameOrder();
  }
  if (step.PartsChanged) ApplySplice(model_->Parts, step.Parts, forward);
  Restore(forward ? step.SelectionAfter : step.SelectionBefore);
}

bool TSyncEditor::Undo() {
  if (!CanUndo()) return Refuse("nothing to undo");
  --position_;
  // position_ - base_ is the next step to redo, so the step to undo is found only after moving
  // back; Redo applies first and then moves on.
  Apply(steps_[position_ - base_], false);
  refusal_.clear();
  return true;
}

bool TSyncEditor::Redo() {
  if (!CanRedo()) return Refuse("nothing to redo");
  Apply(steps_[position_ - base_], true);
  ++position_;
  refusal_.clear();
  return true;
}

// `change` works on copies of the dots and the selection. It returns false after calling Refuse,
// and the copies are then dropped, even if it had changed them halfway.
template <typename Change>
bool TSyncEditor::EditDots(Change change) {
  TSyncChannel* channel = Channel();
  if (channel == nullptr) return Refuse("no channel is selected");
  TDots dots = channel->Dots;
  std::vector<std::size_t> selection = selection_;
  if (!change(dots, selection)) return false;
  if (sync::SameDots(dots, channel->Dots)) {
    // The selection is taken over even so: after pasting dots onto equal ones, the pasted ones are
    // selected though no step is recorded.
    selection_ = std::move(selection);
    return Refuse("nothing changed");
  }
  TStep step;
  step.Channel = channel_;
  step.ChannelsBefore = step.ChannelsAfter = static_cast<int>(model_->Channels.size());
  step.SelectionBefore = Selection();
  // Measured while the model still has the old dots. The origin is compared too, so that undoing
  // brings back a dot with the script text it was read from.
  Measure(step.Dots, channel->Dots, dots, SameDotAndOrigin);
  channel->Dots = std::move(dots);
  channel->CheckFrameOrder();
  selection_ = std::move(selection);
  step.SelectionAfter = Selection();
  Record(std::move(step));
  return true;
}

// The same for parts, except that an edit without effect leaves the selection alone too.
template <typename Change>
bool TSyncEditor::EditParts(Change change) {
  std::vector<TPart> parts = model_->Parts;
  int selected = part_;
  if (!change(parts, selected)) return false;
  const bool same = std::equal(parts.begin(), parts.end(), model_->Parts.begin(), model_->Parts.end(), sync::SamePart);
  if (same) return Refuse("nothing changed");
  TStep step;
  step.PartsChanged = true;
  step.ChannelsBefore = step.ChannelsAfter = static_cast<int>(model_->Channels.size());
  step.SelectionBefore = Selection();
  Measure(step.Parts, model_->Parts, parts, SamePartAndOrigin);
  model_->Parts = std::move(parts);
  part_ = selected;
  step.SelectionAfter = Selection();
  Record(std::move(step));
  return true;
}

bool TSyncEditor::NeedDots() {
  if (Channel() == nullptr) return Refuse("no channel is selected");
  if (selection_.empty()) return Refuse("no dots are selected");
  return true;
}

// Puts `moved` into `dots` and gives their new indices, ascending, or nothing after a refusal.
// `dots` may have lost some dots by then, so it must be a copy, as EditDots passes.
std::optional<std::vector<std::size_t>> TSyncEditor::Place(TDots& dots, TDots moved, bool replace) {
  std::vector<double> times;
  for (const TSyncDot& dot : moved) {
    if (!Inside(dot.Frame)) {
      Refuse("a dot would leave the show (0 to " + Seconds(ShowEnd()) + "): at " + Seconds(dot.Frame));
      return std::nullopt;
    }
    times.push_back(dot.Frame);
  }
  std::sort(times.begin(), times.end());
  // In sorted order only neighbours need comparing: 100 and 100.6 are refused, 100 and 101 are
  // not.
  for (std::size_t i = 1; i < times.size(); ++i)
    if (times[i] - times[i - 1] < kApart) {
      Refuse("two dots would land on one hundredth at " + Seconds(times[i]));
      return std::nullopt;
    }
  // Backwards, so an erased dot does not shift those still to be looked at.
  for (std::size_t i = dots.size(); i-- > 0;) {
    const bool hit = std::any_of(times.begin(), times.end(),
                                 [&](double time) { return std::fabs(time - dots[i].Frame) < kApart; });
    if (!hit) continue;
    if (!replace) {
      Refuse("a dot would land on the dot at " + Seconds(dots[i].Frame));
      return std::nullopt;
    }
    dots.erase(dots.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<std::size_t> placed;
  for (TSyncDot& dot : moved) {
    const std::size_t at = PlaceOf(dots, dot.Frame);
    // An insertion pushes the dots behind it up by one: if one was placed at 5 and the next goes
    // in at 3, the first is now at 6.
    for (std::size_t& index : placed)
      if (index >= at) ++index;
    placed.push_back(at);
    dots.insert(dots.begin() + static_cast<std::ptrdiff_t>(at), std::move(dot));
  }
  std::sort(placed.begin(), placed.end());
  return placed;
}

bool TSyncEditor::AddDot(double hundredths) {
  const double time = Landing(hundredths);
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    for (std::size_t i = 0; i < dots.size(); ++i) {
      if (std::fabs(dots[i].Frame - time) >= kApart) continue;
      // Set on the member, as EditDots drops its copy of the selection when the change is refused.
      selection_ = {i};
      return Refuse("a dot is already at " + Seconds(dots[i].Frame) + "; it is selected");
    }
    // The value of the dot before it in time, else of the one after it.
    const TSyncDot* previous = nullptr;
    const TSyncDot* next = nullptr;
    for (const TSyncDot& dot : dots) {
      // Searched without relying on the order. Of several dots at one earlier frame, the last in
      // the list is taken.
      if (dot.Frame < time && (previous == nullptr || dot.Frame >= previous->Frame)) previous = &dot;
      if (dot.Frame > time && (next == nullptr || dot.Frame < next->Frame)) next = &dot;
    }
    TSyncDot dot;
    const TSyncDot* from = previous != nullptr ? previous : next;
    // In a channel without dots the new one gets a single value. The count is set before the
    // values are copied, so the two agree.
    dot.SetQuantity(from != nullptr ? from->Quantity : 1);
    if (from != nullptr) dot.Values = from->Values;
    dot.Frame = time;
    auto placed = Place(dots, {dot}, false);
    if (!placed) return false;
    selection = *placed;
    return true;
  });
}

bool TSyncEditor::SetValue(int64_t value) {
  if (!NeedDots()) return false;
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    for (const std::size_t i : selection) {
      // A dot without values gets one first, so that there is a Values[0] to write. Further values
      // are left alone.
      if (dots[i].Quantity == 0) dots[i].SetQuantity(1);
      dots[i].Values[0] = WholeValue(value);
    }
    return true;
  });
}

bool TSyncEditor::ChangeValue(int64_t delta) {
  if (!NeedDots()) return false;
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    for (const std::size_t i : selection) {
      if (dots[i].Quantity == 0) dots[i].SetQuantity(1);
      // The fraction is dropped before adding: 2.7 changed by 1 gives 3.
      dots[i].Values[0] = WholeValue(static_cast<int64_t>(dots[i].Values[0]) + delta);
    }
    return true;
  });
}

bool TSyncEditor::MoveDots(double hundredths) {
  if (!NeedDots()) return false;
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    // Taken out first, so that dots do not collide with their own old places: 100 and 101 can move
    // by 1 to 101 and 102. If one dot cannot land, none moves.
    TDots moved = TakeSelected(dots, selection);
    for (TSyncDot& dot : moved) dot.Frame += hundredths;
    auto placed = Place(dots, std::move(moved), false);
    if (!placed) return false;
    selection = *placed;
    return true;
  });
}

bool TSyncEditor::MoveDotsByRows(int rows) {
  if (!NeedDots()) return false;
  const std::optional<double> row = RowLength();
  if (!row) return Refuse("there is no beat grid (the soundtrack was not analysed)");
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    TDots moved = TakeSelected(dots, selection);
    for (TSyncDot& dot : moved) {
      const double at = (dot.Frame - grid_->first_beat * 100.0) / *row;
      const int64_t nearest = std::llround(at);
      // Dots lie on rounded times, so the row is rounded before comparing: with rows of 12.5 from
      // 0, a dot at 38 is on row 3, at 37.5.
      const bool onRow = std::fabs(std::round(RowTime(nearest)) - dot.Frame) <= 0.5;
      // A dot between rows counts the next row in its direction as the first step: from 40, one
      // row on is 50 and one row back is 37.5, rounded to 38.
      const int64_t from = onRow ? nearest : static_cast<int64_t>(rows > 0 ? std::floor(at) : std::ceil(at));
      dot.Frame = std::round(RowTime(from + rows));
    }
    auto placed = Place(dots, std::move(moved), false);
    if (!placed) return false;
    selection = *placed;
    return true;
  });
}

bool TSyncEditor::DeleteDots() {
  if (!NeedDots()) return false;
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    TakeSelected(dots, selection);
    selection.clear();
    return true;
  });
}

bool TSyncEditor::Copy() {
  if (!NeedDots()) return false;
  const TSyncChannel& channel = *Channel();
  clipboard_.clear();
  // Times are kept relative to the earliest dot: 200 and 250 are stored as 0 and 50, and pasting
  // at 400 gives 400 and 450.
  double first = kInfinity;
  for (const std::size_t i : selection_) first = std::min(first, channel.Dots[i].Frame);
  for (const std::size_t i : selection_) {
    clipboard_.push_back(channel.Dots[i]);
    clipboard_.back().Frame -= first;
  }
  return true;
}

bool TSyncEditor::Paste(double hundredths) {
  if (clipboard_.empty()) return Refuse("nothing is copied");
  // Only the anchor is snapped, so the dots keep their spacing. Dots they land on are replaced,
  // not refused as in a move.
  const double anchor = Landing(hundredths);
  return EditDots([&](TDots& dots, std::vector<std::size_t>& selection) {
    TDots pasted = clipboard_;
    for (TSyncDot& dot : pasted) dot.Frame += anchor;
    auto placed = Place(dots, std::move(pasted), true);
    if (!placed) return false;
    selection = *placed;
    return true;
  });
}

bool TSyncEditor::MovePartEdge(TEdge edge, double hundredths) {
  if (Part() == nullptr) return Refuse("no part is selected");
  const double time = PartTime(hundredths);
  return EditParts([&](std::vector<TPart>& parts, int&) {
    TPart& part = parts[static_cast<std::size_t>(part_)];
    // The edge stops one hundredth short of the other: a start dragged to 500 in a part that stops
    // at 300 goes to 299. The inner max and min keep the bounds in order for std::clamp when the
    // other edge is at its limit.
    if (edge == TEdge::Start)
      part.StartTime = std::clamp(time, -1.0, std::max(-1.0, part.StopTime - 1.0));
    else
      part.StopTime = std::clamp(time, std::min(kMaxHundredths, part.StartTime + 1.0), kMaxHundredths);
    return true;
  });
}

bool TSyncEditor::NewPart(const std::string& name, double from, double till) {
  if (name.empty()) return Refuse("a new part needs an effect's name");
  const double start = PartTime(std::min(from, till));
  const double stop = PartTime(std::max(from, till));
  // Tested after snapping, which can bring both ends onto the same row.
  if (stop - start < 1.0) return Refuse("a part must last at least one hundredth");
  return EditParts([&](std::vector<TPart>& parts, int& selected) {
    TPart part;
    part.Name = name;
    part.StartTime = start;
    part.StopTime = stop;
    // Added at the end, so the other parts keep their indices.
    parts.push_back(std::move(part));
    selected = static_cast<int>(parts.size()) - 1;
    return true;
  });
}

bool TSyncEditor::DeletePart() {
  if (Part() == nullptr) return Refuse("no part is selected");
  if (model_->Parts.size() <= 1) return Refuse("the show's last part is not deleted");
  return EditParts([&](std::vector<TPart>& parts, int& selected) {
    parts.erase(parts.begin() + part_);
    selected = -1;
    return true;
  });
}

bool TSyncEditor::SetPartChannels(const std::vector<int32_t>& numbers) {
  if (Part() == nullptr) return Refuse("no part is selected");
  const auto channels = static_cast<int64_t>(model_->Channels.size());
  for (const int32_t number : numbers)
    if (number < 1 || number > channels)
      return Refuse("channel " + std::to_string(number) + " does not exist (the script has " +
                    std::to_string(channels) + ")");
  return EditParts([&](std::vector<TPart>& parts, int&) {
    TPart& part = parts[static_cast<std::size_t>(part_)];
    part.SetChannelCount(static_cast<int32_t>(numbers.size()));
    part.ChannelNumbers = numbers;
    return true;
  });
}

// Records only the channel count before and after, which is all Apply needs to drop or remake an
// empty channel.
bool TSyncEditor::AddChannel() {
  TStep step;
  step.ChannelsBefore = static_cast<int>(model_->Channels.size());
  step.SelectionBefore = Selection();
  model_->Channels.emplace_back();
  step.ChannelsAfter = static_cast<int>(model_->Channels.size());
  channel_ = step.ChannelsAfter - 1;
  selection_.clear();
  step.SelectionAfter = Selection();
  Record(std::move(step));
  return true;
}

}  // namespace moxa::app
