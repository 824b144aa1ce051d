#include "analysis/onsets.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/fft.h"

namespace moxa::analysis {
namespace {

// About 23 ms frames (1024 samples at 44.1 kHz) every 5 ms.
constexpr double kFrameSeconds = 0.0232;
constexpr double kHopSeconds = 0.005;
// Magnitudes (a full-scale sine's is 1) are compressed as log(1 + 100 m):
// quiet sounds' onsets count too, and a louder sound is not a newer one.
constexpr float kCompression = 100.0f;
// Each frame is compared with the one two frames (10 ms) before, each bin
// with the loudest of its neighbours there: a note's slow swell or vibrato
// adds little, a new sound much.
constexpr std::size_t kLag = 2;

// Peak picking: a peak is the highest within 30 ms either side, stands
// above the curve's mean from 100 ms before to 70 ms after by a rise, and
// comes more than 30 ms after the previous onset. The rise follows the
// music around it: kDelta times the curve's median over the second either
// side (what a frame of this passage holds between its onsets), at least
// kFloor however quiet the sound. A median, not a mean: a dense passage's many
// onsets lift its mean, not its median, so they do not hide each other,
// while a quiet passage's rise is set by its own level, not the loud ones'.
constexpr double kMaxBefore = 0.03, kMaxAfter = 0.03;
constexpr double kMeanBefore = 0.1, kMeanAfter = 0.07;
constexpr double kCombine = 0.03;
constexpr double kMedianReach = 1.0;
constexpr double kMedianStep = 0.05;  // the median is taken every 50 ms
constexpr float kDelta = 3.0f;
// Half the whole curve's mean is a rise too: a near-silent passage of a loud
// piece (a pad's swell, a tail ringing out) has a median near 0, and its
// faint ripples are no notes.
constexpr double kWholeMean = 0.5;
// The curve of a note swelling in from silence stays well below 1; the
// quietest hit in a mix (a soft hi-hat) is several.
constexpr float kFloor = 1.0f;
// How far from an onset's peak the balanced curve's peak is looked for.
constexpr double kBalancedReach = 0.01;

std::size_t FrameSize(int sample_rate) {
  std::size_t size = 64;
  while (static_cast<double>(size) * 1.5 < kFrameSeconds * sample_rate) size *= 2;
  return size;
}

std::vector<float> Hann(std::size_t size) {
  std::vector<float> window(size);
  for (std::size_t n = 0; n < size; ++n)
    window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(n) / size));
  return window;
}

// The windowed frame centred on sample `centre`, zeros outside the sound.
void CutFrame(const float* samples, std::size_t count, std::ptrdiff_t centre, const std::vector<float>& window,
              std::vector<float>& frame) {
  const std::ptrdiff_t first = centre - static_cast<std::ptrdiff_t>(window.size() / 2);
  for (std::size_t n = 0; n < window.size(); ++n) {
    const std::ptrdiff_t at = first + static_cast<std::ptrdiff_t>(n);
    frame[n] = at >= 0 && static_cast<std::size_t>(at) < count ? samples[at] * window[n] : 0.0f;
  }
}

// The bands weighed alike in the balanced curve: their upper edges in Hz,
// about two octaves each above the kick's and the bass' band.
constexpr double kBandEdges[] = {150.0, 600.0, 2400.0, 9600.0, 1e9};

struct TFlux {
  float total = 0.0f;     // the rises summed over the bins
  float balanced = 0.0f;  // the bands' mean rises summed
};

// The bins of each band, [first, end), bins 0 and the last left out (they
// have no neighbour on one side).
struct TBand {
  std::size_t first = 0, end = 0;
};

std::vector<TBand> Bands(std::size_t bins, double binHz) {
  std::vector<TBand> bands;
  std::size_t b = 1;
  for (double edge : kBandEdges) {
    TBand band{b, b};
    while (band.end + 1 < bins && static_cast<double>(band.end) * binHz < edge) ++band.end;
    if (band.end > band.first) bands.push_back(band);
    b = band.end;
  }
  return bands;
}

// How much louder `now` is than `before`: each bin against the loudest of
// its neighbours in `before`, rises only.
TFlux Flux(const std::vector<float>& now, const std::vector<float>& before, const std::vector<TBand>& bands) {
  TFlux flux;
  for (const TBand& band : bands) {
    float rise = 0.0f;
    for (std::size_t b = band.first; b < band.end; ++b) {
      const float reference = std::max({before[b - 1], before[b], before[b + 1]});
      rise += std::max(0.0f, now[b] - reference);
    }
    flux.total += rise;
    flux.balanced += rise / static_cast<float>(band.end - band.first);
  }
  return flux;
}

// Frames in a span of `seconds` at `fps`.
std::ptrdiff_t Frames(double seconds, double fps) { return static_cast<std::ptrdiff_t>(std::lround(seconds * fps)); }

// True when v[k] is the highest within [k - before, k + after], the first of equals.
bool IsLocalMax(const std::vector<float>& v, std::ptrdiff_t k, std::ptrdiff_t before, std::ptrdiff_t after) {
  const std::ptrdiff_t last = std::min(static_cast<std::ptrdiff_t>(v.size()) - 1, k + after);
  for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, k - before); j <= last; ++j)
    if (v[j] > v[k] || (v[j] == v[k] && j < k)) return false;
  return true;
}

double LocalMean(const std::vector<float>& v, std::ptrdiff_t k, std::ptrdiff_t before, std::ptrdiff_t after) {
  const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, k - before);
  const std::ptrdiff_t b = std::min(static_cast<std::ptrdiff_t>(v.size()) - 1, k + after);
  double sum = 0.0;
  for (std::ptrdiff_t j = a; j <= b; ++j) sum += v[j];
  return sum / static_cast<double>(b - a + 1);
}

