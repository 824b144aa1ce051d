#pragma once
// Dev mode's timeline as arithmetic, without OpenGL: which stretch of the show
// it shows (zoom and following the time shown), where a time lies across it,
// its rows from top to bottom (ruler, waveform, part rows, channel rows), the
// beat grid's lines, the waveform's columns, and what lies under a pointer
// (the time, a part's start or stop edge, a dot) within a few pixels.
//
// Rows: the parts get one labelled row each when the timeline has room for
// that; otherwise parts that do not overlap in time share a row (a part takes
// the first row where it overlaps none of the parts already there; an overlap
// of less than a frame, one part handing over to the next, does not count),
// and when
// even those rows do not fit at one pixel, neighbouring rows are drawn as one.
// Channels likewise get one row each, shared only when one-pixel rows do not
// fit.
#include <cstddef>
#include <optional>
#include <vector>

namespace moxa::analysis {
struct TAnalysis;
struct TBeatGrid;
}  // namespace moxa::analysis
namespace moxa::sync {
struct TSyncDemo;
}

namespace moxa::app {

// What the caller has selected, drawn highlighted. Indices count from 0 in
// the model's parts and channels; -1 for none.
struct TTimelineSelection {
  struct TDot {
    int Channel = -1;
    int Dot = -1;
  };
  int Part = -1;
  int Channel = -1;
  std::vector<TDot> Dots;
};

// Seconds.
struct TTimeRange {
  double Start = 0.0;
  double End = 0.0;
};

// The stretch of the show the timeline shows: Span seconds from Start. A
// span of 0 (or one past the show's end) is the whole show.
struct TTimelineView {
  static constexpr double kMinSpan = 0.1;     // six frames at 60 fps
  static constexpr double kZoomStep = 1.5;    // per wheel notch or key press
  static constexpr double kFollowLead = 0.1;  // of the span, left of the time shown after a page turn
  double Start = 0.0;
  double Span = 0.0;
};

// The view with its span and start inside the show (0 .. showEnd).
TTimelineView ClampView(TTimelineView view, double showEnd);
// Zoomed by `steps` (positive: in) around `seconds`, which keeps its place
// across the timeline; the span stays between kMinSpan and the whole show.
TTimelineView ZoomView(TTimelineView view, int steps, double seconds, double showEnd);
// Unchanged while `seconds` is in view; else turned so it lies kFollowLead of
// the span from the left (as close as the show's ends allow).
TTimelineView FollowTime(TTimelineView view, double seconds, double showEnd);
TTimeRange VisibleRange(const TTimelineView& view, double showEnd);

// Across a timeline `width` pixels wide from `left`.
double XAtTime(const TTimeRange& range, double left, double width, double seconds);
// Clamped to the range.
double TimeAtX(const TTimeRange& range, double left, double width, double x);

// The beat grid's lines in the range: every beat, and between beats the rows
// of `rowsPerBeat` (1, 2, 3, 4 or 6; other values count as 1). Lines closer
// than `minGap` pixels are left out: first the rows between beats, then all
// but every 2nd, 4th, 8th ... beat. Nothing for a grid without a finite
// positive tempo.
struct TGridLine {
  double Seconds = 0.0;
  bool Beat = false;  // a beat, not a row between beats
  long long Index = 0;  // the beat's number (the first beat is 0); a row's beat before it
};
std::vector<TGridLine> GridLines(const TTimeRange& range, const analysis::TBeatGrid& grid, int rowsPerBeat,
                                 double width, double minGap);
// The ruler's label step in seconds: the smallest of a fixed list (one frame
// at 60 fps up to a minute) whose labels, `labelWidth` pixels, keep apart.
double RulerStep(const TTimeRange& range, double width, double labelWidth);

// The envelope's loudest value under each of `columns` pixel columns of the
// range (0 where the envelope does not reach).
std::vector<float> WaveColumns(const analysis::TAnalysis& analysis, const TTimeRange& range, int columns);
// The onsets in the range (seconds, ascending).
std::vector<double> OnsetsIn(const analysis::TAnalysis& analysis, const TTimeRange& range);

// Part rows: parts that overlap in time (by a frame or more) never share one.
std::vector<int> PackedLanes(const sync::TSyncDemo& model);

struct TTimelineNeeds {
  int Parts = 0;
  int Lanes = 0;  // rows of PackedLanes
  int Channels = 0;
  bool Wave = true;  // a waveform row (there is an analysis to draw)
};
TTimelineNeeds NeedsOf(const sync::TSyncDemo& model);

// The timeline's rows in window pixels (y down).
struct TTimelineLayout {
  static constexpr int kWaveHeight = 20;
  static constexpr int kChannelHeight = 5;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int RulerTop = 0, RulerHeight = 0;
  int WaveTop = 0, WaveHeight = 0;
  int PartTop = 0, PartRows = 0, PartRowHeight = 0;
  bool PartRowEach = true;  // one row per part, else PackedLanes
  int ChannelTop = 0, ChannelRows = 0, ChannelRowHeight = 0;
};
// The height that gives every piece its full size, parts one row each.
int WantedTimelineHeight(const TTimelineNeeds& needs, int lineHeight);
TTimelineLayout LayoutTimeline(int left, int top, int width, int height, int lineHeight, const TTimelineNeeds& needs);

// Row of part `index` (of `lanes`, PackedLanes when not one row each), and of
// channel `channel`.
int PartRow(const TTimelineLayout& layout, const std::vector<int>& lanes, int index, int laneCount);
int ChannelRow(const TTimelineLayout& layout, int channel, int channelCount);

enum class TTimelinePlace { None, Ruler, Wave, Part, Channel };
struct TRowHit {
  TTimelinePlace Place = TTimelinePlace::None;
  int Row = 0;  // Part or Channel: the row from the first of its kind
};
TRowHit RowAtY(const TTimelineLayout& layout, int y);

// Within this many pixels a pointer is on a dot or an edge.
constexpr double kHitPixels = 4.0;

struct TDotHit {
  int Channel = -1;
  int Dot = -1;
};
// The dot nearest x in the channel row under y, within kHitPixels.
std::optional<TDotHit> DotAt(const sync::TSyncDemo& model, const TTimelineLayout& layout, const TTimeRange& range,
                             int x, int y);

struct TEdgeHit {
  int Part = -1;
  bool Stop = false;  // the stop edge, else the start edge
};
// The part edge nearest x in the part row under y, within kHitPixels.
std::optional<TEdgeHit> PartEdgeAt(const sync::TSyncDemo& model, const TTimelineLayout& layout,
                                   const TTimeRange& range, int x, int y);

}  // namespace moxa::app
