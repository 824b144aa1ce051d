#pragma once
// Onsets: where a new sound starts. The onset curve is the spectral flux of
// the log-compressed magnitude spectrum (how much louder each frequency got
// since shortly before), over short frames a few milliseconds apart; onsets
// are its peaks that stand out of their surroundings.
#include <cstddef>
#include <vector>

namespace moxa::analysis {

struct TOnsetCurve {
  std::vector<float> values;   // >= 0, one per frame
  // The same rises with every band weighed alike: per band the mean rise of
  // its bins, summed over the bands. A kick's few low bins count as much as
  // a snare's many high ones; the tempo's level is chosen by these.
  std::vector<float> balanced;
  double frame_rate = 0.0;     // frames per second
  // values[i] is frame first_frame + i, centred on that frame / frame_rate seconds.
  std::ptrdiff_t first_frame = 0;
};

TOnsetCurve OnsetCurve(const float* samples, std::size_t count, int sample_rate);

struct TOnsets {
  std::vector<double> seconds;   // ascending
  std::vector<float> strengths;  // 0..1, the strongest onset 1
  std::vector<float> balanced;   // the balanced curve's peak at each onset, the strongest 1
};

TOnsets PickOnsets(const TOnsetCurve& curve);

}  // namespace moxa::analysis
