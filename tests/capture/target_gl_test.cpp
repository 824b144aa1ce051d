// The offscreen framebuffer capture renders into, against real Mesa under Xvfb
// (each test process on an X server of its own, see gl_fixture.h).
#include <gtest/gtest.h>

#include <array>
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

}  // namespace
}  // namespace moxa::capture
