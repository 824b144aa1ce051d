#pragma once
// The soundtrack's analysis for dev mode's timeline: its loudness envelope,
// its onsets, and a beat grid (tempo and first beat) estimated from them.
// Fed decoded samples, so it knows no file format and no platform; computed
// once when dev mode starts.
#include <cstddef>
#include <vector>

namespace moxa::analysis {

// Beats at first_beat + k * 60 / bpm seconds (k may be negative).
struct TBeatGrid {
  double bpm = 120.0;
  double first_beat = 0.0;  // seconds
};

struct TAnalysis {
  // Loudness (0..1) at a fixed rate: envelope[i] covers the samples from
  // i / envelope_rate seconds on.
  std::vector<float> envelope;
  double envelope_rate = 100.0;  // values per second
  std::vector<double> onsets;    // seconds, ascending
  std::vector<float> onset_strengths;  // one per onset, 0..1: the strongest is 1
  TBeatGrid grid;
  // False when the sound has no beat to find (silence, too few onsets):
  // `grid` then keeps its defaults.
  bool grid_found = false;
};

// Analyses `count` mono samples (-1..1) at `sample_rate` Hz. The tempo is
// looked for between 60 and 200 BPM and given to a hundredth of a BPM; the
// first beat is the earliest at or after 0. Nothing (no envelope, no onsets,
// no grid) for a rate outside 1000 .. 768000 Hz.
TAnalysis Analyse(const float* samples, std::size_t count, int sample_rate);

}  // namespace moxa::analysis
