#pragma once
// The beat grid from the onsets: the tempo whose period the onset curve
// repeats best (its autocorrelation at the period and its multiples, the
// tempi near 120 BPM preferred where octaves tie), then the period and the
// phase that put the most onset strength on the beats, refined by a fit
// through the onsets that fall on them.
#include <optional>

#include "analysis/analysis.h"
#include "analysis/onsets.h"

namespace moxa::analysis {

constexpr double kMinBpm = 60.0;
constexpr double kMaxBpm = 200.0;

// None when there is no beat to find (too few onsets).
std::optional<TBeatGrid> EstimateBeatGrid(const TOnsetCurve& curve, const TOnsets& onsets);

}  // namespace moxa::analysis
