// The status strip drawn by Mesa: every glyph row reaches the window, and the
// strip keeps to the bottom quarter whatever the script holds.
#include "app/status_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "app/overlay.h"
#include "app/timeline_view.h"
#include "gr/opengl.h"
#include "sync/demo_sync.h"
#include "tests/support/gl_fixture.h"

namespace moxa::app {
namespace {

using gr::GL;
constexpr int kWidth = testing::kGLWindowWidth;
constexpr int kHeight = testing::kGLWindowHeight;

class StatusStripGLTest : public testing::GLTest {
 protected:
  // The strip's atlas lives in this test's context.
  void SetUp() override {
    GLTest::SetUp();
    strip_ = std::make_unique<TStatusStrip>();
  }
  void TearDown() override {
    strip_.reset();
    GLTest::TearDown();
  }

  // The window cleared to `grey`, the strip drawn over it; RGBA rows top first.
  std::vector<uint8_t> Draw(const std::string& script, const TStripState& state, float grey = 0.0f) {
    std::istringstream stream(script);
    const sync::TMp3SyncTokenizer reader(stream);
    GL.glClearColor(grey, grey, grey, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    {
      const TOverlay overlay(kWidth, kHeight);
      strip_->Draw(overlay, kWidth, kHeight, state, reader.SyncModel);
    }
    GL.glFinish();
    const std::vector<uint8_t> bottomUp = ReadPixels(0, 0, kWidth, kHeight);
    std::vector<uint8_t> rows;
    for (int y = kHeight - 1; y >= 0; --y)
      rows.insert(rows.end(), bottomUp.begin() + y * kWidth * 4, bottomUp.begin() + (y + 1) * kWidth * 4);
    return rows;
  }
  const TStatusStrip& Strip() const { return *strip_; }

 private:
  std::unique_ptr<TStatusStrip> strip_;
};

TEST_F(StatusStripGLTest, AnUnderscoreBelowTheBaselineIsDrawn) {
  TStripState state;
  state.Seconds = 1.0;
  state.ShowEnd = 5.0;
  const std::vector<uint8_t> pixels = Draw("*PARTS { *PART { *NAME BLOM_FG *START -1 *STOP 500 } }", state);
  const TStripLayout& layout = Strip().LastLayout();
  const TStripLine* parts = nullptr;
  for (const TStripLine& line : layout.Lines)
    if (line.Kind == TLineKind::Parts) parts = &line;
  ASSERT_NE(parts, nullptr);
  ASSERT_EQ(parts->Text, "BLOM_FG");
  // The underscore's cell, without the columns a neighbour may overhang into;
  // its ink lies wholly below the baseline.
  const int left = layout.TextLeft + 4 * Strip().CellWidth();
  int lit = 0;
  for (int y = parts->Y; y < parts->Y + Strip().LineHeight(); ++y)
    for (int x = left + 1; x < left + Strip().CellWidth() - 1; ++x)
      if (pixels[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + 1] > 100) ++lit;
  EXPECT_GE(lit, Strip().CellWidth() - 2) << "a whole row of the underscore";
}

TEST_F(StatusStripGLTest, WithAHundredAndFiftyPartsTheStripKeepsToTheBottomQuarter) {
  std::string script = "*PARTS {";
  for (int part = 0; part < 150; ++part)
    script += " *PART { *NAME PART_" + std::to_string(part) + " *START " + std::to_string(part * 10) + " *STOP " +
              std::to_string(part * 10 + 500) + " }";
  script += " }";
  TStripState state;
  state.Seconds = 20.0;
  state.ShowEnd = 20.0;
  state.Messages.push_back({TMessageKind::Error, std::string(300, 'e')});
  const std::vector<uint8_t> pixels = Draw(script, state, 0.5f);
  const int top = kHeight - kHeight / 4;
  int changed = 0;
  for (size_t i = 0; i < static_cast<size_t>(top) * kWidth * 4; i += 4)
    if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[0] || pixels[i + 2] != pixels[0]) ++changed;
  EXPECT_EQ(changed, 0) << "pixels changed above the bottom quarter";
  const TStripLayout& layout = Strip().LastLayout();
  ASSERT_FALSE(layout.Lines.empty());
  EXPECT_GE(layout.Lines.front().Y, top) << "the time line stays in the window";
  const TTimelineLayout& timeline = layout.Timeline;
  EXPECT_EQ(timeline.Top + timeline.Height + TStatusStrip::kMargin, kHeight);
  EXPECT_GT(timeline.PartRows, 0);
  // Its topmost part row holds the first part's bar, drawn at the timeline's left.
  const size_t first = (static_cast<size_t>(timeline.PartTop) * kWidth + static_cast<size_t>(timeline.Left + 1)) * 4;
  EXPECT_NE(pixels[first], pixels[0]) << "the first part's bar";
}

size_t At(int x, int y) { return (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4; }

int Brightness(const std::vector<uint8_t>& pixels, int x, int y) {
  const size_t at = At(x, y);
  return pixels[at] + pixels[at + 1] + pixels[at + 2];
}

// Two parts and a channel over a five-second show, and a soundtrack loud only
// from 2 to 3 s, with a beat every half second and onsets on three of them.
const char* const kSmallShow =
    "*CHANNELS { *CHANNEL { *DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 } *DOT { *FRAME 400 *QUANTITY 1 *VALUE 1 1 } } }"
    "*PARTS { *PART { *NAME FIRSTPART *START 0 *STOP 250 } *PART { *NAME SECOND *START 250 *STOP 500 } }";

analysis::TAnalysis LoudFromTwoToThree() {
  analysis::TAnalysis analysis;
  analysis.envelope.assign(500, 0.0f);
  std::fill(analysis.envelope.begin() + 200, analysis.envelope.begin() + 300, 1.0f);
  analysis.onsets = {2.0, 2.5, 3.0};
  analysis.grid_found = true;
  return analysis;
}

// The waveform's middle row is lit exactly where the envelope is loud, at the
// timeline's scale, whole show or zoomed; the ruler's ticks and the beat lines
// lie on their times.
TEST_F(StatusStripGLTest, TheWaveformRulerAndGridLieOnTheirTimesAtEveryZoom) {
  const analysis::TAnalysis analysis = LoudFromTwoToThree();
  struct Case {
    const char* name;
    TTimeRange view;
    std::vector<double> loud, quiet;  // seconds
  };
  const std::vector<Case> cases = {
      {"the whole show", {}, {2.1, 2.4, 2.9}, {0.7, 1.9, 3.1, 4.3}},
      {"zoomed on 1.5 to 3.5 s", {1.5, 3.5}, {2.05, 2.4, 2.95}, {1.6, 1.95, 3.05, 3.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStripState state;
    state.Seconds = 1.75;
    state.ShowEnd = 5.0;
    state.View = c.view;
    state.Analysis = &analysis;
    const std::vector<uint8_t> pixels = Draw(kSmallShow, state);
    const TTimelineLayout& t = Strip().LastLayout().Timeline;
    const TTimeRange range = Strip().LastRange();
    ASSERT_GT(t.WaveHeight, 4);
    const int middle = t.WaveTop + t.WaveHeight / 2;
    const auto x = [&](double seconds) { return static_cast<int>(XAtTime(range, t.Left, t.Width, seconds)); };
    for (const double seconds : c.loud) EXPECT_GT(Brightness(pixels, x(seconds), middle), 150) << seconds;
    for (const double seconds : c.quiet) EXPECT_LT(Brightness(pixels, x(seconds), middle), 150) << seconds;
    // The ruler's bottom row: a tick on every label step, nothing half-way between two.
    const double step = RulerStep(range, t.Width, Strip().CellWidth() * 8.0);
    const int rulerBottom = t.RulerTop + t.RulerHeight - 1;
    for (double at = std::ceil(range.Start / step) * step; at <= range.End - step; at += step) {
      EXPECT_GT(Brightness(pixels, x(at), rulerBottom), 300) << "a tick at " << at;
      EXPECT_LT(Brightness(pixels, x(at + step / 2) + 1, rulerBottom - t.RulerHeight / 2), 100) << at + step / 2;
    }
    // A beat line crosses the channel row at 1.5 s, none at 1.6 s.
    if (c.view.Start <= 1.5) {
      const int row = t.ChannelTop;
      EXPECT_GT(Brightness(pixels, x(1.5), row), Brightness(pixels, x(1.5) + 3, row) + 20) << "the beat at 1.5 s";
    }
  }
  // Without a beat found there is no grid line, and the waveform stays.
  analysis::TAnalysis beatless = analysis;
  beatless.grid_found = false;
  TStripState state;
  state.Seconds = 1.75;
  state.ShowEnd = 5.0;
  state.Analysis = &beatless;
  const std::vector<uint8_t> pixels = Draw(kSmallShow, state);
  const TTimelineLayout& t = Strip().LastLayout().Timeline;
  const auto x = [&](double seconds) { return static_cast<int>(XAtTime(Strip().LastRange(), t.Left, t.Width, seconds)); };
  EXPECT_EQ(Brightness(pixels, x(1.5), t.ChannelTop), Brightness(pixels, x(1.5) + 3, t.ChannelTop)) << "no beat line";
  EXPECT_GT(Brightness(pixels, x(2.4), t.WaveTop + t.WaveHeight / 2), 150) << "the waveform";
  EXPECT_NE(Strip().LastStatus().find("no beat found"), std::string::npos) << Strip().LastStatus();
}

// Without an analysis: no waveform and no grid, and a line says why.
TEST_F(StatusStripGLTest, WithoutAnAnalysisThereIsNoWaveformAndALineSaysSo) {
  TStripState state;
  state.Seconds = 1.0;
  state.ShowEnd = 5.0;
  const std::vector<uint8_t> pixels = Draw(kSmallShow, state);
  const TStripLayout& layout = Strip().LastLayout();
  ASSERT_FALSE(layout.Lines.empty());
  EXPECT_EQ(layout.Lines.back().Kind, TLineKind::Info);
  EXPECT_EQ(layout.Lines.back().Text, kNoAnalysisLine);
  const TTimelineLayout& t = layout.Timeline;
  int lit = 0;
  for (int y = t.WaveTop; y < t.WaveTop + t.WaveHeight; ++y)
    for (int x = t.Left + 2; x < t.Left + t.Width - 2; ++x)
      if (Brightness(pixels, x, y) > 150 && std::abs(x - static_cast<int>(XAtTime(Strip().LastRange(), t.Left, t.Width, 1.0))) > 1)
        ++lit;
  EXPECT_EQ(lit, 0) << "nothing but the time line in the waveform's row";
}

// The parts get labelled rows when they fit: the name's glyphs show in the
// bar, and the selected part says its start and stop; selected dots are wider.
TEST_F(StatusStripGLTest, PartRowsAreLabelledAndTheSelectionStandsOut) {
  const analysis::TAnalysis analysis = LoudFromTwoToThree();
  TStripState state;
  state.Seconds = 1.0;
  state.ShowEnd = 5.0;
  state.Analysis = &analysis;
  state.Selection.Part = 1;
  state.Selection.Dots = {{0, 1}};
  const std::vector<uint8_t> pixels = Draw(kSmallShow, state);
  const TTimelineLayout& t = Strip().LastLayout().Timeline;
  ASSERT_TRUE(t.PartRowEach);
  ASSERT_GE(t.PartRowHeight, Strip().LineHeight());
  const auto x = [&](double seconds) { return static_cast<int>(XAtTime(Strip().LastRange(), t.Left, t.Width, seconds)); };
  // Glyph ink in the first bar: dark label pixels among the bar's light ones.
  int ink = 0, bar = 0;
  for (int y = t.PartTop + 2; y < t.PartTop + t.PartRowHeight - 2; ++y)
    for (int column = x(0.0) + 2; column < x(0.0) + 2 + 9 * Strip().CellWidth(); ++column)
      (Brightness(pixels, column, y) < 150 ? ink : bar) += 1;
  EXPECT_GT(ink, 9 * 6) << "the label FIRSTPART";
  EXPECT_GT(bar, ink);
  // The selected part's outline: its top row is white across the bar.
  const int secondTop = t.PartTop + t.PartRowHeight;
  EXPECT_GT(Brightness(pixels, x(3.5), secondTop), 700);
  EXPECT_LT(Brightness(pixels, x(1.0) + 5, t.PartTop), 700) << "the first part is not outlined";
  // The selected dot at 4 s is three pixels wide, the other at 1 s one.
  const int dotRow = t.ChannelTop;
  EXPECT_GT(Brightness(pixels, x(4.0) + 1, dotRow), 300);
  EXPECT_LT(Brightness(pixels, x(1.0) + 2, dotRow), 300);
}

}  // namespace
}  // namespace moxa::app
