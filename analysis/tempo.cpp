#include "analysis/tempo.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace moxa::analysis {
namespace {

constexpr std::size_t kMinOnsets = 4;
constexpr int kCombTeeth = 4;           // the period and its multiples up to four
// The tempi near 120 BPM are preferred, by a weight falling off over about
// an octave either side: where two metrical levels fit the onsets about as
// well, the one nearer 120 is the beat.
constexpr double kPreferredBpm = 120.0;
constexpr double kPreferenceOctaves = 1.0;
// The comb's peaks weighed, at most kCombPeaks, none under kPeakShare of the highest.
constexpr std::size_t kCombPeaks = 3;
constexpr double kPeakShare = 0.5;
// The metrical levels weighed against the comb's tempo T: T, 2T, T/2, 3T/2, 2T/3.
constexpr double kLevels[] = {1.0, 2.0, 0.5, 1.5, 2.0 / 3.0};
// The refinement: 0.01 BPM steps up to 1 BPM either side of the coarse
// tempo, onsets spread over 10 ms, and the fit through those within 40 ms
// (at most an eighth of a beat) of a beat.
constexpr double kSearchBpm = 1.0;
constexpr double kSpread = 0.010;
constexpr double kNearBeat = 0.040;
// How near a beat an onset counts as on it when levels are weighed: a
// Gaussian of this width, wider than the refinement's spread for music
// played by hand.
constexpr double kOnBeat = 0.015;
// A beat this close before the sound's start is taken as on it: the sound
// has no beat before it begins, and the fit places beats to a few ms.
constexpr double kStartSlack = 0.010;

// The curve less its mean over the second around each frame: what repeats,
// without the slow swell of loudness.
std::vector<float> Detrended(const std::vector<float>& values, double frame_rate) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(values.size());
  const std::ptrdiff_t half = std::max<std::ptrdiff_t>(1, std::lround(0.5 * frame_rate));
  std::vector<double> prefix(values.size() + 1, 0.0);
  for (std::ptrdiff_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + values[k];
  std::vector<float> out(values.size());
  for (std::ptrdiff_t k = 0; k < n; ++k) {
    const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, k - half), b = std::min(n, k + half + 1);
    out[k] = values[k] - static_cast<float>((prefix[b] - prefix[a]) / static_cast<double>(b - a));
  }
  return out;
}

// r[lag] for lags 0 .. maxLag, each the mean product over its overlap.
std::vector<double> Autocorrelation(const std::vector<float>& d, std::size_t maxLag) {
  std::vector<double> r(maxLag + 1, 0.0);
  for (std::size_t lag = 0; lag <= maxLag && lag < d.size(); ++lag) {
    double sum = 0.0;
    for (std::size_t k = 0; k + lag < d.size(); ++k) sum += static_cast<double>(d[k]) * d[k + lag];
    r[lag] = sum / static_cast<double>(d.size() - lag);
  }
  return r;
}

double At(const std::vector<double>& r, double lag) {
  const std::size_t i = static_cast<std::size_t>(lag);
  if (i + 1 >= r.size()) return 0.0;
  const double f = lag - static_cast<double>(i);
  return r[i] * (1.0 - f) + r[i + 1] * f;
}

double Comb(const std::vector<double>& r, double bpm, double fps) {
  const double lag = 60.0 / bpm * fps;
  double comb = 0.0;
  for (int m = 1; m <= kCombTeeth; ++m) comb += At(r, m * lag);
  return comb;
}

double Preference(double bpm) {
  const double octaves = std::log2(bpm / kPreferredBpm) / kPreferenceOctaves;
  return std::exp(-0.5 * octaves * octaves);
}

// The tempi (to 0.1 BPM) whose combs of lags gather the most repetition,
// near 120 BPM preferred: the comb's highest peaks, the highest first, those
// under kPeakShare of the highest left out. Their levels (T or 2T, 3T/2...)
// are chosen later.
std::vector<double> CoarseBpms(const TOnsetCurve& curve) {
  const double fps = curve.frame_rate;
  const std::size_t maxLag = static_cast<std::size_t>(std::ceil(kCombTeeth * 60.0 / kMinBpm * fps)) + 2;
  const std::vector<double> r = Autocorrelation(Detrended(curve.values, fps), maxLag);
  std::vector<double> scores;
  for (int tenth = static_cast<int>(kMinBpm * 10); tenth <= static_cast<int>(kMaxBpm * 10); ++tenth)
    scores.push_back(Comb(r, tenth / 10.0, fps) * Preference(tenth / 10.0));
  std::vector<std::pair<double, double>> peaks;  // score, bpm
  for (std::size_t i = 0; i < scores.size(); ++i) {
    const bool above = (i == 0 || scores[i] > scores[i - 1]) && (i + 1 == scores.size() || scores[i] >= scores[i + 1]);
    if (above && scores[i] > 0.0) peaks.emplace_back(scores[i], kMinBpm + static_cast<double>(i) / 10.0);
  }
  std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<double> bpms;
  for (const auto& [score, bpm] : peaks)
    if (bpms.size() < kCombPeaks && score >= kPeakShare * peaks.front().first) bpms.push_back(bpm);
  return bpms;
}

