#pragma once
// A recording stand-in for the OpenGL binding: the fixture saves the binding's
// three tables, installs fakes that append one line per call to Calls(), and
// puts the real tables back afterwards. The fake libraries hand the same fakes
// to LoadGLLibraries. No GPU or display is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/opengl.h"

namespace moxa::gr::testing {

std::vector<std::string>& Calls();
void Record(std::string call);

// glGetError's queue of codes to return (then 0), glGetString's and
// gluGetString's extension strings, the GLX extension string, the pixel
// format the fake window system reports and the context it creates, its
// answer to a swap interval, and what it and the context report of the
// framebuffer they gave.
struct FakeGLState {
  std::vector<GLenum> errors;
  std::string glExtensions;
  std::string gluExtensions;
  std::string windowSystemExtensions;
  int pixelFormat = 0;
  platform::GLContext contextToCreate = nullptr;
  bool swapIntervalAccepted = true;          // SetSwapInterval's answer
  GLint doubleBuffer = 0;                    // glGetIntegerv(GL_DOUBLEBUFFER)
  platform::GLAttributes actualAttributes;   // the window system's read-back
};
FakeGLState& Fake();

class RecordingGLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  TGLTable savedGL_;
  TGLWindowSystem savedWindowSystem_;
  TGLLibraries savedLibraries_;
};

}  // namespace moxa::gr::testing
