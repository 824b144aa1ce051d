// The timeline's arithmetic without drawing: the view's zoom and paging,
// times across it, the beat grid's lines, the waveform's columns, the rows and
// what lies under a pointer.
#include "app/timeline_view.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/timeline.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

// Takes hundredths of a second, the model's unit; the views and ranges below are in seconds, so
// 400 here is 4.0 there.
sync::TPart Part(const char* name, double start, double stop) {
  sync::TPart part;
  part.Name = name;
  part.StartTime = start;
  part.StopTime = stop;
  return part;
}

// Channel 0: dots at 1.00, 1.10 and 5.00 s; channel 1: one dot at 2.00 s.
// Parts: A 0-4 s, B 2-6 s (overlaps A), C 4-9 s (after A, overlaps B).
sync::TSyncDemo SmallModel() {
  sync::TSyncDemo model;
  model.Parts = {Part("A", 0, 400), Part("B", 200, 600), Part("C", 400, 900)};
  model.Channels.resize(2);
  for (const double frame : {100.0, 110.0, 500.0}) {
    sync::TSyncDot dot;
    dot.Frame = frame;
    model.Channels[0].AddDot(dot);
  }
  sync::TSyncDot dot;
  dot.Frame = 200.0;
  model.Channels[1].AddDot(dot);
  return model;
}

