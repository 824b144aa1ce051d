// The offscreen framebuffer capture renders into, against real Mesa under Xvfb
// (each test process on an X server of its own, see gl_fixture.h).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_target.h"
#include "gr/opengl.h"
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

// A slanted edge, red over blue: with one sample every pixel is one or the
// other; with more, pixels along the edge take shades between; the same
// target drawn twice gives the same bytes.
TEST_F(CaptureTargetTest, EverySampleCountSmoothsEdgesTheSameWayEveryTime) {
  constexpr int kWidth = 96, kHeight = 64;
  for (int samples : {1, 2, 4, 8}) {
    SCOPED_TRACE(std::to_string(samples) + " samples");
    std::vector<std::vector<uint8_t>> frames;
    for (int run = 0; run < 2; ++run) {
      TCaptureTarget target(kWidth, kHeight, samples);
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
    int between = 0;
    for (size_t i = 0; i < frames[0].size(); i += 3)
      if (frames[0][i] > 10 && frames[0][i] < 245) ++between;
    if (samples == 1)
      EXPECT_EQ(between, 0);
    else
      EXPECT_GT(between, kWidth / 2);
  }
  EXPECT_EQ(DrainGLErrors(), 0u);
}

}  // namespace
}  // namespace moxa::capture
