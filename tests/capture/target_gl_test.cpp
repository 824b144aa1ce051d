// The offscreen framebuffer capture renders into, against real Mesa under Xvfb
// (each test process on an X server of its own, see gl_fixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_target.h"
#include "gr/opengl.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "tests/support/gl_fixture.h"

namespace moxa::capture {
namespace {

using gr::GL;

class CaptureTargetTest : public testing::GLTest {
 protected:
  static std::array<int, 3> RgbAt(const std::vector<uint8_t>& rgb, int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * kCaptureWidth + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // Blue, with the top 100 rows red (OpenGL's y runs upwards).
  static void DrawTopRed() {
    GL.glViewport(0, 0, kCaptureWidth, kCaptureHeight);
    GL.glClearColor(0, 0, 1, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    GL.glEnable(GL_SCISSOR_TEST);
    GL.glScissor(0, kCaptureHeight - 100, kCaptureWidth, 100);
    GL.glClearColor(1, 0, 0, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    GL.glDisable(GL_SCISSOR_TEST);
  }

  static void Quad(float z, float r, float g, float b) {
    GL.glColor3f(r, g, b);
    GL.glBegin(GL_QUADS);
    GL.glVertex3f(-1, -1, z);
    GL.glVertex3f(1, -1, z);
    GL.glVertex3f(1, 1, z);
    GL.glVertex3f(-1, 1, z);
    GL.glEnd();
  }

  std::vector<uint8_t> frame_ = std::vector<uint8_t>(static_cast<size_t>(kCaptureWidth) * kCaptureHeight * 3);
};

TEST_F(CaptureTargetTest, ReadBackGivesTheTopRowFirst) {
  TCaptureTarget target(kCaptureWidth, kCaptureHeight);
  target.Bind();
  DrawTopRed();
  target.ReadBack(frame_);
  EXPECT_EQ(RgbAt(frame_, 0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(RgbAt(frame_, 639, 99), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(RgbAt(frame_, 639, 100), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(RgbAt(frame_, 0, 479), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// The wipes blend with destination alpha and the parts rely on the depth test.
TEST_F(CaptureTargetTest, HasDestinationAlphaAndDepth) {
  TCaptureTarget target(kCaptureWidth, kCaptureHeight);
  target.Bind();
  GL.glViewport(0, 0, kCaptureWidth, kCaptureHeight);
  GL.glMatrixMode(GL_PROJECTION);
  GL.glLoadIdentity();
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glLoadIdentity();
  GL.glClearColor(0, 0, 0, 0.5f);
  GL.glClearDepth(1.0);
  GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GL.glEnable(GL_BLEND);
  GL.glBlendFunc(GL_DST_ALPHA, GL_ZERO);
  Quad(0.0f, 1, 1, 1);
  GL.glDisable(GL_BLEND);
  target.ReadBack(frame_);
  const std::array<int, 3> blended = RgbAt(frame_, 320, 240);
  for (int channel : blended) EXPECT_NEAR(channel, 128, 1);

  GL.glEnable(GL_DEPTH_TEST);
  GL.glDepthFunc(GL_LESS);
  GL.glClear(GL_DEPTH_BUFFER_BIT);
  Quad(-0.5f, 0, 1, 0);
  Quad(0.5f, 1, 0, 0);  // farther: hidden by the green quad
  GL.glDisable(GL_DEPTH_TEST);
  target.ReadBack(frame_);
  EXPECT_EQ(RgbAt(frame_, 320, 240), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(CaptureTargetTest, SameFrameWhetherTheWindowIsShownOrNot) {
  TCaptureTarget target(kCaptureWidth, kCaptureHeight);
  target.Bind();
  DrawTopRed();
  target.ReadBack(frame_);
  const std::vector<uint8_t> shown = frame_;
  Window()->Hide();
  DrawTopRed();
  target.ReadBack(frame_);
  Window()->Show();
  EXPECT_EQ(frame_, shown);
}

TEST_F(CaptureTargetTest, ShowInWindowCopiesTheFrameAndKeepsTheTargetBound) {
  TCaptureTarget target(kCaptureWidth, kCaptureHeight);
  target.Bind();
  DrawTopRed();
  target.ShowInWindow(kCaptureWidth, kCaptureHeight);
  GLint bound = -1;
  GL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_NE(bound, 0);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GL.glReadBuffer(GL_BACK);
  EXPECT_EQ(PixelAt(10, kCaptureHeight - 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(10, 10)[2], 255);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// A framebuffer that cannot be completed (no pixels) is an error that leaves
// drawing on the window, not on a half-made target.
TEST_F(CaptureTargetTest, IncompleteTargetIsAnErrorAndLetsGo) {
  EXPECT_THROW(TCaptureTarget(0, 0), platform::Error);
  GLint bound = -1;
  GL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  DrainGLErrors();
}

// N samples per pixel: multisampling when the driver offers N, else a 2 x 2
// supersampling grid (with the rest as multisamples when it offers them).
TEST(AntialiasPlanTest, MultisamplesWhenOfferedElseSupersamples) {
  struct Case {
    int Samples, MaxSamples, Multisamples, Supersample;
  };
  for (const Case& c : {Case{1, 8, 1, 1}, Case{2, 4, 2, 1}, Case{4, 4, 4, 1}, Case{8, 8, 8, 1},
                        Case{8, 4, 2, 2}, Case{4, 0, 1, 2}, Case{2, 1, 1, 2}, Case{8, 1, 1, 2}}) {
    const TAntialiasPlan plan = PlanAntialias(c.Samples, c.MaxSamples);
    EXPECT_EQ(plan.Multisamples, c.Multisamples) << c.Samples << " of " << c.MaxSamples;
    EXPECT_EQ(plan.Supersample, c.Supersample) << c.Samples << " of " << c.MaxSamples;
  }
}

// The plans follow the counts the driver really makes: llvmpipe makes only
// 4, so 2 asked is 4 made, and 8 is 4 at 2 x 2 supersampling; when that is
// too large the next are 4 per pixel, then 1.
TEST(AntialiasPlanTest, PlansFollowTheCountsTheDriverMakesBestFirst) {
  using P = TAntialiasPlan;
  struct Case {
    int Samples;
    std::vector<int> Offered;
    std::vector<TAntialiasPlan> Plans;
  };
  const std::vector<Case> cases = {
      {1, {4}, {P{1, 1}}},
      {2, {4}, {P{4, 1}, P{1, 2}, P{4, 2}, P{1, 1}}},
      {2, {2, 4, 8}, {P{2, 1}, P{4, 1}, P{1, 2}, P{8, 1}, P{2, 2}, P{4, 2}, P{8, 2}, P{1, 1}}},
      {4, {2, 8}, {P{1, 2}, P{8, 1}, P{2, 2}, P{8, 2}, P{2, 1}, P{1, 1}}},
      {8, {4}, {P{4, 2}, P{4, 1}, P{1, 2}, P{1, 1}}},
      {8, {}, {P{1, 2}, P{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Samples) + " samples, " + std::to_string(c.Offered.size()) + " counts offered");
    EXPECT_EQ(AntialiasPlans(c.Samples, c.Offered), c.Plans);
  }
  EXPECT_EQ(FramebufferBytes(P{1, 1}, 640, 480), 640u * 480 * 8);
  EXPECT_EQ(FramebufferBytes(P{4, 2}, 640, 480), 1280u * 960 * (4 * 8 + 4) + 640u * 480 * 4);
}

TEST(FramebufferSizeTest, BeyondTheDriversLimitIsOneLineNamingBoth) {
  EXPECT_EQ(CheckFramebufferSize(8192, 8192, 1, 8192), "");
  EXPECT_EQ(CheckFramebufferSize(4096, 64, 2, 8192), "");
  EXPECT_EQ(CheckFramebufferSize(8192, 64, 1, 4096),
            "Cannot capture at 8192x64: this OpenGL driver makes framebuffers of at most 4096 pixels a side");
  EXPECT_EQ(CheckFramebufferSize(3000, 4000, 2, 4096),
            "Cannot capture at 3000x4000 with this antialiasing (drawn at 6000x8000): this OpenGL driver makes "
            "framebuffers of at most 4096 pixels a side");
}

// A target of a size beyond what the driver makes is refused before anything
// is made, with the size and the limit in the message.
TEST_F(CaptureTargetTest, ASizeBeyondTheDriverIsRefused) {
  GLint limit = 0;
  GL.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
  ASSERT_GT(limit, 0);
  try {
    TCaptureTarget target(limit + 1, 64);
    ADD_FAILURE() << "no error";
  } catch (const platform::Error& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find(std::to_string(limit + 1) + "x64"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(limit)), std::string::npos) << text;
  }
  GLint bound = -1;
  GL.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// Whether the driver makes a multisampled framebuffer of exactly `samples`.
bool DriverMakesExactly(int samples) {
  GLuint colour = 0, framebuffer = 0;
  GL.glGenRenderbuffers(1, &colour);
  GL.glBindRenderbuffer(GL_RENDERBUFFER, colour);
  GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, 16, 16);
  GL.glGenFramebuffers(1, &framebuffer);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  GLint made = 0;
  if (GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) GL.glGetIntegerv(GL_SAMPLES, &made);
  GL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GL.glDeleteFramebuffers(1, &framebuffer);
  GL.glDeleteRenderbuffers(1, &colour);
  return made == samples;
}

// A slanted edge, red over blue. With R samples per pixel a pixel's red is a
// multiple of 255 / R, and along a long edge every such shade occurs; so the
// shades show how many samples were really made, and the target must say
// that many (at least the asked, and exactly 2 for 2 where the driver makes
// 2). The same target drawn twice gives the same bytes.
TEST_F(CaptureTargetTest, EachSampleCountGivesTheShadesOfTheSamplesItReports) {
  constexpr int kWidth = 96, kHeight = 64;
  for (int samples : {1, 2, 4, 8}) {
    SCOPED_TRACE(std::to_string(samples) + " samples");
    std::vector<std::vector<uint8_t>> frames;
    int reported = 0;
    for (int run = 0; run < 2; ++run) {
      TCaptureTarget target(kWidth, kHeight, samples);
      reported = target.SamplesPerPixel();
      target.Bind();
      GL.glViewport(0, 0, target.DrawWidth(), target.DrawHeight());
      GL.glMatrixMode(GL_PROJECTION);
      GL.glLoadIdentity();
      GL.glMatrixMode(GL_MODELVIEW);
      GL.glLoadIdentity();
      GL.glClearColor(0, 0, 1, 1);
      GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      GL.glColor3f(1, 0, 0);
      GL.glBegin(GL_TRIANGLES);
      GL.glVertex2f(-1.0f, -1.0f);
      GL.glVertex2f(1.0f, -0.3f);
      GL.glVertex2f(-1.0f, 1.0f);
      GL.glEnd();
      frames.emplace_back(static_cast<size_t>(kWidth) * kHeight * 3);
      target.ReadBack(frames.back());
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_GE(reported, samples);
    if (samples == 2 && DriverMakesExactly(2)) {
      EXPECT_EQ(reported, 2);
    }
    // Each shade between red and blue, as the step of R it is nearest.
    std::vector<bool> seen(static_cast<size_t>(reported) + 1, false);
    int offStep = 0;
    for (size_t i = 0; i < frames[0].size(); i += 3) {
      const double step = frames[0][i] * reported / 255.0;
      const long nearest = std::lround(step);
      if (std::abs(step - nearest) * 255.0 / reported > 1.5) ++offStep;
      seen[static_cast<size_t>(nearest)] = true;
    }
    EXPECT_EQ(offStep, 0) << "shades that are no multiple of 255 / " << reported;
    int between = 0;
    for (int step = 1; step < reported; ++step) between += seen[static_cast<size_t>(step)] ? 1 : 0;
    EXPECT_GE(between, std::min(reported - 1, 7)) << "shades of the " << reported << " samples reported";
  }
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// A frame whose best plan is larger than the driver makes (llvmpipe refuses a
// buffer over 1 GiB: 8 samples at this size would be 4 multisamples at
// 9216 x 9216, 1.4 GB of colour) is made with the best plan it can make, says
// which on the debug channel, leaves no error for the show to report, and
// takes frames.
TEST_F(CaptureTargetTest, TooLargeForTheDriverFallsBackToWhatItCanMake) {
  constexpr int kSide = 6144;
  std::vector<std::string> lines;
  const platform::DebugSink previous =
      platform::SetDebugSink([&lines](std::string_view line) { lines.emplace_back(line); });
  std::vector<uint8_t> frame(static_cast<size_t>(kSide) * kSide * 3);
  try {
    TCaptureTarget target(kSide, kSide, 8);
    EXPECT_EQ(DrainGLErrors(), 0u);
    EXPECT_GE(target.SamplesPerPixel(), 4);
    target.Bind();
    GL.glViewport(0, 0, target.DrawWidth(), target.DrawHeight());
    GL.glClearColor(0, 1, 0, 1);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    target.ReadBack(frame);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 255);
    EXPECT_EQ(frame[frame.size() - 2], 255);
  } catch (const platform::Error& error) {
    ADD_FAILURE() << error.what();
  }
  platform::SetDebugSink(previous);
  std::string said;
  for (const std::string& line : lines)
    if (line.rfind("Capture framebuffer", 0) == 0) said = line;
  EXPECT_NE(said.find("passed over 16 samples per pixel"), std::string::npos) << said;
  EXPECT_NE(said.find(": 4 samples per pixel"), std::string::npos) << said;
  EXPECT_EQ(DrainGLErrors(), 0u);
}

}  // namespace
}  // namespace moxa::capture
