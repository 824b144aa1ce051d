/*
 * Turns framebuffer configurations into flat format records and orders them by preference.
 * Enumerate builds each record through FromConfig, which packs the configuration's properties into
 * a flag word and unpacks that into booleans and derived fields. RankBy finds a comparator for
 * each criterion and runs SortBy, whose merge sort moves owning pointers between the list and a
 * scratch list. The comparator and the scratch list are members used by the whole recursion, so
 * one list takes one sort at a time.
 */
#include "gr/pixel_format.h"

namespace moxa::gr {
namespace {

// Puts the larger count first: 24 against 32 gives 1, so b goes ahead.
int CompareCounts(int32_t a, int32_t b) {
  if (a < b) return 1;
  if (a > b) return -1;
  return 0;
}

int CompareProperty(bool a, bool b) { return (b ? 1 : 0) - (a ? 1 : 0); }

uint32_t FlagsOf(const platform::FramebufferConfig& c) {
  uint32_t flags = kPfdSupportOpenGL;
  if (c.DoubleBuffer) flags |= kPfdDoubleBuffer;
  if (c.Stereo) flags |= kPfdStereo;
  if (c.DrawToWindow) flags |= kPfdDrawToWindow;
  if (c.DrawToPixmap) flags |= kPfdDrawToBitmap;
  if (c.SlowCaveat || c.SoftwareRenderer) flags |= kPfdGenericFormat;
  return flags;
}

}  // namespace

TgrPixelFormat TgrPixelFormat::FromConfig(int32_t index, const platform::FramebufferConfig& c) {
  TgrPixelFormat f;
  f.Descriptor = c;
  f.Index = index;
  f.PixelType = c.Rgba ? 0 : 1;
  // With 8 bits each of red, green and blue this gives 24, even beside 8 bits of alpha.
  f.ColorBits = c.Rgba ? c.Red + c.Green + c.Blue : c.BufferSize;
  f.DepthBits = c.Depth;
  f.StencilBits = c.Stencil;
  f.AccumBits = c.AccumRed + c.AccumGreen + c.AccumBlue + c.AccumAlpha;
  f.RedBits = c.Red;
  f.GreenBits = c.Green;
  f.BlueBits = c.Blue;
  f.AlphaBits = c.Alpha;
  f.AccumRedBits = c.AccumRed;
  f.AccumGreenBits = c.AccumGreen;
  f.AccumBlueBits = c.AccumBlue;
  f.AccumAlphaBits = c.AccumAlpha;
  // Comes after the bit counts because SetFlags ends in UpdateDerived, which reads them; any
  // earlier, HasDepth and its like would stay false.
  f.SetFlags(FlagsOf(c));
  return f;
}

void TgrPixelFormat::SetFlags(uint32_t flags) {
  DoubleBuffer = (flags & kPfdDoubleBuffer) != 0;
  Stereo = (flags & kPfdStereo) != 0;
  DrawToWindow = (flags & kPfdDrawToWindow) != 0;
  DrawToBitmap = (flags & kPfdDrawToBitmap) != 0;
  SupportGDI = (flags & kPfdSupportGDI) != 0;
  SupportOpenGL = (flags & kPfdSupportOpenGL) != 0;
  GenericFormat = (flags & kPfdGenericFormat) != 0;
  NeedPalette = (flags & kPfdNeedPalette) != 0;
  NeedSystemPalette = (flags & kPfdNeedSystemPalette) != 0;
  SwapExchange = (flags & kPfdSwapExchange) != 0;
  SwapCopy = (flags & kPfdSwapCopy) != 0;
  SwapLayerBuffers = (flags & kPfdSwapLayerBuffers) != 0;
  GenericAccelerated = (flags & kPfdGenericAccelerated) != 0;
  UpdateDerived();
}

void TgrPixelFormat::UpdateDerived() {
  HasAlpha = AlphaBits > 0;
  HasAccum = AccumBits > 0;
  HasDepth = DepthBits > 0;
  HasStencil = StencilBits > 0;
  Accelerated = !GenericFormat && !GenericAccelerated;
}

int CompareDepth(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareProperty(a.HasDepth, b.HasDepth);
}
int CompareColorBits(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareCounts(a.ColorBits, b.ColorBits);
}
int CompareAccelerated(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareProperty(a.Accelerated, b.Accelerated);
}
int CompareGeneric(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  // Negating both sides reverses CompareAccelerated, so formats that are not accelerated come
  // first.
  return CompareProperty(!a.Accelerated, !b.Accelerated);
}
int CompareStencilBits(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareCounts(a.StencilBits, b.StencilBits);
}
int CompareAlphaBits(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareCounts(a.AlphaBits, b.AlphaBits);
}
int CompareDoubleBuffer(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareProperty(a.DoubleBuffer, b.DoubleBuffer);
}
int CompareStereo(const TgrPixelFormat& a, const TgrPixelFormat& b) {
  return CompareProperty(a.Stereo, b.Stereo);
}

TgrFormatComparator ComparatorFor(TgrFormatCriterion criterion) {
  switch (criterion) {
    case fcDepth: return &CompareDepth;
    case fcColorBits: return &CompareColorBits;
    case fcAccelerated: return &CompareAccelerated;
    case fcGeneric: return &CompareGeneric;
    case fcStencilBits: return &CompareStencilBits;
    case fcAlphaBits: return &CompareAlphaBits;
    case fcDoubleBuffer: return &CompareDoubleBuffer;
    case fcStereo: return &CompareStereo;
    default: return nullptr;
  }
}

bool TgrPixelFormats::Enumerate(const FramebufferConfigSource& source) {
  const std::vector<platform::FramebufferConfig> configs = source();
  for (size_t i = 0; i < configs.size(); ++i)
    Add(TgrPixelFormat::FromConfig(static_cast<int32_t>(i + 1), configs[i]));
  return true;
}

// Takes a position from 0 in the current order, not a format's Index. Sorting moves only the
// owning pointers, so a returned pointer stays valid until the list is cleared or destroyed.
TgrPixelFormat* TgrPixelFormats::GetFormat(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return formats_[static_cast<size_t>(index)].get();
}

void TgrPixelFormats::Add(const TgrPixelFormat& format) {
  formats_.push_back(std::make_unique<TgrPixelFormat>(format));
}

void TgrPixelFormats::SortBy(TgrFormatComparator comparator) {
  // The size test also keeps size() - 1 from wrapping round on an empty list.
  if (formats_.size() < 2 || comparator == nullptr) return;
  scratch_.resize(formats_.size());
  comparator_ = comparator;
  MergeSort(0, formats_.size() - 1);
  scratch_.clear();
}

// Sorts the inclusive range lo to hi. For lo 3 and hi 5, mid is 4: entries 3 and 4 become the left
// run in scratch slots 0 and 1, entry 5 the right run in slot 2.
void TgrPixelFormats::MergeSort(size_t lo, size_t hi) {
  if (lo == hi) return;
  const size_t mid = (lo + hi) / 2;
  MergeSort(lo, mid);
  MergeSort(mid + 1, hi);
  for (size_t i = lo; i <= hi; ++i) scratch_[i - lo] = std::move(formats_[i]);
  size_t left = 0;
  const size_t leftEnd = mid - lo;
  size_t right = leftEnd + 1;
  const size_t rightEnd = hi - lo;
  for (size_t i = lo; i <= hi; ++i) {
    bool takeRight;
    // The end tests precede the comparison because the slot after a used-up run may be null or
    // past the scratch list. On a tie the left entry goes first, which keeps the sort stable.
    if (right > rightEnd)
      takeRight = false;
    else if (left > leftEnd)
      takeRight = true;
    else
      takeRight = comparator_(*scratch_[left], *scratch_[right]) > 0;
    formats_[i] = std::move(scratch_[takeRight ? right++ : left++]);
  }
}

// Take A with 24 colour and 8 stencil bits, B with 32 and 0, C with 24 and 0. Ranking by stencil,
// then colour, gives A, B, C after the first pass and B, A, C after the second.
void TgrPixelFormats::RankBy(const std::vector<TgrFormatCriterion>& criteria) {
  for (TgrFormatCriterion criterion : criteria) {
    if (TgrFormatComparator comparator = ComparatorFor(criterion)) SortBy(comparator);
  }
}

}  // namespace moxa::gr
