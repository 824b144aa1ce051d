#pragma once
// Dev mode's status strip, drawn over the bottom of the show inside an overlay
// scope (so the show's own state is untouched) and never in a capture:
//   the time shown in seconds with hundredths, frames per second, the loop
//   range and whether it loops, PAUSED while paused;
//   the names of the script parts live at the time shown;
//   the messages: live reload's file errors in red, warnings in yellow, the
//   last refused key in light blue;
//   the timeline: one thin bar per script part (start to stop over the show's
//   length), the loop range shaded, the time shown as a white line.
// The strip never takes more than a quarter of the window's height
// (LayoutStrip): text is wrapped at the window's width, never cut; when the
// lines do not fit, the last one that fits says how many more there are; the
// timeline's rows get thinner down to one pixel, then several parts share a
// row. The status line comes first and is always drawn, even in a window too
// small for the rest.
// Text is drawn from a glyph atlas of DejaVu Sans Mono made once (SDL2_ttf),
// so a frame costs a few hundred textured quads and no font work.
// TimelineSeconds maps a click in window pixels to a time on the timeline.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/overlay.h"
#include "gr/opengl.h"

namespace moxa::platform {
class MonoFont;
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
};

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
enum class TLineKind { Status, Parts, Error, Warning, Notice, More };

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
  // The timeline's rectangle and rows; part i of n lies on row i * Rows / n.
  int TimelineLeft = 0, TimelineTop = 0, TimelineWidth = 0, TimelineHeight = 0;
  int Rows = 0, RowHeight = 0;
};

struct TStripText {
  std::string Status;
  std::string Parts;
  std::vector<TStripMessage> Messages;
};

// Lays the strip out for a width x height window, text cells of cellWidth x
// lineHeight and `partCount` script parts (see the top of this file).
TStripLayout LayoutStrip(int width, int height, int cellWidth, int lineHeight, const TStripText& text,
                         int partCount);

class TStatusStrip {
 public:
  static constexpr int kFontSize = 12;
  static constexpr int kRowHeight = 3;
  static constexpr int kMargin = 4;
  // Below this the timeline gives no more room to text (unless it needs less).
  static constexpr int kMinTimelineHeight = 12;

  // With a context current; throws platform::Error without the font.
  TStatusStrip();
  ~TStatusStrip();
  TStatusStrip(const TStatusStrip&) = delete;
  TStatusStrip& operator=(const TStatusStrip&) = delete;

  void Draw(const TOverlay& overlay, int width, int height, const TStripState& state, const sync::TSyncDemo& model);
  // The time under (x, y) when it lies on the timeline as last drawn.
  std::optional<double> TimelineSeconds(int x, int y) const;
  // The two text lines of the last Draw, unwrapped, and where it put everything.
  const std::string& LastStatus() const { return lastStatus_; }
  const std::string& LastParts() const { return lastParts_; }
  const TStripLayout& LastLayout() const { return layout_; }
  int CellWidth() const { return cellWidth_; }
  int LineHeight() const { return cellHeight_ + 1; }

 private:
  void Text(float x, float y, const std::string& text, TColor color) const;
  void Timeline(const TOverlay& overlay, const TStripState& state, const sync::TSyncDemo& model) const;

  std::unique_ptr<platform::MonoFont> font_;
  GLuint atlas_ = 0;
  int atlasWidth_ = 0;
  int cellWidth_ = 0;   // the advance
  int imageWidth_ = 0;  // a glyph's cell in the atlas
  int cellHeight_ = 0;
  TStripLayout layout_;
  double showEnd_ = 0.0;
  std::string lastStatus_, lastParts_;
};

}  // namespace moxa::app
