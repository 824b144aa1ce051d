#pragma once
// The beat grid from the onsets: the tempi T whose periods the onset curve
// repeats best (the highest peaks of its autocorrelation at the period and
// its multiples, the tempi near 120 BPM preferred), then for each of their
// related levels inside the range (T, 2T, T/2, 3T/2, 2T/3) the period and the phase that put the most
// onset strength on the beats, refined by a fit through the onsets that fall
// on them, its beats then placed where the onsets' rise with every frequency
// band alike piles up; the level whose grid agrees best with the onsets over
// the whole piece (each onset weighed by that balanced rise), near 120 BPM
// preferred, is the beat.
#include <optional>

#include "analysis/analysis.h"
#include "analysis/onsets.h"

namespace moxa::analysis {

constexpr double kMinBpm = 60.0;
constexpr double kMaxBpm = 200.0;

// None when there is no beat to find (too few onsets).
std::optional<TBeatGrid> EstimateBeatGrid(const TOnsetCurve& curve, const TOnsets& onsets);

}  // namespace moxa::analysis
