#pragma once
// Dev mode's beat grid keys: the soundtrack analysis' tempo and first beat,
// set right by hand.
//
//   F5 / F6   tempo 0.1 BPM down / up
//   F7 / F8   first beat one hundredth earlier / later
//   T         tap tempo: the tempo from the intervals of the last taps, the
//             first beat on the grid through the last tap
//
// Taps more than kTapGap seconds apart start a new series; a series keeps its
// last kMaxTaps taps. The tempo stays in kMinBpm .. kMaxBpm, the first beat
// in 0 .. one beat.
#include <deque>
#include <optional>

#include "analysis/analysis.h"
#include "platform/events.h"

namespace moxa::app {

class TTapTempo {
 public:
  static constexpr double kTapGap = 2.0;
  static constexpr std::size_t kMaxTaps = 8;
  // Seconds on the music.
  void Tap(double seconds);
  // The tempo of the series (two taps at least), in BPM.
  std::optional<double> Bpm() const;
  std::optional<double> LastTap() const;

 private:
  std::deque<double> taps_;
};

constexpr double kMinBpm = 30.0;
constexpr double kMaxBpm = 300.0;

// True when `key` is a grid key (the grid then changed, or a tap was only
// counted); `seconds` is the key's moment on the music.
bool GridKey(analysis::TBeatGrid& grid, TTapTempo& taps, const platform::InputEvent& key, double seconds);

// The first beat moved by whole beats into 0 .. one beat (the same grid).
double FoldFirstBeat(double firstBeat, double bpm);

}  // namespace moxa::app
