// The status strip drawn by Mesa: every glyph row reaches the window, and the
// strip keeps to the bottom quarter whatever the script holds.
#include "app/status_strip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/overlay.h"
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
  EXPECT_EQ(layout.Rows * layout.RowHeight, layout.TimelineHeight);
  EXPECT_GT(layout.Rows, 0);
  // Its topmost row holds the first part's bar, drawn at the timeline's left.
  const size_t first = (static_cast<size_t>(layout.TimelineTop) * kWidth + static_cast<size_t>(layout.TimelineLeft + 1)) * 4;
  EXPECT_NE(pixels[first], pixels[0]) << "the first part's bar";
}

}  // namespace
}  // namespace moxa::app
