#include "analysis/analysis.h"

#include "analysis/envelope.h"
#include "analysis/onsets.h"
#include "analysis/tempo.h"

namespace moxa::analysis {

namespace {

// Rates no sound file has are refused: the envelope's and the frames'
// sizes follow from the rate.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;

}  // namespace

TAnalysis Analyse(const float* samples, std::size_t count, int sample_rate) {
  TAnalysis analysis;
  if (samples == nullptr || sample_rate < kMinSampleRate || sample_rate > kMaxSampleRate) return analysis;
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