// Signed distance from `t` to the nearest beat of (period, phase).
double OffBeat(double t, double period, double phase) {
  const double k = std::round((t - phase) / period);
  return t - phase - k * period;
}

struct TFit {
  double period = 0.0;
  double phase = 0.0;
  double score = -1.0;
};

// The phase at which the onsets' `weights` (their strengths or their
// balanced strengths), spread over a few milliseconds, pile up highest for
// this period.
TFit BestPhase(const TOnsets& onsets, const std::vector<float>& weights, double period) {
  constexpr double kBin = 0.001;
  const std::size_t bins = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(period / kBin)));
  std::vector<double> histogram(bins, 0.0);
  for (std::size_t i = 0; i < onsets.seconds.size(); ++i) {
    const double phase = onsets.seconds[i] - std::floor(onsets.seconds[i] / period) * period;
    histogram[static_cast<std::size_t>(phase / period * bins) % bins] += weights[i];
  }
  const std::ptrdiff_t reach = static_cast<std::ptrdiff_t>(std::ceil(3.0 * kSpread / kBin));
  std::vector<double> kernel(2 * reach + 1);
  for (std::ptrdiff_t j = -reach; j <= reach; ++j) {
    const double x = j * kBin / kSpread;
    kernel[j + reach] = std::exp(-0.5 * x * x);
  }
  TFit fit;
  fit.period = period;
  // The histogram with `reach` bins of the other end on either side: the
  // phase wraps around, and the sums below need no index arithmetic.
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(bins);
  std::vector<double> wrapped(bins + 2 * static_cast<std::size_t>(reach));
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(wrapped.size()); ++i)
    wrapped[i] = histogram[static_cast<std::size_t>(((i - reach) % n + n) % n)];
  for (std::ptrdiff_t b = 0; b < n; ++b) {
    double sum = 0.0;
    for (std::ptrdiff_t j = 0; j <= 2 * reach; ++j) sum += wrapped[b + j] * kernel[j];
    if (sum > fit.score) {
      fit.score = sum;
      fit.phase = (static_cast<double>(b) + 0.5) * period / static_cast<double>(bins);
    }
  }
  return fit;
}

// Least squares through the onsets that fall near a beat: t = phase + k * period.
bool Refine(const TOnsets& onsets, TFit& fit) {
  const double window = std::min(kNearBeat, fit.period / 8.0);
  double sw = 0.0, sk = 0.0, st = 0.0, skk = 0.0, skt = 0.0;
  std::size_t used = 0;
  for (std::size_t i = 0; i < onsets.seconds.size(); ++i) {
    const double t = onsets.seconds[i];
    if (std::fabs(OffBeat(t, fit.period, fit.phase)) > window) continue;
    const double k = std::round((t - fit.phase) / fit.period);
    const double w = onsets.strengths[i];
    sw += w, sk += w * k, st += w * t, skk += w * k * k, skt += w * k * t;
    ++used;
  }
  const double det = sw * skk - sk * sk;
  if (used < kMinOnsets || det <= 0.0) return false;
  fit.period = (sw * skt - sk * st) / det;
  fit.phase = (st - fit.period * sk) / sw;
  return fit.period > 0.0;
}

// The phase for a fixed period: the weighted mean offset of the onsets near beats.
void Rephase(const TOnsets& onsets, TFit& fit) {
  const double window = std::min(kNearBeat, fit.period / 8.0);
  double sw = 0.0, so = 0.0;
  for (std::size_t i = 0; i < onsets.seconds.size(); ++i) {
    const double off = OffBeat(onsets.seconds[i], fit.period, fit.phase);
    if (std::fabs(off) > window) continue;
    sw += onsets.strengths[i];
    so += onsets.strengths[i] * off;
  }
  if (sw > 0.0) fit.phase += so / sw;
}

