#pragma once
// Music made for the analysis' tests, whose beats and note starts are known
// exactly because they are the score it is played from: drums, bass, plucks
// and pads in a few styles that have tripped tempo estimators up (a back
// beat whose kicks repeat every two beats, tracker rows that accent every
// four while a riff repeats every six, quiet plucks, a dense mix, loud sections beside
// quiet ones).
#include <cstdint>
#include <string>
#include <vector>

namespace moxa::analysis::testmusic {

enum class TStyle {
  kDenseMix,      // kick on every beat, snare on 2 and 4, sixteenth hats, eighth bass, a lead, pads
  kBackBeat,      // loud kick on 1 and 3, softer snare on 2 and 4, soft eighth hats
  kRowsInFours,   // a hat every row (a sixteenth), a kick every four rows, a bass riff every six
  kQuietPlucks,   // soft plucked notes on the beats and some eighths over a pad, far below full scale
  kLoudAndQuiet,  // four bars of distorted sixteenth chords over kicks on every eighth, then four of a soft kick and hats
};

struct TSpec {
  std::string name;
  TStyle style = TStyle::kDenseMix;
  double bpm = 120.0;
  double first_beat = 0.0;  // seconds; the music starts on it
  double seconds = 30.0;
  int rate = 44100;
  uint32_t seed = 1;
};

struct TPiece {
  TSpec spec;
  std::vector<float> left, right;  // -1..1
  std::vector<double> beats;       // every beat, ascending
  std::vector<double> notes;       // every struck note's start (no pad's swell), ascending, 1 ms apart at least

  std::vector<float> Mono() const;  // the channels' mean
};

TPiece Make(const TSpec& spec);

// The share of `times` that have one of `reference` (ascending) within
// `tolerance` seconds; 1 when `times` is empty.
double ShareNear(const std::vector<double>& times, const std::vector<double>& reference, double tolerance);

}  // namespace moxa::analysis::testmusic
