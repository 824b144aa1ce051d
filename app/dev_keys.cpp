#include "app/dev_keys.h"

namespace moxa::app {

const std::vector<TKeyHelp>& DevKeys() {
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
      {"Tab", "hide and show the strip"},
      {"F1 or ?", "show and hide this list of keys"},
      {"F11 or Alt+Enter", "window or fullscreen"},
      {"Escape", "end the program"},
  };
  return keys;
}

}  // namespace moxa::app
