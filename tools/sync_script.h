#pragma once
// The show's timetable, "sync.vrb": which demo parts run when, in which
// drawing order, and the sync dots they receive. Built from the tempo and
// section constants of show_timing.h, so the picture follows the soundtrack.
//
// The script's part order is the drawing order of every frame: backgrounds
// and wipes first, then the flower overlay, the chrome knot, the logo, the
// dot, and the black veil last.
#include <ostream>
#include <string>
#include <vector>

#include "tools/show_timing.h"

namespace moxa::tools {

struct ScriptDot {
  double frame = 0;        // hundredths of a second
  std::vector<int> values;  // whole numbers; the demo delivers the first
};

struct ScriptChannel {
  std::vector<ScriptDot> dots;
};

struct ScriptPart {
  std::string name;
  double start = 0;           // live while start < time < stop
  double stop = 0;
  std::vector<int> channels;  // 1-based channel numbers
};

struct SyncScript {
  std::vector<ScriptChannel> channels;
  std::vector<ScriptPart> parts;
};

// The veil's values run from 0 (clear) to this (opaque black).
constexpr int kVeilOpaque = 1000;
// The veil holds the screen black until the song's end, where the script's
// last part stops (a capture ends there by default).
constexpr double kBlackHoldEnd = BarTime(kSongBars);

// The demo's show.
SyncScript MakeShowScript();

// Text in the sync script format: a *CHANNELS block of *CHANNEL blocks of
// *DOT blocks, then a *PARTS block of *PART blocks, one dot or part per line.
// Times are written in plain decimal notation with at most two decimals.
void WriteSyncScript(std::ostream& out, const SyncScript& script);

}  // namespace moxa::tools
