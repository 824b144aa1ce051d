#include "analysis/analysis.h"

#include "analysis/envelope.h"
#include "analysis/onsets.h"
#include "analysis/tempo.h"

namespace moxa::analysis {

TAnalysis Analyse(const float* samples, std::size_t count, int sample_rate) {
  TAnalysis analysis;
  if (samples == nullptr || sample_rate <= 0) return analysis;
  analysis.envelope = LoudnessEnvelope(samples, count, sample_rate);
  analysis.envelope_rate = kEnvelopeRate;
  const TOnsetCurve curve = OnsetCurve(samples, count, sample_rate);
  TOnsets onsets = PickOnsets(curve);
  if (const std::optional<TBeatGrid> grid = EstimateBeatGrid(curve, onsets)) {
    analysis.grid = *grid;
    analysis.grid_found = true;
  }
  analysis.onsets = std::move(onsets.seconds);
  analysis.onset_strengths = std::move(onsets.strengths);
  return analysis;
}

}  // namespace moxa::analysis
