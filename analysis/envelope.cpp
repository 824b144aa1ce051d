#include "analysis/envelope.h"

#include <algorithm>
#include <cmath>

namespace moxa::analysis {

// Value i covers the samples from i / kEnvelopeRate seconds (rounded down to
// a sample) to the next value's first; the last may be shorter.
std::vector<float> LoudnessEnvelope(const float* samples, std::size_t count, int sample_rate) {
  std::vector<float> envelope;
  if (sample_rate <= 0 || count == 0) return envelope;
  const double perValue = sample_rate / kEnvelopeRate;
  const std::size_t values = static_cast<std::size_t>(std::ceil(static_cast<double>(count) / perValue));
  envelope.reserve(values);
  for (std::size_t i = 0; i < values; ++i) {
    const std::size_t first = static_cast<std::size_t>(static_cast<double>(i) * perValue);
    const std::size_t end = std::min(count, static_cast<std::size_t>(static_cast<double>(i + 1) * perValue));
    double sum = 0.0;
    for (std::size_t n = first; n < end; ++n) sum += static_cast<double>(samples[n]) * samples[n];
    envelope.push_back(end > first ? static_cast<float>(std::sqrt(sum / static_cast<double>(end - first))) : 0.0f);
  }
  const float loudest = *std::max_element(envelope.begin(), envelope.end());
  if (loudest > 0.0f)
    for (float& value : envelope) value = std::min(1.0f, value / loudest);
  return envelope;
}

}  // namespace moxa::analysis