// The period near the coarse tempo, in 0.01 BPM steps, and its phase that
// put the most onset strength on beats.
TFit SearchPeriod(const TOnsets& onsets, double coarseBpm) {
  TFit best;
  const int steps = static_cast<int>(std::lround(kSearchBpm * 100.0));
  for (int step = -steps; step <= steps; ++step) {
    const TFit fit = BestPhase(onsets, onsets.strengths, 60.0 / (coarseBpm + step * 0.01));
    if (fit.score > best.score) best = fit;
  }
  return best;
}

// How well a grid and the onsets agree over the whole piece: the cosine
// between the onsets (as impulses of their balanced strengths: a kick's few
// low bins weigh as much as a snare's many, so a kick on every beat is not
// outweighed by a snare on every other) and the grid's beats
// (as unit impulses) from the first onset to the last, each onset counted
// by its nearness to a beat, times the share of beats that have an onset
// near them. The onsets' own norm is the same for every grid and left out.
// A grid twice as fast gains the onsets between the beats but pays for its
// empty or weak beats; one half as fast loses the beats it skips: the level
// whose beats are the onsets' strong and regular ones scores highest.
double Agreement(const TOnsets& onsets, const TFit& fit) {
  const double span = onsets.seconds.back() - onsets.seconds.front();
  const double beats = std::floor(span / fit.period) + 1.0;
  const double window = std::min(kNearBeat, fit.period / 8.0);
  double on = 0.0, covered = 0.0, lastBeat = -1e300;
  for (std::size_t i = 0; i < onsets.seconds.size(); ++i) {
    const double t = onsets.seconds[i];
    const double off = OffBeat(t, fit.period, fit.phase);
    on += onsets.balanced[i] * std::exp(-0.5 * (off / kOnBeat) * (off / kOnBeat));
    const double beat = std::round((t - fit.phase) / fit.period);
    if (std::fabs(off) <= window && beat != lastBeat) {
      covered += 1.0;
      lastBeat = beat;
    }
  }
  return on / std::sqrt(beats) * std::min(1.0, covered / beats);
}

// The grid at one metrical level: the period near `bpm` and its phase that
// put the most onset strength on beats, fitted through those onsets; the
// tempo as shown (to 0.01 BPM) and the phase that fits it. None when too few
// onsets fall on its beats or its tempo leaves the range.
std::optional<TFit> GridNear(const TOnsets& onsets, double bpm) {
  TFit fit = SearchPeriod(onsets, bpm);
  for (int pass = 0; pass < 2; ++pass)
    if (!Refine(onsets, fit)) return std::nullopt;
  const double shown = std::round(60.0 / fit.period * 100.0) / 100.0;
  if (shown < kMinBpm || shown > kMaxBpm) return std::nullopt;
  fit.period = 60.0 / shown;
  // The period is fitted through the onsets loudest overall, but the beats
  // are where the onsets' balanced strength piles up, the strength that the
  // levels are weighed by: off-beat hats louder than the kicks on the beats
  // give the period, not the beat.
  fit.phase = BestPhase(onsets, onsets.balanced, fit.period).phase;
  Rephase(onsets, fit);
  fit.score = Agreement(onsets, fit) * Preference(shown);
  return fit;
}

}  // namespace

// The comb finds how the onsets repeat, but repetition alone does not say
// which level is the beat: every level related to the comb's tempo (inside
// the range) gets a grid of its own, and the grid that agrees best with the
// onsets over the whole piece, near 120 BPM preferred, is the beat.
std::optional<TBeatGrid> EstimateBeatGrid(const TOnsetCurve& curve, const TOnsets& onsets) {
  if (onsets.seconds.size() < kMinOnsets || curve.frame_rate <= 0.0) return std::nullopt;
  std::vector<double> tried;
  std::optional<TFit> best;
  for (double coarse : CoarseBpms(curve)) {
    for (double level : kLevels) {
      const double bpm = coarse * level;
      const auto same = [&](double other) { return std::fabs(other - bpm) <= kSearchBpm; };
      if (bpm < kMinBpm || bpm > kMaxBpm || std::any_of(tried.begin(), tried.end(), same)) continue;
      tried.push_back(bpm);
      const std::optional<TFit> fit = GridNear(onsets, bpm);
      if (fit && (!best || fit->score > best->score)) best = fit;
    }
  }
  if (!best) return std::nullopt;
  TBeatGrid grid;
  grid.bpm = 60.0 / best->period;
  grid.bpm = std::round(grid.bpm * 100.0) / 100.0;
  grid.first_beat = best->phase - std::floor(best->phase / best->period) * best->period;
  if (grid.first_beat > best->period - kStartSlack) grid.first_beat = 0.0;
  return grid;
}

}  // namespace moxa::analysis
