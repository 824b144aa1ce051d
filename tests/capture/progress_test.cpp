// The progress display: a bar redrawn in place on a terminal, one line per
// second of show time otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "capture/capture_progress.h"

namespace moxa::capture {
namespace {

// 3 s of show at 60 fps, captured at 120 frames per second of wall time.
std::string ThreeSeconds(bool terminal) {
  std::ostringstream out;
  TCaptureProgress progress(out, terminal, 180);
  for (int frame = 0; frame < 180; ++frame)
    progress.Update(frame + 1, 10.0 + frame / 60.0, (frame + 1) / 120.0);
  progress.Finish(180, 1.5);
  return out.str();
}

TEST(CaptureProgressTest, LogGetsOneLinePerSecondOfShow) {
  const std::string text = ThreeSeconds(false);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);  // seconds 10, 11, 12 and the summary
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("capture: 10.00 s of show, 1/180 frames"), std::string::npos) << text;
  EXPECT_NE(text.find("capture: 11.00 s of show, 61/180 frames, 120.0 fps"), std::string::npos) << text;
  EXPECT_NE(text.find("capture: 180 of 180 frames in 1.5 s (120.0 frames per second)"), std::string::npos);
}

TEST(CaptureProgressTest, TerminalGetsABarRedrawnInPlace) {
  const std::string text = ThreeSeconds(true);
  // 1.5 s of wall time, a redraw at most every 0.1 s, plus the final state.
  const auto redraws = std::count(text.begin(), text.end(), '\r');
  EXPECT_GE(redraws, 14);
  EXPECT_LE(redraws, 17);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);  // ends the bar, then the summary
  const std::string last = text.substr(text.rfind('\r'));
  EXPECT_EQ(last.substr(0, last.find('\n')),
            "\rcapture [##############################] 180/180 frames  120.0 fps ");
  EXPECT_NE(text.find("] 1/180 frames"), std::string::npos);
}

// An error ends the capture without Finish; its message must not be glued to the bar.
TEST(CaptureProgressTest, CutShortBarEndsItsLine) {
  for (bool terminal : {true, false}) {
    std::ostringstream out;
    {
      TCaptureProgress progress(out, terminal, 180);
      progress.Update(1, 0.0, 0.01);
    }
    const std::string text = out.str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << terminal;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << terminal;
  }
}

TEST(CaptureProgressTest, NoTimeNoRate) {
  EXPECT_EQ(FramesPerSecond(10, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(FramesPerSecond(90, 1.5), 60.0);
}

}  // namespace
}  // namespace moxa::capture