// The curve's median over `reach` frames either side of every `step`-th
// frame: element k / step is the median around frame k.
std::vector<float> RunningMedian(const std::vector<float>& v, std::ptrdiff_t reach, std::ptrdiff_t step) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(v.size());
  std::vector<float> medians, window;
  for (std::ptrdiff_t k = 0; k < n; k += step) {
    const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, k - reach), b = std::min(n, k + reach + 1);
    window.assign(v.begin() + a, v.begin() + b);
    const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
    std::nth_element(window.begin(), middle, window.end());
    medians.push_back(*middle);
  }
  return medians;
}

// The peak's place between frames (-0.5 .. 0.5) from a parabola through it
// and its neighbours.
double PeakOffset(const std::vector<float>& v, std::ptrdiff_t k) {
  if (k <= 0 || k + 1 >= static_cast<std::ptrdiff_t>(v.size())) return 0.0;
  const double l = v[k - 1], c = v[k], r = v[k + 1];
  const double d = l - 2.0 * c + r;
  return d < 0.0 ? std::clamp(0.5 * (l - r) / d, -0.5, 0.5) : 0.0;
}

// The balanced curve's highest within `reach` frames of frame k: a band's
// rise may peak a frame from the whole curve's.
float BalancedPeak(const std::vector<float>& balanced, std::ptrdiff_t k, std::ptrdiff_t reach) {
  if (balanced.empty()) return 0.0f;
  const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, k - reach);
  const std::ptrdiff_t b = std::min(static_cast<std::ptrdiff_t>(balanced.size()) - 1, k + reach);
  return *std::max_element(balanced.begin() + a, balanced.begin() + b + 1);
}

// Scales `values` so that the highest is 1 (all 0 stay 0).
void Normalise(std::vector<float>& values) {
  const float highest = *std::max_element(values.begin(), values.end());
  if (highest > 0.0f)
    for (float& value : values) value /= highest;
}

}  // namespace

TOnsetCurve OnsetCurve(const float* samples, std::size_t count, int sample_rate) {
  TOnsetCurve curve;
  if (sample_rate <= 0 || count == 0) return curve;
  const std::size_t hop = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(kHopSeconds * sample_rate)));
  curve.frame_rate = static_cast<double>(sample_rate) / static_cast<double>(hop);
  const std::size_t size = FrameSize(sample_rate);
  const std::vector<float> window = Hann(size);
  const float gain = kCompression * 2.0f / std::accumulate(window.begin(), window.end(), 0.0f);
  TRealFft fft(size);
  std::vector<float> frame(size), magnitudes(size / 2 + 1);
  // Frames from before the start on, so that a sound starting at 0 rises
  // out of silence as any other does.
  const std::size_t lead = (size / 2 + hop - 1) / hop;
  curve.first_frame = -static_cast<std::ptrdiff_t>(lead);
  curve.values.assign(lead + (count + hop - 1) / hop, 0.0f);
  curve.balanced.assign(curve.values.size(), 0.0f);
  const std::vector<TBand> bands = Bands(magnitudes.size(), static_cast<double>(sample_rate) / static_cast<double>(size));
  std::vector<std::vector<float>> history(kLag + 1, std::vector<float>(magnitudes.size(), 0.0f));
  for (std::size_t i = 0; i < curve.values.size(); ++i) {
    const std::ptrdiff_t frameIndex = static_cast<std::ptrdiff_t>(i) + curve.first_frame;
    CutFrame(samples, count, frameIndex * static_cast<std::ptrdiff_t>(hop), window, frame);
    fft.Magnitudes(frame.data(), magnitudes.data());
    std::vector<float>& now = history[i % (kLag + 1)];
    for (std::size_t b = 0; b < magnitudes.size(); ++b) now[b] = std::log1p(gain * magnitudes[b]);
    const TFlux flux = Flux(now, history[(i + 1) % (kLag + 1)], bands);
    curve.values[i] = flux.total;
    curve.balanced[i] = flux.balanced;
  }
  return curve;
}

TOnsets PickOnsets(const TOnsetCurve& curve) {
  TOnsets onsets;
  const std::vector<float>& v = curve.values;
  if (v.empty()) return onsets;
  const double fps = curve.frame_rate;
  const std::ptrdiff_t step = std::max<std::ptrdiff_t>(1, Frames(kMedianStep, fps));
  const std::vector<float> medians = RunningMedian(v, Frames(kMedianReach, fps), step);
  const std::ptrdiff_t combine = Frames(kCombine, fps);
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  std::ptrdiff_t last = -combine - 1;
  for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(v.size()); ++k) {
    if (v[k] <= 0.0f || k - last <= combine) continue;
    if (!IsLocalMax(v, k, Frames(kMaxBefore, fps), Frames(kMaxAfter, fps))) continue;
    const std::size_t around = std::min(medians.size() - 1, static_cast<std::size_t>((k + step / 2) / step));
    const double rise = std::max({static_cast<double>(kDelta * medians[around]), static_cast<double>(kFloor), kWholeMean * mean});
    if (v[k] < LocalMean(v, k, Frames(kMeanBefore, fps), Frames(kMeanAfter, fps)) + rise) continue;
    last = k;
    const double frameIndex = static_cast<double>(k + curve.first_frame) + PeakOffset(v, k);
    onsets.seconds.push_back(std::max(0.0, frameIndex / fps));
    onsets.strengths.push_back(v[k]);
    onsets.balanced.push_back(BalancedPeak(curve.balanced, k, Frames(kBalancedReach, fps)));
  }
  if (onsets.strengths.empty()) return onsets;
  Normalise(onsets.strengths);
  Normalise(onsets.balanced);
  return onsets;
}

}  // namespace moxa::analysis