// A zoom step in divides the span by 1.5 and keeps the given time at the same fraction of the
// view. Once around 45 s, the span goes from 90 to 60 and the start to 45 - 45 / 1.5 = 15. Forty
// steps would go far below kMinSpan, so the span stops there and 45, halfway across, stays
// halfway: the start is 45 - 0.05.
TEST(TimelineViewTest, ZoomKeepsTheTimeInPlaceWithinTheShowAndPagingFollowsTheTime) {
  constexpr double end = 90.0;
  struct Case {
    const char* name;
    // A span of 0 stands for the whole show.
    TTimelineView view;
    int steps;
    double seconds;
    double start, span;  // expected
  };
  const double in1 = end / 1.5;
  const std::vector<Case> cases = {
      {"a new view is the whole show", {0, 0}, 0, 30.0, 0.0, end},
      {"in once around 45 s", {0, 0}, 1, 45.0, 45.0 - 45.0 / 1.5, in1},
      {"in once around 0 s keeps 0 at the left", {0, 0}, 1, 0.0, 0.0, in1},
      {"in once around the end keeps the end at the right", {0, 0}, 1, end, end - in1, in1},
      {"out past the whole show stops there", {10, 20}, -20, 15.0, 0.0, end},
      {"in past six frames stops there", {0, 0}, 40, 45.0, 45.0 - 0.05, TTimelineView::kMinSpan},
      {"out again from six frames", {44.95, 0.1}, -1, 45.0, 45.0 - 0.075, 0.15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTimelineView view = ZoomView(c.view, c.steps, c.seconds, end);
    EXPECT_NEAR(view.Start, c.start, 1e-9);
    EXPECT_NEAR(view.Span, c.span, 1e-9);
  }

  // Zooming in and out around a time in the middle leaves it on its pixel.
  TTimelineView view = ZoomView({}, 3, 37.0, end);
  // 37 of 90 s is 0.411 of the width, and each zoom keeps that fraction: x stays at about 4 + 632
  // * 0.411 = 263.8.
  const double x = XAtTime(VisibleRange(view, end), 4, 632, 37.0);
  view = ZoomView(view, 5, 37.0, end);
  EXPECT_NEAR(XAtTime(VisibleRange(view, end), 4, 632, 37.0), x, 1e-6);
  view = ZoomView(view, -2, 37.0, end);
  EXPECT_NEAR(XAtTime(VisibleRange(view, end), 4, 632, 37.0), x, 1e-6);

  struct Follow {
    const char* name;
    TTimelineView view;
    double seconds, showEnd;
    double start;  // expected
  };
  // A time outside the view lands a tenth of the span from the left edge: 20.01 with a span of 10
  // gives a start of 19.01. The show's end limits this: 89 would give 88, but a view of 10 s in a
  // show of 90 s cannot start after 80.
  const std::vector<Follow> follows = {
      {"in view: unchanged", {10, 10}, 15.0, end, 10.0},
      {"on the right edge: unchanged", {10, 10}, 20.0, end, 10.0},
      {"just past it: a page on", {10, 10}, 20.01, end, 19.01},
      {"before it: the time a tenth in", {10, 10}, 3.0, end, 2.0},
      {"near the end: the view ends at the show's end", {10, 10}, 89.0, end, 80.0},
      {"a reload that shortened the show: the view ends at the new end", {85, 10}, 35.0, 40.0, 30.0},
  };
  for (const Follow& f : follows) {
    SCOPED_TRACE(f.name);
    const TTimelineView view2 = FollowTime(f.view, f.seconds, f.showEnd);
    EXPECT_NEAR(view2.Start, f.start, 1e-9);
  }
}

TEST(TimelineViewTest, TimesAndPixelsMapBothWaysAndPointersOutsideClampToTheEnds) {
  const TTimeRange range{10.0, 20.0};
  struct Case {
    double x;
    double seconds;
  };
  // 400 pixels from x = 4 show 10 s, 40 pixels a second: x = 104 is 100 pixels in, so 2.5 s after
  // 10.
  for (const Case& c : std::vector<Case>{{4, 10.0}, {104, 12.5}, {404, 20.0}, {0, 10.0}, {900, 20.0}}) {
    EXPECT_DOUBLE_EQ(TimeAtX(range, 4, 400, c.x), c.seconds) << c.x;
    // The pointers at 0 and 900 were clamped to an end, so their times do not lead back to the
    // same x.
    if (c.x >= 4 && c.x <= 404) {
      EXPECT_DOUBLE_EQ(XAtTime(range, 4, 400, c.seconds), c.x);
    }
  }
  // With no width there is nothing to divide by, so the answer is the start of the range.
  EXPECT_DOUBLE_EQ(TimeAtX(range, 4, 0, 50), 10.0) << "a timeline without width";
  EXPECT_DOUBLE_EQ(XAtTime({5, 5}, 4, 400, 5), 4) << "an empty range";
}

TEST(TimelineViewTest, GridLinesFallOnBeatsAndRowsAndThinOutWhenTooClose) {
  analysis::TBeatGrid grid;  // 120 BPM from 0: a beat every 0.5 s
  struct Case {
    const char* name;
    TTimeRange range;
    analysis::TBeatGrid grid;
    int rows;
    double width;
    std::vector<double> seconds;  // expected lines
    std::vector<bool> beats;
  };
  // Lines on both ends of the range count, hence 9 lines from 10 to 11 at 0.125 s apart. A first
  // beat at 0.2 puts beats at 0.2 + 20 * 0.5 = 10.2 and at 10.7. Without a usable tempo there is
  // no spacing to step by, so the list must be empty.
  const std::vector<Case> cases = {
      {"four rows per beat", {10.0, 11.0}, grid, 4, 600, {10, 10.125, 10.25, 10.375, 10.5, 10.625, 10.75, 10.875, 11},
       {true, false, false, false, true, false, false, false, true}},
      {"three rows per beat", {10.0, 10.5}, grid, 3, 600, {10, 10 + 0.5 / 3, 10 + 1.0 / 3, 10.5}, {true, false, false, true}},
      {"an odd subdivision counts as one", {10.0, 11.0}, grid, 5, 600, {10, 10.5, 11}, {true, true, true}},
      {"a first beat off zero and before the range", {10.0, 11.0}, {120.0, 0.2}, 1, 600, {10.2, 10.7}, {true, true}},
      {"rows too close are left out", {0.0, 90.0}, grid, 4, 600, {}, {}},
      {"no tempo, no grid", {10.0, 11.0}, {0.0, 0.0}, 4, 600, {}, {}},
      {"a tempo that is not a number, no grid", {10.0, 11.0}, {NAN, 0.0}, 4, 600, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the least distance between lines in pixels. Over 90 s the beats are 600
    // / 180 = 3.3 pixels apart, under 4, so every other one goes.
    const std::vector<TGridLine> lines = GridLines(c.range, c.grid, c.rows, c.width, 4.0);
    // Compared as a std::string, since two const char pointers would compare addresses. The empty
    // lists of this case are not its expected lines, so it has checks of its own and skips the
    // loop below.
    if (c.name == std::string("rows too close are left out")) {
      // 180 beats over 600 pixels: every 2nd beat only (6.7 px apart), no rows.
      ASSERT_EQ(lines.size(), 91u);
      for (const TGridLine& line : lines) {
        EXPECT_TRUE(line.Beat);
        EXPECT_EQ(line.Index % 2, 0);
      }
      continue;
    }
    ASSERT_EQ(lines.size(), c.seconds.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].Seconds, c.seconds[i], 1e-9) << i;
      EXPECT_EQ(lines[i].Beat, c.beats[i]) << i;
    }
  }
  const std::vector<TGridLine> numbered = GridLines({10.0, 11.0}, grid, 1, 600, 4.0);
  ASSERT_EQ(numbered.size(), 3u);
  EXPECT_EQ(numbered[0].Index, 20) << "the beat at 10 s is beat 20 from the first";
}

