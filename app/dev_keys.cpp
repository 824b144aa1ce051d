/*
 * Holds the fixed list of dev mode's keys and pointer actions, each row pairing the key text with
 * what it does. The rows are text for display and bind nothing: the handling is in TDevMode's key
 * and pointer methods, so a change there needs the matching row edited here as well.
 * TDevMode::DrawStrip passes the list to the strip's DrawHelp while the help is shown.
 */
#include "app/dev_keys.h"

namespace moxa::app {

// The caller gets a reference to one shared list, so drawing the help frame after frame copies no
// strings here. The reference stays good until the statics are destroyed at program exit.
const std::vector<TKeyHelp>& DevKeys() {
  // Built on the first call and const from then on; C++ makes the initialisation of a local static
  // happen once even when threads race to it. The rows stay in the order written, so a new row
  // belongs beside its related keys, not at the end.
  static const std::vector<TKeyHelp> keys = {
      {"Space", "pause and resume (the music pauses with the picture)"},
      {"Left / Right", "back / forward 1 second; with Shift 10 seconds"},
      {", / .", "back / forward one frame (pauses first)"},
      {"Home / End", "to the first / the last frame"},
      {"[ / ]", "set the loop range's start / end at the time shown (past the show's end: at its end)"},
      {"L", "loop on or off: playing past the range's end jumps to its start"},
      {"Backspace", "clear the loop range (and stop looping)"},
      {"+ / - or mouse wheel", "zoom the timeline in / out around the time shown, down to single frames"},
      {"click or drag on the timeline", "jump there; dragging scrubs, the show following the pointer"},
      {"G", "beat grid rows per beat: 1, 2, 3, 4, 6"},
      {"F5 / F6", "beat grid tempo 0.1 BPM down / up"},
      {"F7 / F8", "beat grid's first beat one hundredth earlier / later"},
      {"T", "tap tempo: the tempo from the last taps' intervals, the first beat on the grid through the last tap"},
      {"Page Up / Page Down", "select the previous / next sync channel; with Shift the previous / next part"},
      {"click on a channel row; drag along it", "select that channel and the dot under the pointer; dragging selects the dots passed over"},
      {"drag a part's start or stop edge", "move that edge (snapped like dots)"},
      {"Return", "add a dot at the moment the key went down in the selected channel (while playing: tap along with the music), taking the previous dot's value"},
      {"S", "snapping on or off: new and moved dots land on the nearest grid row, or a detected onset nearer than it"},
      {"0 .. 9", "set the selected dots' first value"},
      {"Up / Down", "the selected dots' first value +1 / -1; with Shift +10 / -10"},
      {"Ctrl+Left / Ctrl+Right", "move the selected dots one hundredth earlier / later; with Shift one grid row"},
      {"Delete", "delete the selected dots; with Shift the selected part"},
      {"Ctrl+A", "select every dot of the selected channel"},
      {"Ctrl+C / Ctrl+V", "copy the selected dots / paste them at the time shown"},
      {"Ctrl+[ / Ctrl+]", "move the selected part's start / stop to the time shown"},
      {"N", "new part over the loop range, with the selected part's effect (the first part's when none is selected)"},
      {"C", "the selected channel in or out of the selected part's channels"},
      {"Ctrl+N", "new sync channel"},
      {"Ctrl+Z / Ctrl+Y", "undo / redo every edit (Ctrl+Shift+Z redoes too)"},
      {"Ctrl+S", "save sync.vrb (the previous version kept as sync.vrb~)"},
      {"Ctrl+R", "take sync.vrb from disk, dropping unsaved edits (after it changed on disk)"},
      {"Tab", "hide and show the strip"},
      {"F1 or ?", "show and hide this list of keys"},
      {"F11 or Alt+Enter", "window or fullscreen"},
      {"Escape", "end the program (with unsaved edits: asks first, a second Escape ends)"},
  };
  return keys;
}

}  // namespace moxa::app
