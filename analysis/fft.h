#pragma once
// The magnitude spectrum of real frames: a radix-2 FFT of half the frame's
// length on the frame's even and odd samples packed as complex numbers,
// then split into the real frame's spectrum. Its tables are made once, when it is made.
#include <cstddef>
#include <vector>

namespace moxa::analysis {

class TRealFft {
 public:
  // `size`: a power of two, at least 4.
  explicit TRealFft(std::size_t size);

  std::size_t Size() const { return size_; }
  // The magnitudes of bins 0 .. Size() / 2 of `frame` (Size() samples) into
  // `magnitudes` (Size() / 2 + 1 values).
  void Magnitudes(const float* frame, float* magnitudes);

 private:
  void Transform();  // the half-size complex FFT of re_, im_ in place

  std::size_t size_;
  std::size_t half_;
  std::vector<std::size_t> reversed_;      // bit-reversed index per position, half size
  std::vector<float> cos_, sin_;           // e^(-2 pi i k / size), k < size / 2
  std::vector<float> re_, im_;
};

}  // namespace moxa::analysis
