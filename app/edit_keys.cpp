/*
 * Turns a key event into a call on the sync editor and reports how it went. EditKey drops events
 * that are not keys and splits the rest by Ctrl; PlainKey passes keys it does not know on to
 * ValueKey. The editor's true or false becomes Done or Refused, while NotMine leaves the key to
 * the caller. After Refused, RefusalOf should get the same key and moment, since it derives the
 * reason from them and from the editor's current refusal.
 */
#include "app/edit_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace moxa::app {
namespace {

using platform::InputEvent;

TEditKeyResult Result(bool changed) { return changed ? TEditKeyResult::Done : TEditKeyResult::Refused; }

// Both marks are required; PlainKey relies on this test before it dereferences them.
bool NoLoop(const TEditMoment& moment) { return !moment.LoopStart || !moment.LoopEnd; }

// The selected channel's number (1-based) added to or taken from the
// selected part's channels.
bool ToggleChannel(TSyncEditor& editor) {
  const int part = editor.SelectedPart();
  const int channel = editor.SelectedChannel();
  if (part < 0 || channel < 0) return editor.SetPartChannels({});  // the editor says what is missing
  // A copy, so the model itself changes only through SetPartChannels.
  std::vector<int32_t> numbers = editor.Model().Parts[static_cast<size_t>(part)].ChannelNumbers;
  // Indices count from 0 and stored numbers from 1. With index 2 selected, {3, 1} becomes {1}, and
  // the next press hands over {1, 3}: adding appends and does not restore the old place.
  const auto at = std::find(numbers.begin(), numbers.end(), channel + 1);
  if (at == numbers.end())
    numbers.push_back(channel + 1);
  else
    numbers.erase(at);
  return editor.SetPartChannels(numbers);
}

std::string NewPartEffect(const TSyncEditor& editor) {
  const auto& parts = editor.Model().Parts;
  // With no part to borrow from, the name is empty and NewPart's answer decides the outcome.
  if (parts.empty()) return {};
  const int part = editor.SelectedPart();
  return parts[static_cast<size_t>(part >= 0 ? part : 0)].Name;
}

// Steps stop at the ends instead of wrapping. From -1 (nothing selected) either direction lands on
// 0. The count test must come before std::clamp, which is undefined when its upper bound, here -1
// for an empty list, is below the lower.
bool Step(TSyncEditor& editor, int direction, bool part) {
  if (part) {
    const int count = static_cast<int>(editor.Model().Parts.size());
    return count > 0 && editor.SelectPart(std::clamp(editor.SelectedPart() + direction, 0, count - 1));
  }
  const int count = static_cast<int>(editor.Model().Channels.size());
  return count > 0 && editor.SelectChannel(std::clamp(editor.SelectedChannel() + direction, 0, count - 1));
}

// Ctrl held.
TEditKeyResult CtrlKey(TSyncEditor& editor, const InputEvent& key, const TEditMoment& moment) {
  switch (key.Key) {
    case platform::kLeftKey:
    case platform::kRightKey: {
      const int direction = key.Key == platform::kLeftKey ? -1 : 1;
      return Result(key.Shift ? editor.MoveDotsByRows(direction) : editor.MoveDots(direction));
    }
    case 'a':
      // Infinite bounds take in every dot without knowing the times of the first and last.
      return Result(editor.SelectDots(-std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::infinity()));
    case 'c':
      return Result(editor.Copy());
    case 'v':
      return Result(editor.Paste(moment.Hundredths));
    case 'z':
      return Result(key.Shift ? editor.Redo() : editor.Undo());
    case 'y':
      return Result(editor.Redo());
    case '[':
      return Result(editor.MovePartEdge(TSyncEditor::TEdge::Start, moment.Hundredths));
    case ']':
      return Result(editor.MovePartEdge(TSyncEditor::TEdge::Stop, moment.Hundredths));
    case 'n':
      return Result(editor.AddChannel());
    default:
      // Unknown Ctrl keys do not fall through to the plain ones, so Ctrl+S does not toggle
      // snapping.
      return TEditKeyResult::NotMine;
  }
}

TEditKeyResult ValueKey(TSyncEditor& editor, const InputEvent& key) {
  // Digits are consecutive characters, so '7' - '0' gives 7.
  if (key.Key >= '0' && key.Key <= '9') return Result(editor.SetValue(key.Key - '0'));
  const int step = key.Shift ? 10 : 1;
  if (key.Key == platform::kUpKey) return Result(editor.ChangeValue(step));
  if (key.Key == platform::kDownKey) return Result(editor.ChangeValue(-step));
  return TEditKeyResult::NotMine;
}

TEditKeyResult PlainKey(TSyncEditor& editor, const InputEvent& key, const TEditMoment& moment) {
  switch (key.Key) {
    case platform::kReturnKey:
      return Result(editor.AddDot(moment.Hundredths));
    case platform::kDeleteKey:
      return Result(key.Shift ? editor.DeletePart() : editor.DeleteDots());
    case platform::kPageUpKey:
    case platform::kPageDownKey:
      return Result(Step(editor, key.Key == platform::kPageUpKey ? -1 : 1, key.Shift));
    case 'n':
      if (NoLoop(moment)) return TEditKeyResult::Refused;
      return Result(editor.NewPart(NewPartEffect(editor), *moment.LoopStart, *moment.LoopEnd));
    case 'c':
      return Result(ToggleChannel(editor));
    case 's':
      editor.SetSnapping(!editor.Snapping());
      return TEditKeyResult::Done;
    default:
      return ValueKey(editor, key);
  }
}

}  // namespace

TEditKeyResult EditKey(TSyncEditor& editor, const InputEvent& key, const TEditMoment& moment) {
  if (key.Kind != InputEvent::TKind::Key) return TEditKeyResult::NotMine;
  return key.Ctrl ? CtrlKey(editor, key, moment) : PlainKey(editor, key, moment);
}

std::string RefusalOf(const TSyncEditor& editor, const InputEvent& key, const TEditMoment& moment) {
  // EditKey refuses this case without calling the editor, so the editor's own refusal says nothing
  // about it. The test must match the one in PlainKey.
  if (!key.Ctrl && key.Key == 'n' && NoLoop(moment)) return "a new part needs a loop range: set it with [ and ]";
  // The editor's own reason goes first; these words fill in when it gave none. Ctrl+Shift+Z counts
  // as redo, as in CtrlKey.
  if (key.Ctrl && (key.Key == 'z' || key.Key == 'y') && editor.Refusal().empty())
    return key.Key == 'z' && !key.Shift ? "nothing to undo" : "nothing to redo";
  // Step refuses an empty list without asking the editor, which then has no reason to give.
  if ((key.Key == platform::kPageUpKey || key.Key == platform::kPageDownKey) && editor.Refusal().empty())
    return key.Shift ? "no part to select" : "no channel to select";
  return editor.Refusal();
}

}  // namespace moxa::app
