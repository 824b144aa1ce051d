#pragma once
// The shared fixture of every test that needs real OpenGL (Mesa llvmpipe under
// Xvfb: ctest runs the test program through build/moxa_with_xserver, which
// gives each test process an X server of its own; by hand:
// `build/moxa_with_xserver env SDL_AUDIODRIVER=dummy build/moxa_gl_tex_tests`).
//
// One 640 x 480 window per test process, made on first use with the pixel
// format that the device ranks first (criteria 5, 2, 6, 0, 3, 7), and the
// binding loaded. Each test gets a fresh compatibility context on that window
// (so every test starts from OpenGL's default state) made current through the
// binding's MakeCurrent; TearDown deletes it. Messages of CheckGLError are
// recorded in Messages() instead of being shown.
//
//   class MyGLTest : public moxa::testing::GLTest {};
//   TEST_F(MyGLTest, Draws) { moxa::gr::GL.glClear(GL_COLOR_BUFFER_BIT); ... }
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "platform/window.h"

namespace moxa::testing {

constexpr int kGLWindowWidth = 640;
constexpr int kGLWindowHeight = 480;

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The process's window (never null inside a test) and this test's context.
  static platform::Window* Window();
  platform::GLContext Context() const { return context_; }

  // (caption, text) of every ShowMessage during the test.
  const std::vector<std::pair<std::string, std::string>>& Messages() const { return messages_; }

  // Drains every pending OpenGL error; returns the first one (0 for none).
  static uint32_t DrainGLErrors();
  // RGBA bytes of a rectangle of the buffer being drawn to, rows bottom-up.
  static std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);
  static std::array<uint8_t, 4> PixelAt(int x, int y);
  // glGetFloatv of a 16-float matrix (GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, ...).
  static std::array<float, 16> GetMatrix(uint32_t which);
  // State read-backs the effects' "state left behind" checks share.
  static int Integer(uint32_t name);
  static bool DepthWrites();
  static std::array<float, 4> CurrentColour();

 private:
  platform::GLContext context_ = nullptr;
  std::vector<std::pair<std::string, std::string>> messages_;
  platform::MessageSink previousSink_;
};

}  // namespace moxa::testing
