// The drawless scope silences exactly the calls that make pixels: a frame run
// under it changes the same state as a real frame, and the table is whole
// again afterwards.
#include "gr/drawless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gr_device/gl_recorder.h"

namespace moxa::gr {
namespace {

using testing::Calls;
using testing::Record;

// The base SetUp runs first because it resets the whole GL table, and the overrides set before it
// would be lost. These fakes log bare names without arguments; glEnable isn't overridden, so its
// line keeps the base form with the capability in hex.
class DrawlessTest : public testing::RecordingGLTest {
 protected:
  void SetUp() override {
    RecordingGLTest::SetUp();
    GL.glBegin = [](GLenum) { Record("glBegin"); };
    GL.glEnd = [] { Record("glEnd"); };
    GL.glVertex3f = [](GLfloat, GLfloat, GLfloat) { Record("glVertex3f"); };
    GL.glClear = [](GLbitfield) { Record("glClear"); };
    GL.glDrawElements = [](GLenum, GLsizei, GLenum, const void*) { Record("glDrawElements"); };
    GL.glFinish = [] { Record("glFinish"); };
    GL.glColor4f = [](GLfloat, GLfloat, GLfloat, GLfloat) { Record("glColor4f"); };
    GL.glTexCoord2f = [](GLfloat, GLfloat) { Record("glTexCoord2f"); };
    GL.glBlendFunc = [](GLenum, GLenum) { Record("glBlendFunc"); };
    GL.glTranslatef = [](GLfloat, GLfloat, GLfloat) { Record("glTranslatef"); };
    // The base fake answers GL_DOUBLEBUFFER only, so this one gives 42 for whatever is asked, a
    // value Frame can't return unless the call got through.
    GL.glGetIntegerv = [](GLenum, GLint* value) {
      Record("glGetIntegerv");
      *value = 42;
    };
    GL.glRectf = nullptr;
    Calls().clear();
  }

  // What a part's Render does: state, a primitive with per-vertex attributes, a clear, arrays.
  static GLint Frame() {
    GL.glEnable(GL_BLEND);
    GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    GL.glTranslatef(1, 2, 3);
    GL.glBegin(GL_QUADS);
    GL.glColor4f(1, 0, 0, 1);
    GL.glTexCoord2f(0, 1);
    GL.glVertex3f(0, 0, 0);
    GL.glEnd();
    GL.glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    GL.glFinish();
    // Starts at 0 so that a silenced query would show up as 0 instead of 42.
    GLint value = 0;
    GL.glGetIntegerv(GL_MATRIX_MODE, &value);
    return value;
  }
};

TEST_F(DrawlessTest, DrawingCallsAreSilencedAndStateCallsStillReachTheDriver) {
  EXPECT_FALSE(DrawingSilenced());
  {
    // The inner block ends the scope before the second half of the test looks at the table again.
    TgrDrawlessScope drawless;
    EXPECT_TRUE(DrawingSilenced());
    EXPECT_EQ(GL.glRectf, nullptr) << "an entry the driver lacks stays null";
    EXPECT_EQ(Frame(), 42) << "state is still read from the driver";
    // Six of Frame's twelve calls remain. Colour and texture coordinate stay because they set
    // current state in GL even between glBegin and glEnd, while glVertex3f emits a vertex and is
    // dropped.
    const std::vector<std::string> state = {"glEnable(0xbe2)", "glBlendFunc", "glTranslatef", "glColor4f",
                                            "glTexCoord2f", "glGetIntegerv"};
    EXPECT_EQ(Calls(), state);
  }
  EXPECT_FALSE(DrawingSilenced());
  // Drops the six lines logged under the scope, so the next comparison sees the second frame
  // alone.
  Calls().clear();
  Frame();
  const std::vector<std::string> all = {"glEnable(0xbe2)", "glBlendFunc", "glClear", "glTranslatef",
                                        "glBegin", "glColor4f", "glTexCoord2f", "glVertex3f", "glEnd",
                                        "glDrawElements", "glFinish", "glGetIntegerv"};
  EXPECT_EQ(Calls(), all) << "the scope's end puts every entry back";
}

}  // namespace
}  // namespace moxa::gr
