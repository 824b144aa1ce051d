/*
 * Works out where things lie on the timeline, without drawing: which stretch of the show is in
 * view, which pixel a time falls on, how the height is split into rows, and what lies under a
 * point. The functions keep no state; they take the view, layout or model and return a result.
 * View changes all end in ClampView, so the range stays within the show where the show is long
 * enough. LayoutTimeline fixes the rows, PartRow and ChannelRow assign parts and channels to them,
 * and DotAt and PartEdgeAt run the same mapping backwards for a mouse position.
 */
#include "app/timeline_view.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/analysis.h"
#include "sync/demo_sync.h"

namespace moxa::app {

namespace {

// A time's pixel is a fraction: a dot at 1.10 s lies at 110.00000000000001.
constexpr double kHitSlack = 1e-6;

// Hundredths: parts that overlap by less than a frame hand over from one to
// the next (a script's usual "stop 2070, start 2069") and may share a row.
constexpr double kHandOver = 100.0 / 60.0;

// Never below the smallest span, so even an empty show has a view with some length to divide by.
double WholeSpan(double showEnd) { return std::max(showEnd, TTimelineView::kMinSpan); }

}  // namespace

TTimelineView ClampView(TTimelineView view, double showEnd) {
  const double whole = WholeSpan(showEnd);
  // The negated test also catches NaN. A span that is zero, negative or too long becomes the whole
  // show.
  if (!(view.Span > 0.0) || view.Span > whole) view.Span = whole;
  view.Span = std::max(view.Span, TTimelineView::kMinSpan);
  // Clamping would let a NaN through, so it is replaced first.
  if (!std::isfinite(view.Start)) view.Start = 0.0;
  // With a show of 100 s and a span of 20, a start of 95 is pulled back to 80. If the show is
  // shorter than the span, the start is 0.
  view.Start = std::clamp(view.Start, 0.0, std::max(showEnd - view.Span, 0.0));
  return view;
}

TTimelineView ZoomView(TTimelineView view, int steps, double seconds, double showEnd) {
  view = ClampView(view, showEnd);
  // Positive steps shorten the span and so zoom in, negative ones zoom out. The limits apply
  // before the start is computed, so at full zoom a further step does not shift the view.
  const double span = std::clamp(view.Span / std::pow(TTimelineView::kZoomStep, steps), TTimelineView::kMinSpan,
                                 WholeSpan(showEnd));
  // Keeps `seconds` at the same fraction of the width. With start 0, span 40 and the time 10,
  // halving the span gives 10 - 10 * 20 / 40 = 5, and 10 is still a quarter of the way in. It
  // needs the old span, so view.Span changes afterwards. The clamp below may still move the time
  // near the show's ends.
  view.Start = seconds - (seconds - view.Start) * span / view.Span;
  view.Span = span;
  return ClampView(view, showEnd);
}

TTimelineView FollowTime(TTimelineView view, double seconds, double showEnd) {
  view = ClampView(view, showEnd);
  if (seconds >= view.Start && seconds <= view.Start + view.Span) return view;
  // The view stands still while the time is inside it, then jumps so that the time lies
  // kFollowLead of the span from the left, instead of scrolling all the while.
  view.Start = seconds - TTimelineView::kFollowLead * view.Span;
  return ClampView(view, showEnd);
}

TTimeRange VisibleRange(const TTimelineView& view, double showEnd) {
  const TTimelineView clamped = ClampView(view, showEnd);
  return {clamped.Start, clamped.Start + clamped.Span};
}

double XAtTime(const TTimeRange& range, double left, double width, double seconds) {
  const double span = range.End - range.Start;
  // An empty or NaN range puts each time at the left end. Otherwise the result is not clamped:
  // times outside the view land outside the width, and the hit tests measure from there.
  if (!(span > 0.0)) return left;
  return left + (seconds - range.Start) / span * width;
}

double TimeAtX(const TTimeRange& range, double left, double width, double x) {
  if (!(width > 0.0)) return range.Start;
  // Unlike XAtTime this one clamps, so a drag beyond the timeline stays within the visible range.
  const double fraction = std::clamp((x - left) / width, 0.0, 1.0);
  return range.Start + fraction * (range.End - range.Start);
}

namespace {

// Other values count as one row, which also keeps zero out of the divisions in GridLines.
int ValidRowsPerBeat(int rows) { return rows == 2 || rows == 3 || rows == 4 || rows == 6 ? rows : 1; }

// Keeps lines `every` beats apart (1, 2, 4, ...) until they are minGap apart.
long long BeatStride(double beatPixels, double minGap) {
  // Powers of two keep the beats shown when zoomed out a subset of those shown closer in. The
  // upper limit ends the loop when beatPixels is zero or tiny.
  long long every = 1;
  while (beatPixels * static_cast<double>(every) < minGap && every < (1LL << 40)) every *= 2;
  return every;
}

}  // namespace

std::vector<TGridLine> GridLines(const TTimeRange& range, const analysis::TBeatGrid& grid, int rowsPerBeat,
                                 double width, double minGap) {
  std::vector<TGridLine> lines;
  const double span = range.End - range.Start;
  minGap = std::max(minGap, 1.0);
  if (!(grid.bpm > 0.0) || !std::isfinite(grid.bpm) || !std::isfinite(grid.first_beat) || !(span > 0.0) ||
      !(width > 0.0))
    return lines;
  const double beat = 60.0 / grid.bpm;
  const double beatPixels = beat / span * width;
  int rows = ValidRowsPerBeat(rowsPerBeat);
  // Rows are shown for each beat or not at all; only whole beats are thinned.
  if (beatPixels / rows < minGap) rows = 1;
  // The first index is rounded down to a multiple of `every`, so scrolling does not change which
  // beats are picked: with every 4 and a view starting at beat 6.5 it is 4. That may lie before
  // the view, so that rows of a beat already under way are found; the test in the loop drops what
  // is outside.
  const long long every = rows > 1 ? 1 : BeatStride(beatPixels, minGap);
  // A line per `every` beats fits across the width at least minGap apart.
  const long long first = static_cast<long long>(std::floor((range.Start - grid.first_beat) / beat / every)) * every;
  for (long long index = first;; index += every) {
    // Computed from the index rather than by adding up beats, so a long show gathers no drift.
    const double at = grid.first_beat + static_cast<double>(index) * beat;
    if (at > range.End) break;
    for (int row = 0; row < rows; ++row) {
      const double seconds = at + beat * row / rows;
      if (seconds >= range.Start && seconds <= range.End) lines.push_back({seconds, row == 0, index});
    }
  }
  return lines;
}

double RulerStep(const TTimeRange& range, double width, double labelWidth) {
  static constexpr std::array<double, 13> kSteps = {1.0 / 60, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 300};
  const double span = range.End - range.Start;
  if (!(span > 0.0) || !(width > 0.0)) return kSteps.back();
  // Steps ascend, so the first that fits is the finest. For 60 s over 800 pixels and labels of 64,
  // a step of 2 gives 26.7 pixels and 5 gives 66.7, so 5 is taken. If none fits, the largest is
  // used.
  for (const double step : kSteps)
    if (step / span * width >= labelWidth) return step;
  return kSteps.back();
}

std::vector<float> WaveColumns(const analysis::TAnalysis& analysis, const TTimeRange& range, int columns) {
  std::vector<float> wave(static_cast<size_t>(std::max(columns, 0)), 0.0f);
  const double rate = analysis.envelope_rate;
  const size_t count = analysis.envelope.size();
  if (columns <= 0 || count == 0 || !(rate > 0.0) || !std::isfinite(rate)) return wave;
  const double perColumn = (range.End - range.Start) / columns;
  for (int column = 0; column < columns; ++column) {
    // Bounds of the column in envelope values. For 8 s over 64 columns at 40 values per second,
    // column 2 runs from 10 to 15 and reads values 10 to 14.
    const double from = (range.Start + perColumn * column) * rate;
    const double till = (range.Start + perColumn * (column + 1)) * rate;
    // Columns wholly before or after the envelope stay silent. The test also keeps the casts below
    // to numbers that are not negative and a first index inside the vector.
    if (till <= 0.0 || from >= static_cast<double>(count)) continue;
    const size_t first = static_cast<size_t>(std::max(std::floor(from), 0.0));
    // At least the value the column's start falls in, however narrow the column.
    const size_t last = std::min(std::max(static_cast<size_t>(std::ceil(till)), first + 1), count);
    float loudest = 0.0f;
    // The maximum rather than the mean, so a short peak stays visible when many values share one
    // column.
    for (size_t i = first; i < last; ++i) loudest = std::max(loudest, analysis.envelope[i]);
    wave[static_cast<size_t>(column)] = std::clamp(loudest, 0.0f, 1.0f);
  }
  return wave;
}

std::vector<double> OnsetsIn(const analysis::TAnalysis& analysis, const TTimeRange& range) {
  // A binary search, so the onsets must be in ascending order. Times equal to either end of the
  // range are included.
  const auto from = std::lower_bound(analysis.onsets.begin(), analysis.onsets.end(), range.Start);
  const auto till = std::upper_bound(from, analysis.onsets.end(), range.End);
  return {from, till};
}

std::vector<int> PackedLanes(const sync::TSyncDemo& model) {
  std::vector<int> lanes;
  std::vector<std::vector<const sync::TPart*>> taken;
  for (const sync::TPart& part : model.Parts) {
    const auto overlaps = [&](const sync::TPart* other) {
      // With a stop of 2070 the limit is about 2068.33, so a part starting at 2069 may share the
      // lane and one starting at 2068 may not.
      return part.StartTime < other->StopTime - kHandOver && other->StartTime < part.StopTime - kHandOver;
    };
    // Takes the lowest lane with no overlap, opening a new one if there is none. Lanes therefore
    // depend on the order of the model's parts, and the result has one entry per part in that
    // order.
    size_t lane = 0;
    while (lane < taken.size() && std::any_of(taken[lane].begin(), taken[lane].end(), overlaps)) ++lane;
    if (lane == taken.size()) taken.emplace_back();
    taken[lane].push_back(&part);
    lanes.push_back(static_cast<int>(lane));
  }
  return lanes;
}

TTimelineNeeds NeedsOf(const sync::TSyncDemo& model) {
  const std::vector<int> lanes = PackedLanes(model);
  TTimelineNeeds needs;
  needs.Parts = static_cast<int>(model.Parts.size());
  needs.Lanes = lanes.empty() ? 0 : *std::max_element(lanes.begin(), lanes.end()) + 1;
  needs.Channels = static_cast<int>(model.Channels.size());
  return needs;
}

int WantedTimelineHeight(const TTimelineNeeds& needs, int lineHeight) {
  // Counts a full line for each part, not each lane; LayoutTimeline compares against this to
  // decide whether every part gets its own row.
  return lineHeight + (needs.Wave ? TTimelineLayout::kWaveHeight : 0) + needs.Parts * lineHeight +
         needs.Channels * TTimelineLayout::kChannelHeight;
}

namespace {

struct TSizes {
  int Ruler, Wave, Part, Channel;
  int Parts, Channels;  // rows
  int Total() const { return Ruler + Wave + Part * Parts + Channel * Channels; }
};

// Shrinks the pieces one pixel at a time, in the order that keeps the
// timeline readable longest, until they fit `height`.
void Shrink(TSizes& s, int height, int lineHeight) {
  struct TPhase {
    // A pointer to member, so the same piece can come up in several phases with a lower floor each
    // time.
    int TSizes::*Size;
    int Floor;
  };
  // The ruler keeps its labels as long as the rows can give way.
  const TPhase phases[] = {{&TSizes::Part, 3},    {&TSizes::Wave, 8},    {&TSizes::Channel, 2},
                           {&TSizes::Part, 2},    {&TSizes::Channel, 1}, {&TSizes::Wave, 4},
                           {&TSizes::Ruler, std::min(lineHeight, 6)},   {&TSizes::Part, 1},
                           {&TSizes::Wave, 2},    {&TSizes::Ruler, 0}};
  // Each phase runs to its floor before the next starts. Taking a pixel off a row's height frees
  // one pixel per row, so with 10 part rows the total drops by 10 and may end below `height`. A
  // piece already at or under its floor is passed over.
  for (const TPhase& phase : phases)
    while (s.Total() > height && s.*phase.Size > phase.Floor) --(s.*phase.Size);
}

// One-pixel rows that still do not fit: rows are shared, parts and channels
// keeping their proportion.
void ShareRows(TSizes& s, int height) {
  // Runs after Shrink, so when the rows outnumber the room they are down to one pixel each and
  // pixels can be counted as rows.
  const int room = std::max(height - s.Ruler - s.Wave, 0);
  const int wanted = s.Parts + s.Channels;
  if (wanted <= room) return;
  // For 30 parts and 10 channels in 20 pixels, parts get 20 * 30 / 40 = 15 rows and channels the
  // other 5. Parts keep at least one row as long as there is any room.
  const int parts = std::min(s.Parts, std::max(room * s.Parts / std::max(wanted, 1), s.Parts > 0 ? 1 : 0));
  s.Channels = std::min(s.Channels, std::max(room - parts, 0));
  s.Parts = std::min(parts, room - s.Channels);
}

}  // namespace

TTimelineLayout LayoutTimeline(int left, int top, int width, int height, int lineHeight, const TTimelineNeeds& needs) {
  TTimelineLayout layout;
  layout.Left = left;
  layout.Top = top;
  layout.Width = std::max(width, 1);
  height = std::max(height, 0);
  // Decided at full size, before shrinking: if that does not fit, parts share rows by lane, which
  // needs fewer rows and so keeps them taller.
  layout.PartRowEach = height >= WantedTimelineHeight(needs, lineHeight);
  TSizes s{lineHeight, needs.Wave ? TTimelineLayout::kWaveHeight : 0, lineHeight, TTimelineLayout::kChannelHeight,
           layout.PartRowEach ? needs.Parts : needs.Lanes, needs.Channels};
  Shrink(s, height, lineHeight);
  ShareRows(s, height);
  layout.RulerTop = top;
  layout.RulerHeight = s.Ruler;
  layout.WaveTop = top + s.Ruler;
  layout.WaveHeight = s.Wave;
  layout.PartTop = layout.WaveTop + s.Wave;
  layout.PartRows = s.Parts;
  layout.PartRowHeight = s.Part;
  layout.ChannelTop = layout.PartTop + s.Parts * s.Part;
  layout.ChannelRows = s.Channels;
  layout.ChannelRowHeight = s.Channel;
  // The height in use, which may be less than what was given. The pieces follow one another
  // without gaps.
  layout.Height = layout.ChannelTop + s.Channels * s.Channel - top;
  return layout;
}

int PartRow(const TTimelineLayout& layout, const std::vector<int>& lanes, int index, int laneCount) {
  const int lane = layout.PartRowEach ? index : lanes[static_cast<size_t>(index)];
  // When there are fewer rows than lanes, neighbours share: lane 7 of 30 in 15 rows goes to row 3.
  // With enough rows the lane is the row.
  const int count = std::max(layout.PartRowEach ? static_cast<int>(lanes.size()) : laneCount, 1);
  return static_cast<int>(static_cast<long long>(lane) * layout.PartRows / count);
}

int ChannelRow(const TTimelineLayout& layout, int channel, int channelCount) {
  return static_cast<int>(static_cast<long long>(channel) * layout.ChannelRows / std::max(channelCount, 1));
}

TRowHit RowAtY(const TTimelineLayout& layout, int y) {
  // The lower bound is exclusive, so adjoining pieces never both claim a pixel, and a piece shrunk
  // to nothing is never hit.
  const auto within = [y](int top, int height) { return y >= top && y < top + height; };
  if (within(layout.RulerTop, layout.RulerHeight)) return {TTimelinePlace::Ruler, 0};
  if (within(layout.WaveTop, layout.WaveHeight)) return {TTimelinePlace::Wave, 0};
  if (layout.PartRowHeight > 0 && within(layout.PartTop, layout.PartRows * layout.PartRowHeight))
    return {TTimelinePlace::Part, (y - layout.PartTop) / layout.PartRowHeight};
  if (layout.ChannelRowHeight > 0 && within(layout.ChannelTop, layout.ChannelRows * layout.ChannelRowHeight))
    return {TTimelinePlace::Channel, (y - layout.ChannelTop) / layout.ChannelRowHeight};
  return {};
}

std::optional<TDotHit> DotAt(const sync::TSyncDemo& model, const TTimelineLayout& layout, const TTimeRange& range,
                             int x, int y) {
  const TRowHit row = RowAtY(layout, y);
  if (row.Place != TTimelinePlace::Channel) return std::nullopt;
  const int channels = static_cast<int>(model.Channels.size());
  std::optional<TDotHit> best;
  double bestDistance = kHitPixels + kHitSlack;
  for (int channel = 0; channel < channels; ++channel) {
    // Several channels may share a row, so all those mapped to it are searched.
    if (ChannelRow(layout, channel, channels) != row.Row) continue;
    const std::vector<sync::TSyncDot>& dots = model.Channels[static_cast<size_t>(channel)].Dots;
    for (size_t dot = 0; dot < dots.size(); ++dot) {
      const double distance = std::abs(XAtTime(range, layout.Left, layout.Width, dots[dot].Frame / 100.0) - x);
      // The first dot may lie exactly at the limit; after that only a strictly nearer one wins, so
      // on a tie the earlier channel and dot is kept.
      if (distance > bestDistance || (best && distance == bestDistance)) continue;
      bestDistance = distance;
      best = TDotHit{channel, static_cast<int>(dot)};
    }
  }
  return best;
}

std::optional<TEdgeHit> PartEdgeAt(const sync::TSyncDemo& model, const TTimelineLayout& layout,
                                   const TTimeRange& range, int x, int y) {
  const TRowHit row = RowAtY(layout, y);
  if (row.Place != TTimelinePlace::Part) return std::nullopt;
  const std::vector<int> lanes = PackedLanes(model);
  const int laneCount = lanes.empty() ? 0 : *std::max_element(lanes.begin(), lanes.end()) + 1;
  std::optional<TEdgeHit> best;
  double bestDistance = kHitPixels + kHitSlack;
  for (size_t part = 0; part < model.Parts.size(); ++part) {
    if (PartRow(layout, lanes, static_cast<int>(part), laneCount) != row.Row) continue;
    // Start is tried before stop, so when both are equally near, the start is returned.
    for (const bool stop : {false, true}) {
      const double seconds = (stop ? model.Parts[part].StopTime : model.Parts[part].StartTime) / 100.0;
      const double distance = std::abs(XAtTime(range, layout.Left, layout.Width, seconds) - x);
      if (distance > bestDistance || (best && distance == bestDistance)) continue;
      bestDistance = distance;
      best = TEdgeHit{static_cast<int>(part), stop};
    }
  }
  return best;
}

}  // namespace moxa::app
