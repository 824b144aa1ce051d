#pragma once
// The loudness envelope: the RMS of each hundredth of a second, scaled so
// that the loudest is 1 (silence stays 0).
#include <cstddef>
#include <vector>

namespace moxa::analysis {

constexpr double kEnvelopeRate = 100.0;  // values per second

std::vector<float> LoudnessEnvelope(const float* samples, std::size_t count, int sample_rate);

}  // namespace moxa::analysis
