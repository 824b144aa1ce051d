/*
 * Checks how pixel formats are ranked, how their flags are interpreted and how framebuffer
 * configurations become numbered list entries. The ranking cases are tables of short rows: each
 * row is turned into a format, the list is ranked by a sequence of criteria, and the resulting
 * order of indices is compared. The remaining tests call the comparators, the flag setter and the
 * enumeration directly, the last with a callback that supplies made-up configurations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/pixel_format.h"

namespace moxa::gr {
namespace {

// One format in shorthand, filled by position. Stereo comes last with a default so that rows may
// leave it out.
struct FormatRow {
  int32_t index;
  bool doubleBuffer;
  bool accelerated;
  int32_t depth, alpha, color, stencil;
  bool stereo = false;
};

// Acceleration and buffering go in as flags, not as fields, so that SetFlags derives them as it
// does for other formats.
TgrPixelFormat Make(const FormatRow& s) {
  TgrPixelFormat f;
  f.Index = s.index;
  f.DepthBits = s.depth;
  f.AlphaBits = s.alpha;
  f.ColorBits = s.color;
  f.StencilBits = s.stencil;
  uint32_t flags = kPfdSupportOpenGL | kPfdDrawToWindow;
  if (s.doubleBuffer) flags |= kPfdDoubleBuffer;
  if (s.stereo) flags |= kPfdStereo;
  // There is no flag for accelerated: a format counts as such when the generic flags are absent.
  if (!s.accelerated) flags |= kPfdGenericFormat;
  f.SetFlags(flags);
  return f;
}

// Adds the rows in the order given and returns their Index values after ranking, so {7, 8} means
// that row 7 came out ahead of row 8.
std::vector<int32_t> Ranked(const std::vector<FormatRow>& rows,
                            const std::vector<TgrFormatCriterion>& criteria) {
  TgrPixelFormats formats;
  for (const FormatRow& s : rows) formats.Add(Make(s));
  formats.RankBy(criteria);
  std::vector<int32_t> order;
  for (int32_t i = 0; i < formats.Count(); ++i) order.push_back(formats.GetFormat(i)->Index);
  return order;
}

// The last criterion weighs most, as if the list were stably sorted by each in turn. Read from the
// end, this is double buffering (7), acceleration (3), depth (0), alpha (6), colour (2) and
// stencil (5).
const std::vector<TgrFormatCriterion> kDevice = {5, 2, 6, 0, 3, 7};

// Each format loses to the one before it on exactly one key of the device's sequence.
const std::vector<FormatRow> kLadder = {
    {1, false, true, 24, 8, 24, 8},  // single-buffered
    {2, true, false, 24, 8, 24, 8},  // software
    {3, true, true, 0, 8, 24, 8},    // no depth
    {4, true, true, 24, 0, 24, 8},   // no alpha
    {5, true, true, 24, 8, 16, 8},   // fewer colour bits
    {6, true, true, 24, 8, 24, 0},   // no stencil
    {7, true, true, 24, 8, 24, 8},   // best
    {8, true, true, 24, 8, 24, 8},   // equal to 7
};

// The four combinations of two properties: row 3 has both and row 4 neither, so the places of rows
// 1 and 2 show which property weighs more.
const std::vector<FormatRow> kBufferingAndSpeed = {
    {1, false, true, 24, 8, 24, 8},
    {2, true, false, 24, 8, 24, 8},
    {3, true, true, 24, 8, 24, 8},
    {4, false, false, 24, 8, 24, 8},
};

// Ties must keep their earlier order, which the single-criterion cases rely on: under {0}, row 3
// with no depth drops to the end while the other seven stay in index order. Criteria without a
// comparator are passed over, so the sequence with 1, 8, 10 and 200 mixed in ranks the ladder
// exactly as the device's own does.
TEST(PixelFormatRankingTest, OrdersAsTheCriteriaSequenceSays) {
  struct Case {
    std::string name;
    std::vector<FormatRow> formats;
    std::vector<TgrFormatCriterion> criteria;
    std::vector<int32_t> expected;
  };
  const std::vector<Case> cases = {
      {"device sequence, keys from last to first", kLadder, kDevice, {7, 8, 6, 5, 4, 3, 2, 1}},
      {"skipped criteria 1, 8 and above 9", kLadder, {1, 5, 2, 8, 6, 0, 10, 3, 200, 7},
       {7, 8, 6, 5, 4, 3, 2, 1}},
      {"double-buffered software above single-buffered accelerated",
       {{1, false, true, 24, 8, 24, 8}, {2, true, false, 24, 8, 24, 8}}, kDevice, {2, 1}},
      {"equal formats keep their index order",
       {{1, true, true, 24, 8, 24, 8}, {2, true, true, 24, 8, 24, 8}, {3, true, true, 24, 8, 24, 8}},
       kDevice, {1, 2, 3}},
      {"7 then 3: accelerated first, double-buffered within", kBufferingAndSpeed, {7, 3},
       {3, 1, 2, 4}},
      {"3 then 7: double-buffered first, accelerated within", kBufferingAndSpeed, {3, 7},
       {3, 2, 1, 4}},
      {"4: generic first", kBufferingAndSpeed, {4}, {2, 4, 1, 3}},
      {"9: stereo first",
       {{1, true, true, 24, 8, 24, 8}, {2, true, true, 24, 8, 24, 8, true}}, {9}, {2, 1}},
      {"0: depth first", kLadder, {0}, {1, 2, 4, 5, 6, 7, 8, 3}},
      {"empty criteria keep index order", kLadder, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"one entry", {{5, false, false, 0, 0, 8, 0}}, kDevice, {5}},
      {"empty list", {}, kDevice, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ranked(c.formats, c.criteria), c.expected) << c.name;
}

// A result of 1 puts the first argument after the second, -1 puts it before, and 0 leaves the two
// tied. Numbers with no comparator give null, which a caller has to check before calling.
TEST(PixelFormatRankingTest, CountComparatorsPutLargerCountsFirst) {
  const TgrPixelFormat small = Make({1, true, true, 16, 0, 16, 0});
  const TgrPixelFormat large = Make({2, true, true, 24, 8, 24, 8});
  for (TgrFormatComparator compare : {&CompareColorBits, &CompareAlphaBits, &CompareStencilBits}) {
    EXPECT_EQ(compare(small, large), 1);
    EXPECT_EQ(compare(large, small), -1);
    EXPECT_EQ(compare(large, large), 0);
  }
  EXPECT_EQ(ComparatorFor(1), nullptr);
  EXPECT_EQ(ComparatorFor(8), nullptr);
  EXPECT_EQ(ComparatorFor(10), nullptr);
}

// Either generic flag is enough to clear Accelerated. The third call shows that SetFlags derives
// the fields afresh: with both generic flags gone, the same object is accelerated again.
TEST(PixelFormatTest, GenericFlagsMeanNotAccelerated) {
  TgrPixelFormat f;
  f.SetFlags(kPfdGenericFormat | kPfdGenericAccelerated);
  EXPECT_FALSE(f.Accelerated);
  f.SetFlags(kPfdGenericAccelerated);
  EXPECT_FALSE(f.Accelerated);
  f.SetFlags(kPfdDoubleBuffer);
  EXPECT_TRUE(f.Accelerated);
  EXPECT_TRUE(f.DoubleBuffer);
}

TEST(PixelFormatTest, EnumerateNumbersConfigurationsFromOneAndAppends) {
  platform::FramebufferConfig rgba;
  rgba.Rgba = true;
  rgba.Red = rgba.Green = rgba.Blue = rgba.Alpha = 8;
  rgba.Depth = 24;
  rgba.AccumRed = rgba.AccumGreen = rgba.AccumBlue = rgba.AccumAlpha = 16;
  rgba.DoubleBuffer = true;
  rgba.DrawToWindow = true;
  // The two variants differ from the first in what should cost them acceleration: a slow caveat on
  // one, a software renderer on the other. The slow one also loses its depth buffer, to test
  // HasDepth.
  platform::FramebufferConfig slow = rgba;
  slow.SlowCaveat = true;
  slow.Depth = 0;
  platform::FramebufferConfig software = rgba;
  software.SoftwareRenderer = true;
  // Returns a new vector on each call, so the same source can be enumerated twice.
  const auto source = [&] { return std::vector<platform::FramebufferConfig>{rgba, slow, software}; };

  TgrPixelFormats formats;
  EXPECT_EQ(formats.GetFormat(0), nullptr);
  EXPECT_TRUE(formats.Enumerate(source));
  ASSERT_EQ(formats.Count(), 3);
  const TgrPixelFormat& first = *formats.GetFormat(0);
  EXPECT_EQ(first.Index, 1);
  EXPECT_EQ(first.PixelType, 0);
  EXPECT_EQ(first.ColorBits, 24);  // alpha is not colour
  EXPECT_EQ(first.AlphaBits, 8);
  // Unlike ColorBits, this sum includes alpha: 4 x 16 = 64, against 3 x 8 = 24 for colour.
  EXPECT_EQ(first.AccumBits, 64);
  EXPECT_TRUE(first.HasDepth && first.HasAlpha && first.HasAccum && !first.HasStencil);
  EXPECT_TRUE(first.DoubleBuffer && first.DrawToWindow && first.SupportOpenGL);
  EXPECT_TRUE(first.Accelerated);
  EXPECT_FALSE(formats.GetFormat(1)->Accelerated);
  EXPECT_FALSE(formats.GetFormat(1)->HasDepth);
  EXPECT_FALSE(formats.GetFormat(2)->Accelerated);
  EXPECT_EQ(formats.GetFormat(2)->Index, 3);
  EXPECT_EQ(formats.GetFormat(3), nullptr);

  formats.Enumerate(source);
  EXPECT_EQ(formats.Count(), 6);
  // Numbering restarts at one with each enumeration, so Index identifies a configuration within
  // its own run and is not unique in a list that was filled twice.
  EXPECT_EQ(formats.GetFormat(3)->Index, 1);
}

}  // namespace
}  // namespace moxa::gr
