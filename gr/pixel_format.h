#pragma once
// Pixel formats: one flat record per framebuffer configuration, the list that
// enumerates them, a stable merge sort, the comparators and the ranking rule.
//
// Ranking by a criteria sequence sorts once per criterion, first to last,
// each time stably; so the last criterion is the primary key, the one before
// breaks its ties, and formats equal in every criterion keep ascending Index.
// Criteria without a comparator (1, 8, above 9) are skipped. The first entry
// after ranking is the winner.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/framebuffer_configs.h"

namespace moxa::gr {

// Flag bits of the format's flag word, as the record's booleans read them.
inline constexpr uint32_t kPfdDoubleBuffer = 0x1;
inline constexpr uint32_t kPfdStereo = 0x2;
inline constexpr uint32_t kPfdDrawToWindow = 0x4;
inline constexpr uint32_t kPfdDrawToBitmap = 0x8;
inline constexpr uint32_t kPfdSupportGDI = 0x10;
inline constexpr uint32_t kPfdSupportOpenGL = 0x20;
inline constexpr uint32_t kPfdGenericFormat = 0x40;
inline constexpr uint32_t kPfdNeedPalette = 0x80;
inline constexpr uint32_t kPfdNeedSystemPalette = 0x100;
inline constexpr uint32_t kPfdSwapExchange = 0x200;
inline constexpr uint32_t kPfdSwapCopy = 0x400;
inline constexpr uint32_t kPfdSwapLayerBuffers = 0x800;
inline constexpr uint32_t kPfdGenericAccelerated = 0x1000;

struct TgrPixelFormat {
  // A configuration counts as generic (software) when its caveat is slow or
  // its renderer is not accelerated; ColorBits leaves alpha out for RGBA.
  static TgrPixelFormat FromConfig(int32_t index, const platform::FramebufferConfig& config);
  // Sets the flag booleans from a flag word, then the derived fields.
  void SetFlags(uint32_t flags);
  // HasAlpha, HasAccum, HasDepth, HasStencil and Accelerated from the others.
  void UpdateDerived();

  platform::FramebufferConfig Descriptor;
  int32_t Index = 0;
  int32_t PixelType = 0;  // 0 RGBA, 1 colour index
  int32_t ColorBits = 0, DepthBits = 0, StencilBits = 0, AccumBits = 0;
  int32_t RedBits = 0, GreenBits = 0, BlueBits = 0, AlphaBits = 0;
  int32_t AccumRedBits = 0, AccumGreenBits = 0, AccumBlueBits = 0, AccumAlphaBits = 0;
  bool DoubleBuffer = false, Stereo = false, DrawToWindow = false, DrawToBitmap = false;
  bool SupportGDI = false, SupportOpenGL = false, GenericFormat = false, NeedPalette = false;
  bool NeedSystemPalette = false, SwapExchange = false, SwapCopy = false;
  bool SwapLayerBuffers = false, GenericAccelerated = false;
  bool HasAlpha = false, HasAccum = false, HasDepth = false, HasStencil = false;
  // Neither GenericFormat nor GenericAccelerated: a full hardware driver.
  bool Accelerated = false;
};

// Above 0: b goes before a; 0 or below: a may stay before b.
using TgrFormatComparator = int (*)(const TgrPixelFormat& a, const TgrPixelFormat& b);
using TgrFormatCriterion = uint8_t;

inline constexpr TgrFormatCriterion fcDepth = 0;
inline constexpr TgrFormatCriterion fcColorBits = 2;
inline constexpr TgrFormatCriterion fcAccelerated = 3;
inline constexpr TgrFormatCriterion fcGeneric = 4;
inline constexpr TgrFormatCriterion fcStencilBits = 5;
inline constexpr TgrFormatCriterion fcAlphaBits = 6;
inline constexpr TgrFormatCriterion fcDoubleBuffer = 7;
inline constexpr TgrFormatCriterion fcStereo = 9;

int CompareDepth(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareColorBits(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareAccelerated(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareGeneric(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareStencilBits(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareAlphaBits(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareDoubleBuffer(const TgrPixelFormat& a, const TgrPixelFormat& b);
int CompareStereo(const TgrPixelFormat& a, const TgrPixelFormat& b);

// The comparator of a criterion, null for one that is skipped.
TgrFormatComparator ComparatorFor(TgrFormatCriterion criterion);

using FramebufferConfigSource = std::function<std::vector<platform::FramebufferConfig>()>;

class TgrPixelFormats {
 public:
  // Appends one format per configuration of `source`, Index from 1 in the
  // source's order (the list is not cleared first); returns true.
  bool Enumerate(const FramebufferConfigSource& source = platform::ListFramebufferConfigs);
  // The format at `index`, or null when index is outside the list.
  TgrPixelFormat* GetFormat(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(formats_.size()); }
  void Add(const TgrPixelFormat& format);
  void Clear() { formats_.clear(); }

  // Stable merge sort; fewer than two entries are left as they are.
  void SortBy(TgrFormatComparator comparator);
  // SortBy each criterion's comparator, first to last, skipping those without one.
  void RankBy(const std::vector<TgrFormatCriterion>& criteria);

 private:
  void MergeSort(size_t lo, size_t hi);

  std::vector<std::unique_ptr<TgrPixelFormat>> formats_;
  std::vector<std::unique_ptr<TgrPixelFormat>> scratch_;
  TgrFormatComparator comparator_ = nullptr;
};

}  // namespace moxa::gr
