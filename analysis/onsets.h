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
  double frame_rate = 0.0;     // frames per second
  // values[i] is frame first_frame + i, centred on that frame / frame_rate seconds.
  std::ptrdiff_t first_frame = 0;
};

TOnsetCurve OnsetCurve(const float* samples, std::size_t count, int sample_rate);

struct TOnsets {
  std::vector<double> seconds;   // ascending
  std::vector<float> strengths;  // 0..1, the strongest onset 1
};

TOnsets PickOnsets(const TOnsetCurve& curve);

}  // namespace moxa::analysis
