#pragma once
// Dev mode's status strip, drawn over the bottom of the show inside an overlay
// scope (so the show's own state is untouched) and never in a capture:
//   the time shown in seconds with hundredths, frames per second, the loop
//   range and whether it loops, PAUSED while paused;
//   the names of the script parts live at the time shown;
//   the messages: live reload's file errors in red, warnings in yellow, the
//   last refused key in light blue;
//   a line saying so when there is no soundtrack analysis;
//   the timeline (app/timeline.h) over the stretch of the show in view: ruler,
//   waveform, beat grid, parts, channels, the loop range, the time shown.
// The strip never takes more than a quarter of the window's height
// (LayoutStrip): text is wrapped at the window's width, never cut; when the
// lines do not fit, the last one that fits says how many more there are; the
// timeline keeps at least kMinTimelineLines lines' height (or what it needs)
// and its rows shrink as app/timeline_view.h says. The status line comes
// first and is always drawn, even in a window too small for the rest.
// TimelineSeconds maps a pointer in window pixels to a time on the timeline.
//
// The help (DrawHelp): every key of dev mode, one table row per line (long
// effects wrapped), on a dark panel over the picture.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/overlay.h"
#include "app/timeline.h"
#include "app/timeline_view.h"

namespace moxa::analysis {
struct TAnalysis;
}
namespace moxa::sync {
struct TSyncDemo;
}

namespace moxa::app {

enum class TMessageKind { Error, Warning, Notice };

struct TStripMessage {
  TMessageKind Kind = TMessageKind::Error;
  std::string Text;
};

struct TStripState {
  double Seconds = 0.0;  // the time shown
  double ShowEnd = 0.0;  // seconds
  double Fps = 0.0;
  bool Paused = false;
  std::optional<double> LoopStart, LoopEnd;
  bool Looping = false;
  std::vector<TStripMessage> Messages;  // drawn in this order
  // The timeline: the stretch in view (empty: the whole show), the soundtrack's
  // analysis (none: no waveform, no grid, and a line saying so), the grid's
  // rows per beat, and what is selected.
  TTimeRange View;
  const analysis::TAnalysis* Analysis = nullptr;
  int RowsPerBeat = 1;
  TTimelineSelection Selection;
};

// The line shown when there is no soundtrack analysis.
extern const char* const kNoAnalysisLine;

// The strip's two text lines for a state and the parts live at its time.
std::string StatusLine(const TStripState& state);
// "loop 10.00 to 12.50 on", "loop - to - off", ...
std::string LoopText(const TStripState& state);
std::string LivePartsLine(const sync::TSyncDemo& model, double seconds);

// `text` in lines of at most `columns` characters (at least 1), broken after
// a space where there is one in the line, else in the middle of a word; the
// spaces a break falls on are dropped. A newline always breaks; empty text
// and empty paragraphs give no line.
std::vector<std::string> WrapText(const std::string& text, size_t columns);

// What a text line shows, which picks its colour.
enum class TLineKind { Status, Parts, Error, Warning, Notice, More, Info };

struct TStripLine {
  int Y = 0;  // top row, window pixels from the top
  TLineKind Kind = TLineKind::Status;
  std::string Text;
};

// The strip's place in a window, in window pixels (y down).
struct TStripLayout {
  int Top = 0;  // the strip runs from here to the window's bottom
  std::vector<TStripLine> Lines;
  int TextLeft = 0;
  TTimelineLayout Timeline;
};

struct TStripText {
  std::string Status;
  std::string Parts;
  std::vector<TStripMessage> Messages;
  bool NoAnalysis = false;  // adds kNoAnalysisLine after the messages
};

// Lays the strip out for a width x height window, text cells of cellWidth x
// lineHeight and a timeline of `needs` (see the top of this file).
TStripLayout LayoutStrip(int width, int height, int cellWidth, int lineHeight, const TStripText& text,
                         const TTimelineNeeds& needs);

// One key of dev mode's help: the keys and what they do.
struct TKeyHelp {
  const char* Keys;
  const char* Effect;
};
// The help's lines for `columns` characters: the keys padded to one column,
// the effect wrapped after them.
std::vector<std::string> HelpLines(const std::vector<TKeyHelp>& keys, size_t columns);

class TStatusStrip {
 public:
  static constexpr int kFontSize = 12;
  static constexpr int kMargin = 4;
  // Below this many lines' height the timeline gives no more room to text
  // (unless it needs less).
  static constexpr int kMinTimelineLines = 3;

  // With a context current; throws platform::Error without the font.
  TStatusStrip();
  ~TStatusStrip();
  TStatusStrip(const TStatusStrip&) = delete;
  TStatusStrip& operator=(const TStatusStrip&) = delete;

  void Draw(const TOverlay& overlay, int width, int height, const TStripState& state, const sync::TSyncDemo& model);
  void DrawHelp(const TOverlay& overlay, int width, int height, const std::vector<TKeyHelp>& keys) const;
  // The time under (x, y) when it lies on the timeline as last drawn.
  std::optional<double> TimelineSeconds(int x, int y) const;
  // The time at x across the timeline as last drawn, clamped to its ends.
  double SecondsAtX(int x) const;
  // The two text lines of the last Draw, unwrapped, and where it put everything.
  const std::string& LastStatus() const { return lastStatus_; }
  const std::string& LastParts() const { return lastParts_; }
  const TStripLayout& LastLayout() const { return layout_; }
  const TTimeRange& LastRange() const { return range_; }
  int CellWidth() const { return text_.CellWidth(); }
  int LineHeight() const { return text_.CellHeight() + 1; }

 private:
  TTextPainter text_;
  TTimelineCache cache_;
  TStripLayout layout_;
  TTimeRange range_;
  std::string lastStatus_, lastParts_;
};

}  // namespace moxa::app
