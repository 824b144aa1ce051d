#pragma once
// Dev mode's status strip, drawn over the bottom of the show inside an overlay
// scope (so the show's own state is untouched) and never in a capture:
//   the time shown in seconds with hundredths, frames per second, the loop
//   range and whether it loops, PAUSED while paused;
//   the names of the script parts live at the time shown;
//   the first file error of live reload, in red, when there is one;
//   the timeline: one thin bar per script part on a row of its own (start to
//   stop over the show's length), the loop range shaded, the time shown as a
//   white line.
// Text is drawn from a glyph atlas of DejaVu Sans Mono made once (SDL2_ttf),
// so a frame costs a few hundred textured quads and no font work.
// TimelineSeconds maps a click in window pixels to a time on the timeline.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gr/opengl.h"

namespace moxa::platform {
class MonoFont;
}
namespace moxa::sync {
struct TSyncDemo;
}

namespace moxa::app {

class TOverlay;

struct TStripState {
  double Seconds = 0.0;  // the time shown
  double ShowEnd = 0.0;  // seconds
  double Fps = 0.0;
  bool Paused = false;
  std::optional<double> LoopStart, LoopEnd;
  bool Looping = false;
  std::string Error;  // empty: none
};

// The strip's two text lines for a state and the parts live at its time.
std::string StatusLine(const TStripState& state);
// "loop 10.00 to 12.50 on", "loop - to - off", ...
std::string LoopText(const TStripState& state);
std::string LivePartsLine(const sync::TSyncDemo& model, double seconds);

class TStatusStrip {
 public:
  static constexpr int kFontSize = 12;
  static constexpr int kRowHeight = 3;
  static constexpr int kMargin = 4;

  // With a context current; throws platform::Error without the font.
  TStatusStrip();
  ~TStatusStrip();
  TStatusStrip(const TStatusStrip&) = delete;
  TStatusStrip& operator=(const TStatusStrip&) = delete;

  void Draw(const TOverlay& overlay, int width, int height, const TStripState& state, const sync::TSyncDemo& model);
  // The time under (x, y) when it lies on the timeline as last drawn.
  std::optional<double> TimelineSeconds(int x, int y) const;
  // The two text lines of the last Draw.
  const std::string& LastStatus() const { return lastStatus_; }
  const std::string& LastParts() const { return lastParts_; }

 private:
  void Text(float x, float y, const std::string& text, float r, float g, float b) const;
  void Timeline(const TOverlay& overlay, const TStripState& state, const sync::TSyncDemo& model) const;

  std::unique_ptr<platform::MonoFont> font_;
  GLuint atlas_ = 0;
  int atlasWidth_ = 0;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  // The timeline's rectangle, window pixels.
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  double showEnd_ = 0.0;
  std::string lastStatus_, lastParts_;
};

}  // namespace moxa::app