TEST(TimelineViewTest, TheRulerLabelsAsFinelyAsItsLabelsAllowDownToOneFrame) {
  struct Case {
    TTimeRange range;
    double width, label;
    double step;
  };
  // The step is the finest one whose labels have room: with 632 pixels for 10 s, a second is 63
  // pixels, enough for a label of 56. In the last case 300 s is only about 2 pixels, and the
  // coarsest step is given all the same.
  const std::vector<Case> cases = {
      {{0, 90}, 632, 56, 10.0},   // 7 px a second: 10 s is 70 px
      {{0, 10}, 632, 56, 1.0},
      {{0, 1}, 632, 56, 0.1},
      {{0, 0.1}, 632, 56, 1.0 / 60},  // six frames across: one label a frame
      {{0, 86400}, 632, 56, 300.0},   // the coarsest step, whatever the span
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RulerStep(c.range, c.width, c.label), c.step) << c.range.End;
}

TEST(TimelineViewTest, TheWaveformTakesTheLoudestEnvelopeValueUnderEachColumn) {
  analysis::TAnalysis analysis;
  analysis.envelope_rate = 10.0;                                   // a value per 0.1 s
  analysis.envelope = {0.1f, 0.2f, 0.9f, 0.3f, 0.0f, 0.5f, 2.0f};  // 0 .. 0.7 s; the last out of range
  struct Case {
    const char* name;
    TTimeRange range;
    int columns;
    std::vector<float> wave;
  };
  // Three columns over 0.6 s take two values each, so the first is the larger of 0.1 and 0.2. The
  // 0.9 starts at 0.2 s, right on the border, and must not leak into that column through rounding.
  // Columns outside the envelope read 0, and the 2.0 at 0.6 s is cut to 1.
  const std::vector<Case> cases = {
      {"two values a column", {0.0, 0.6}, 3, {0.2f, 0.9f, 0.5f}},
      {"a column narrower than a value", {0.2, 0.3}, 4, {0.9f, 0.9f, 0.9f, 0.9f}},
      {"past the envelope's end", {0.6, 1.0}, 4, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"before 0", {-0.2, 0.2}, 2, {0.0f, 0.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> wave = WaveColumns(analysis, c.range, c.columns);
    ASSERT_EQ(wave.size(), c.wave.size());
    for (size_t i = 0; i < wave.size(); ++i) EXPECT_FLOAT_EQ(wave[i], c.wave[i]) << i;
  }
  analysis.envelope_rate = 0.0;
  EXPECT_EQ(WaveColumns(analysis, {0, 1}, 3), std::vector<float>(3, 0.0f)) << "a rate of 0 reads nothing";

  analysis.onsets = {0.5, 1.0, 1.5, 2.0};
  EXPECT_EQ(OnsetsIn(analysis, {1.0, 1.9}), (std::vector<double>{1.0, 1.5}));
}

TEST(TimelineViewTest, PartsThatOverlapNeverShareARowAndTheRestPackIntoTheFirstFree) {
  sync::TSyncDemo model = SmallModel();
  // C starts at 400, exactly where A stops, so they share row 0; B overlaps both and takes row 1.
  EXPECT_EQ(PackedLanes(model), (std::vector<int>{0, 1, 0}));
  model.Parts.push_back(Part("D", 100, 500));  // overlaps A, B and C
  model.Parts.push_back(Part("E", 900, 950));  // touches C's stop: no overlap
  model.Parts.push_back(Part("F", 949, 990));  // takes over from E a hundredth early: a hand-over, no overlap
  model.Parts.push_back(Part("G", 948, 990));  // two hundredths over E and F: more than a frame
  // Parts are placed in model order. G overlaps E by 950 - 948 = 2 hundredths, one more than a
  // hand-over may, so row 0 is closed to it; row 1 holds only B, which stops at 600.
  EXPECT_EQ(PackedLanes(model), (std::vector<int>{0, 1, 0, 2, 0, 0, 1}));
  const TTimelineNeeds needs = NeedsOf(model);
  EXPECT_EQ(needs.Parts, 7);
  EXPECT_EQ(needs.Lanes, 3);
  EXPECT_EQ(needs.Channels, 2);
}

// The timeline in heights from generous to tiny: it never takes more than its
// height, labelled rows are a line high, and rows are shared only when even
// one-pixel rows do not fit.
TEST(TimelineViewTest, TheTimelineFitsItsHeightShrinkingRowsThenSharingThem) {
  constexpr int line = 15;
  const TTimelineNeeds show{18, 4, 8};  // the show's parts, a packing of them, its channels
  struct Case {
    const char* name;
    int height;
    bool rowEach;
    int partRows, partHeight, channelRows;
  };
  const int wanted = WantedTimelineHeight(show, line);
  // 345 pixels in all, with a full line for each of the 18 parts and 5 pixels for each of the 8
  // channels.
  EXPECT_EQ(wanted, 15 + 20 + 18 * 15 + 8 * 5);
  // A row count of -1 is not checked. A single pixel less than wanted already gives up the row for
  // each part: the 4 packed rows replace the 18 and keep their full height.
  const std::vector<Case> cases = {
      {"all it wants", wanted, true, 18, line, 8},
      {"a line short: packed rows, still labelled", wanted - 1, false, 4, line, 8},
      {"tight: thinner rows", 60, false, 4, 3, 8},
      {"tiny: shared rows", 10, false, -1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTimelineLayout layout = LayoutTimeline(4, 100, 632, c.height, line, show);
    EXPECT_LE(layout.Height, c.height);
    // The channel rows come last and end exactly at the reported bottom; 100 is the top passed in.
    EXPECT_EQ(layout.ChannelTop + layout.ChannelRows * layout.ChannelRowHeight, 100 + layout.Height);
    EXPECT_EQ(layout.PartRowEach, c.rowEach);
    if (c.partRows >= 0) {
      EXPECT_EQ(layout.PartRows, c.partRows);
    }
    if (c.channelRows >= 0) {
      EXPECT_EQ(layout.ChannelRows, c.channelRows);
    }
    EXPECT_EQ(layout.PartRowHeight, c.partHeight);
    EXPECT_GE(layout.PartRows, 1);
  }
  const TTimelineLayout tiny = LayoutTimeline(4, 100, 632, 10, line, show);
  EXPECT_LT(tiny.PartRows + tiny.ChannelRows, 26) << "rows shared";
  const std::vector<int> lanes{0, 1, 2, 3};
  // The last of four lanes must still map to a row the layout has, though there may be fewer rows
  // than lanes.
  EXPECT_LT(PartRow(tiny, lanes, 3, 4), std::max(tiny.PartRows, 1));
}

TEST(TimelineViewTest, PointersFindTheRowTheNearestDotAndTheNearestPartEdgeWithinAFewPixels) {
  const sync::TSyncDemo model = SmallModel();
  // 0 .. 10 s over 1000 pixels from x = 0: a pixel is a hundredth.
  const TTimeRange range{0.0, 10.0};
  const TTimelineLayout layout = LayoutTimeline(0, 0, 1000, 500, 15, NeedsOf(model));
  // The second row's y below belongs to B only when each part has its own row.
  ASSERT_TRUE(layout.PartRowEach);
  const int partY = layout.PartTop + 1, channelY = layout.ChannelTop + 1;
  const int secondPartY = partY + layout.PartRowHeight, secondChannelY = channelY + layout.ChannelRowHeight;
  EXPECT_EQ(RowAtY(layout, layout.RulerTop).Place, TTimelinePlace::Ruler);
  EXPECT_EQ(RowAtY(layout, layout.WaveTop).Place, TTimelinePlace::Wave);
  EXPECT_EQ(RowAtY(layout, secondPartY).Place, TTimelinePlace::Part);
  EXPECT_EQ(RowAtY(layout, secondPartY).Row, 1);
  EXPECT_EQ(RowAtY(layout, secondChannelY).Place, TTimelinePlace::Channel);
  // The bottom is exclusive: the first pixel below the last row is already outside.
  EXPECT_EQ(RowAtY(layout, layout.Top + layout.Height).Place, TTimelinePlace::None);

  struct DotCase {
    const char* name;
    int x, y;
    int channel, dot;  // -1: none
  };
  // A dot is hit from up to 4 pixels away and the nearest wins: x = 106 is 6 from the dot at 100
  // and 4 from the one at 110. The row must match too, so 100 finds nothing in the second
  // channel's row.
  const std::vector<DotCase> dots = {
      {"on a dot", 100, channelY, 0, 0},
      {"between two dots ten pixels apart, nearer the second", 106, channelY, 0, 1},
      {"four pixels off", 504, channelY, 0, 2},
      {"five pixels off", 505, channelY, -1, -1},
      {"the other channel's row", 201, secondChannelY, 1, 0},
      {"a dot of another row", 100, secondChannelY, -1, -1},
      {"the part rows", 100, partY, -1, -1},
  };
  for (const DotCase& c : dots) {
    SCOPED_TRACE(c.name);
    const std::optional<TDotHit> hit = DotAt(model, layout, range, c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.channel >= 0);
    if (!hit) continue;
    EXPECT_EQ(hit->Channel, c.channel);
    EXPECT_EQ(hit->Dot, c.dot);
  }

  struct EdgeCase {
    const char* name;
    int x, y;
    int part;  // -1: none
    bool stop;
  };
  // A runs from 0 to 400 pixels and B from 200 to 600. x = 200 in A's row finds nothing, although
  // B starts there one row down.
  const std::vector<EdgeCase> edges = {
      {"A's stop", 398, partY, 0, true},
      {"A's start at the left end", 2, partY, 0, false},
      {"B's start, its own row", 203, secondPartY, 1, false},
      {"B's row has no edge at 4 s", 400, secondPartY, -1, false},
      {"the middle of A", 200, partY, -1, false},
  };
  for (const EdgeCase& c : edges) {
    SCOPED_TRACE(c.name);
    const std::optional<TEdgeHit> hit = PartEdgeAt(model, layout, range, c.x, c.y);
    ASSERT_EQ(hit.has_value(), c.part >= 0);
    if (!hit) continue;
    EXPECT_EQ(hit->Part, c.part);
    EXPECT_EQ(hit->Stop, c.stop);
  }

  // Packed: C shares A's row, so C's start at 4 s is found there too.
  const TTimelineLayout packed = LayoutTimeline(0, 0, 1000, 60, 15, NeedsOf(model));
  // Three parts and two channels want 15 + 20 + 3 * 15 + 2 * 5 = 90 pixels, so 60 forces packing.
  ASSERT_FALSE(packed.PartRowEach);
  ASSERT_GT(packed.PartRowHeight, 0);
  const std::optional<TEdgeHit> shared = PartEdgeAt(model, packed, range, 401, packed.PartTop);
  ASSERT_TRUE(shared.has_value());
  // A's stop and C's start both lie at x = 400, so either may be found, but the edge must fit its
  // part.
  EXPECT_TRUE((shared->Part == 0 && shared->Stop) || (shared->Part == 2 && !shared->Stop)) << shared->Part;
}

}  // namespace
}  // namespace moxa::app

namespace moxa::app {
namespace {

// The cached layers cover the pixels OpenGL would fill, later layers over
// earlier ones, colours multiplied by alpha.
TEST(TimelineLayersTest, BoxesCoverThePixelsWhoseCentresTheyHoldBlendedInOrder) {
  // Boxes are x, y, width and height. The first spans 1.5 to 2.5 and takes the centre at 1.5 but
  // not the one at 2.5, so column 2 stays empty. The last reaches y = 1.2, short of row 1's centre
  // at 1.5.
  const std::vector<TTimelineLayer> layers = {
      {{{1.5f, 0.0f, 1.0f, 2.0f}}, {1.0f, 0.0f, 0.0f, 0.5f}},  // column 1 (centre 1.5), both rows
      {{{1.0f, 0.0f, 1.0f, 1.0f}, {3.2f, 0.2f, 5.0f, 1.0f}}, {0.0f, 0.0f, 1.0f, 1.0f}},  // over it; one off the edge
  };
  const std::vector<uint8_t> image = RasterizeLayers(layers, 0, 0, 4, 2);
  const auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * 4 + static_cast<size_t>(x)) * 4;
    return std::vector<int>{image[at], image[at + 1], image[at + 2], image[at + 3]};
  };
  EXPECT_EQ(pixel(1, 0), (std::vector<int>{0, 0, 255, 255})) << "the later layer";
  // Half of 255 is 127.5, rounded up to 128 in both red and alpha.
  EXPECT_EQ(pixel(1, 1), (std::vector<int>{128, 0, 0, 128})) << "half red, premultiplied";
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(2, 1), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(3, 0), (std::vector<int>{0, 0, 255, 255})) << "cut at the image's edge";
  // Shifted by the rectangle's place in the window.
  EXPECT_EQ(RasterizeLayers(layers, 1, 0, 4, 2)[0 * 4 + 2], 255) << "window column 1 is image column 0";
}

}  // namespace
}  // namespace moxa::app
