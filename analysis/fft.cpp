/*
 * Computes the bin magnitudes of a real frame through a complex transform of half its length. The
 * constructor fills the bit-reversal and twiddle tables; Magnitudes packs the frame into re_ and
 * im_, lets Transform work on them in place, then separates the real spectrum. Those buffers are
 * overwritten by each call, so concurrent calls need separate objects.
 */
#include "analysis/fft.h"

#include <cmath>
#include <utility>

namespace moxa::analysis {

TRealFft::TRealFft(std::size_t size)
    : size_(size), half_(size / 2), reversed_(half_), cos_(half_), sin_(half_), re_(half_), im_(half_) {
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < half_) ++bits;
  for (std::size_t i = 0; i < half_; ++i) {
    std::size_t r = 0;
    // With half_ 8, bits is 3 and index 1 (001) maps to 4 (100).
    for (std::size_t b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    reversed_[i] = r;
  }
  const double step = -2.0 * 3.14159265358979323846 / static_cast<double>(size_);
  for (std::size_t k = 0; k < half_; ++k) {
    cos_[k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
    sin_[k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
  }
}

// Iterative decimation in time; the half-size transform's twiddle for
// k of span s is the full-size table's entry 2 * k * (half / s).
void TRealFft::Transform() {
  for (std::size_t i = 0; i < half_; ++i) {
    const std::size_t r = reversed_[i];
    // Reversal is its own inverse: without this test each pair would be swapped twice, back to
    // where it was.
    if (r > i) {
      std::swap(re_[i], re_[r]);
      std::swap(im_[i], im_[r]);
    }
  }
  for (std::size_t span = 2; span <= half_; span *= 2) {
    // For size 1024, span 8 gives step 128, so k = 0..3 reads entries 0, 128, 256, 384, below
    // half_.
    const std::size_t step = 2 * (half_ / span);
    const std::size_t middle = span / 2;
    for (std::size_t start = 0; start < half_; start += span) {
      for (std::size_t k = 0; k < middle; ++k) {
        const float wr = cos_[k * step], wi = sin_[k * step];
        const std::size_t a = start + k, b = a + middle;
        const float tr = re_[b] * wr - im_[b] * wi;
        const float ti = re_[b] * wi + im_[b] * wr;
        // Entry b is written first, since both results need the old entry a.
        re_[b] = re_[a] - tr;
        im_[b] = im_[a] - ti;
        re_[a] += tr;
        im_[a] += ti;
      }
    }
  }
}

void TRealFft::Magnitudes(const float* frame, float* magnitudes) {
  for (std::size_t n = 0; n < half_; ++n) {
    re_[n] = frame[2 * n];
    im_[n] = frame[2 * n + 1];
  }
  Transform();
  // X[k] = E[k] + w^k O[k], with E and O the even and odd samples' spectra
  // taken apart from Z[k] and conj(Z[half - k]).
  magnitudes[0] = std::fabs(re_[0] + im_[0]);
  // E[0] is re_[0] and O[0] is im_[0], both real; at bin half_ the twiddle is -1, hence the
  // difference.
  magnitudes[half_] = std::fabs(re_[0] - im_[0]);
  for (std::size_t k = 1; k < half_; ++k) {
    const float ar = re_[k], ai = im_[k];
    const float br = re_[half_ - k], bi = -im_[half_ - k];
    const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
    const float or_ = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
    const float xr = er + cos_[k] * or_ - sin_[k] * oi;
    const float xi = ei + cos_[k] * oi + sin_[k] * or_;
    magnitudes[k] = std::sqrt(xr * xr + xi * xi);
  }
}

}  // namespace moxa::analysis
