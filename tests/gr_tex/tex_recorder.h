#pragma once
// A recording stand-in for the OpenGL binding, for the texture and mesh tests:
// the fixture saves the binding's tables, installs fakes that append one line
// per call to Calls(), records the captions of CheckGLError's messages, and
// puts everything back afterwards. Pointers into the mesh under test are
// written as "+N" (floats from Fake().vertexBase, or entries from
// Fake().indexBase).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/opengl.h"
#include "platform/message_box.h"

namespace moxa::gr::testing {

struct FakeTexGL {
  bool alwaysError = false;  // glGetError answers GL_INVALID_OPERATION every time
  std::string glExtensions;
  const float* vertexBase = nullptr;
  const int32_t* indexBase = nullptr;
  GLuint nextTextureName = 7;
  GLint packAlignment = 4;
  GLint unpackAlignment = 4;
};
FakeTexGL& Fake();
std::vector<std::string>& Calls();
// The calls whose line starts with `prefix`.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

class RecordingTexTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Offers the extension names (as the context's extension string would).
  void OfferExtensions(const std::string& names);
  // Captions of the messages shown since SetUp, in order.
  const std::vector<std::string>& Captions() const { return captions_; }
  void ClearRecords();

 private:
  TGLTable savedGL_;
  TGLWindowSystem savedWindowSystem_;
  platform::MessageSink savedSink_;
  std::vector<std::string> captions_;
};

}  // namespace moxa::gr::testing
