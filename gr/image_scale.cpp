#include "gr/image_scale.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace moxa::gr {
namespace {

struct Tap {
  int Index;
  float Weight;
};

// The input pixels under each output pixel along one axis, with the covered
// fractions: the box is centred on the output pixel's centre mapped into the
// input, one input pixel wide when enlarging, the output pixel's width in
// input pixels when shrinking. Indices wrap around the edges. Arithmetic in
// float, as GLU does it, so boundaries fall where they fall there.
struct AxisTaps {
  std::vector<int> First;  // per output index, into Taps; one extra at the end
  std::vector<Tap> Taps;
  std::vector<float> Span;  // per output index, the sum of its weights
};

AxisTaps MakeTaps(int in, int out) {
  AxisTaps axis;
  const float conv = static_cast<float>(in) / static_cast<float>(out);
  const float half = conv / 2;
  for (int i = 0; i < out; ++i) {
    axis.First.push_back(static_cast<int>(axis.Taps.size()));
    const float centre = conv * (static_cast<float>(i) + 0.5f);
    const float low = in > out ? centre - half : centre - 0.5f;
    const float high = in > out ? centre + half : centre + 0.5f;
    float span = 0.0f;
    float at = low;
    int whole = static_cast<int>(std::floor(at));
    while (at < high) {
      const float next = static_cast<float>(whole + 1);
      const float weight = (high < next ? high : next) - at;
      axis.Taps.push_back({((whole % in) + in) % in, weight});
      span += weight;
      ++whole;
      at = static_cast<float>(whole);
    }
    axis.Span.push_back(span);
  }
  axis.First.push_back(static_cast<int>(axis.Taps.size()));
  return axis;
}

// One input row scaled across.
template <int Components>
void ScaleAcross(const AxisTaps& xs, const uint8_t* row, int outWidth, float* dst) {
  for (int x = 0; x < outWidth; ++x) {
    float sum[Components] = {};
    for (int t = xs.First[x]; t < xs.First[x + 1]; ++t) {
      const uint8_t* p = row + static_cast<size_t>(xs.Taps[t].Index) * Components;
      const float w = xs.Taps[t].Weight;
      for (int c = 0; c < Components; ++c) sum[c] += w * p[c];
    }
    for (int c = 0; c < Components; ++c) dst[x * Components + c] = sum[c];
  }
}

// Input rows scaled across, kept in a few slots by row number: the output
// rows walk down the input, so consecutive ones share their boundary rows and
// each input row is scaled about once, without a buffer the size of the
// whole picture (megabytes of fresh memory, and its page faults, per picture).
template <int Components>
class AcrossRows {
 public:
  AcrossRows(const AxisTaps& xs, const uint8_t* in, int inWidth, int outWidth)
      : xs_(xs), in_(in), inRow_(static_cast<size_t>(inWidth) * Components), outWidth_(outWidth),
        outRow_(static_cast<size_t>(outWidth) * Components), rows_(kSlots * outRow_) {
    std::fill(std::begin(tags_), std::end(tags_), -1);
  }

  const float* Row(int index) {
    const int slot = index % kSlots;
    float* row = &rows_[static_cast<size_t>(slot) * outRow_];
    if (tags_[slot] != index) {
      ScaleAcross<Components>(xs_, in_ + static_cast<size_t>(index) * inRow_, outWidth_, row);
      tags_[slot] = index;
    }
    return row;
  }

 private:
  static constexpr int kSlots = 4;
  const AxisTaps& xs_;
  const uint8_t* in_;
  size_t inRow_;
  int outWidth_;
  size_t outRow_;
  std::vector<float> rows_;
  int tags_[kSlots];
};

// The output rows as weighted sums of input rows scaled across. The
// component count is a template argument, so the inner loops unroll.
template <int Components>
void ScaleRows(int inWidth, int inHeight, const uint8_t* in, int outWidth, int outHeight, uint8_t* out) {
  const AxisTaps xs = MakeTaps(inWidth, outWidth);
  const AxisTaps ys = MakeTaps(inHeight, outHeight);
  const size_t outRow = static_cast<size_t>(outWidth) * Components;
  AcrossRows<Components> across(xs, in, inWidth, outWidth);
  std::vector<float> spanAcross(outRow);  // each output byte's horizontal span
  for (size_t i = 0; i < outRow; ++i) spanAcross[i] = xs.Span[i / Components];
  std::vector<float> sum(outRow);
  for (int y = 0; y < outHeight; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int t = ys.First[y]; t < ys.First[y + 1]; ++t) {
      const float* src = across.Row(ys.Taps[t].Index);
      const float w = ys.Taps[t].Weight;
      for (size_t i = 0; i < outRow; ++i) sum[i] += w * src[i];
    }
    uint8_t* dst = out + static_cast<size_t>(y) * outRow;
    for (size_t i = 0; i < outRow; ++i) {
      // GLU works on 16-bit copies (byte x 257) and rounds the mean down
      // after adding one half, then keeps the high byte.
      const float area = spanAcross[i] * ys.Span[y];
      const float wide = std::clamp((sum[i] * 257.0f + 0.5f) / area, 0.0f, 65535.0f);
      dst[i] = static_cast<uint8_t>(static_cast<int>(wide) >> 8);
    }
  }
}

}  // namespace

void HalveImage(int components, int width, int height, const uint8_t* in, uint8_t* out) {
  const size_t c = static_cast<size_t>(components);
  const size_t row = static_cast<size_t>(width) * c;
  if (width > 1 && height > 1) {
    for (int y = 0; y < height / 2; ++y) {
      const uint8_t* top = in + static_cast<size_t>(2 * y) * row;
      const uint8_t* bottom = top + row;
      for (size_t x = 0; x < static_cast<size_t>(width / 2); ++x)
        for (size_t k = 0; k < c; ++k) {
          const size_t left = 2 * x * c + k;
          *out++ = static_cast<uint8_t>((top[left] + top[left + c] + bottom[left] + bottom[left + c] + 2) / 4);
        }
    }
    return;
  }
  // One row or one column: neighbours are one pixel apart in memory either way.
  const int count = std::max(width, height) / 2;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    for (size_t k = 0; k < c; ++k) *out++ = static_cast<uint8_t>((in[2 * i * c + k] + in[(2 * i + 1) * c + k]) / 2);
}

int MipmapBaseSide(int side) {
  int power = 1;
  while (power <= side / 2) power *= 2;
  return side - power >= power / 2 && power < side ? power * 2 : power;
}

void ScaleImage(int components, int inWidth, int inHeight, const uint8_t* in, int outWidth, int outHeight,
                uint8_t* out) {
  switch (components) {
    case 1: return ScaleRows<1>(inWidth, inHeight, in, outWidth, outHeight, out);
    case 2: return ScaleRows<2>(inWidth, inHeight, in, outWidth, outHeight, out);
    case 3: return ScaleRows<3>(inWidth, inHeight, in, outWidth, outHeight, out);
    case 4: return ScaleRows<4>(inWidth, inHeight, in, outWidth, outHeight, out);
    default: return;
  }
}

}  // namespace moxa::gr
