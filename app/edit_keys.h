#pragma once
// Dev mode's sync editing keys, mapped onto the editing model
// (app/sync_editor.h). No GL, no window: a key event in, an editor call out.
//
//   Return             add a dot at the key's moment in the selected channel
//                      (while the show plays: tapping along with the music)
//   0 .. 9             the selected dots' first value
//   Up / Down          that value +1 / -1 (with Shift +10 / -10)
//   Ctrl+Left / Right  selected dots one hundredth earlier / later (with
//                      Shift one grid row)
//   Delete             delete the selected dots; Shift+Delete the selected part
//   Ctrl+A             select every dot of the selected channel
//   Ctrl+C / Ctrl+V    copy the selected dots / paste them at the key's moment
//   Ctrl+Z / Ctrl+Y    undo / redo (Ctrl+Shift+Z redoes too)
//   Page Up / Down     previous / next channel (with Shift: part)
//   Ctrl+[ / Ctrl+]    the selected part's start / stop to the key's moment
//   N                  a new part over the loop range, with the effect of the
//                      selected part (of the first part when none is)
//   C                  the selected channel in or out of the selected part's channels
//   Ctrl+N             a new channel
//   S                  snapping on or off
//
// "The key's moment" is the music's position when the key went down (the
// caller maps the event's own time stamp onto the music), not the next frame's.
#include <optional>
#include <string>

#include "app/sync_editor.h"
#include "platform/events.h"

namespace moxa::app {

struct TEditMoment {
  double Hundredths = 0.0;  // the music's position at the key press
  std::optional<double> LoopStart, LoopEnd;  // hundredths; the loop range's marks
};

enum class TEditKeyResult {
  NotMine,   // not an editing key: the caller's other keys may take it
  Done,      // taken: the model or the editor's state changed
  Refused,   // taken, nothing changed: the editor's Refusal (or RefusalOf) says why
};

TEditKeyResult EditKey(TSyncEditor& editor, const platform::InputEvent& key, const TEditMoment& moment);

// Why a refused key changed nothing: the editor's refusal, or the key's own
// reason (no loop range for N, nothing to undo).
std::string RefusalOf(const TSyncEditor& editor, const platform::InputEvent& key, const TEditMoment& moment);

}  // namespace moxa::app
