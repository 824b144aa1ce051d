/*
 * Runs the device, canvas, viewport and light classes against a live OpenGL context and checks
 * them mostly by what the context reports back. The fixture supplies the window, a current context
 * and the helpers that read GL state. Because that state outlives each call, several tests first
 * set values that differ from the defaults, run Action, and then look for what changed and what
 * stayed. Matrices are compared as 16 floats in OpenGL's column-major order, with the translation
 * in elements 12 to 14.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gr/device.h"
#include "gr/lights.h"
#include "gr/opengl.h"
#include "gr/viewport.h"
#include "tests/support/gl_fixture.h"

namespace moxa::gr {
namespace {

// The tests pass this same list to ranking, to choosing the format and to creating the context, so
// all of them select by one rule.
const std::vector<TgrFormatCriterion> kCriteria = {5, 2, 6, 0, 3, 7};

class DeviceGLTest : public testing::GLTest {
 protected:
  static bool Enabled(GLenum cap) { return GL.glIsEnabled(cap) == GL_TRUE; }
  // The tolerance is 1e-4 for values up to 1 in size and grows in proportion above that: an
  // expected -20.02 may be off by about 0.002.
  static void ExpectMatrix(const std::array<float, 16>& actual,
                           const std::array<float, 16>& expected) {
    for (size_t i = 0; i < 16; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << i;
  }
};

TEST_F(DeviceGLTest, EnumerationFindsConfigurationsAndTheWinnerHasDestinationAlpha) {
  TgrPixelFormats formats;
  formats.Enumerate();
  // Has to stop the test on an empty list, since the winner below is dereferenced from index 0.
  ASSERT_GT(formats.Count(), 0);
  formats.RankBy(kCriteria);
  const TgrPixelFormat& winner = *formats.GetFormat(0);
  EXPECT_TRUE(winner.DoubleBuffer);
  EXPECT_TRUE(winner.HasDepth);
  EXPECT_GE(winner.AlphaBits, 8);
  EXPECT_GE(winner.ColorBits, 24);
  // The window system made the window with the winner's framebuffer, not just
  // some configuration that meets the request: the context's own read-backs
  // match the winner field for field (destination alpha included).
  EXPECT_EQ(Integer(GL_RED_BITS), winner.RedBits);
  EXPECT_EQ(Integer(GL_GREEN_BITS), winner.GreenBits);
  EXPECT_EQ(Integer(GL_BLUE_BITS), winner.BlueBits);
  EXPECT_EQ(Integer(GL_ALPHA_BITS), winner.AlphaBits);
  EXPECT_EQ(Integer(GL_DEPTH_BITS), winner.DepthBits);
  EXPECT_EQ(Integer(GL_STENCIL_BITS), winner.StencilBits);
  EXPECT_EQ(Integer(GL_DOUBLEBUFFER) != 0, winner.DoubleBuffer);
  EXPECT_EQ(Integer(GL_STEREO) != 0, winner.Stereo);
}

TEST_F(DeviceGLTest, CreateContextOnTheWindowMakesACurrentContextWithDepthTest) {
  TgrOpengl device;
  device.ChoosePixelFormat(kCriteria);
  ASSERT_TRUE(device.CreateContext(Window(), kCriteria));
  ASSERT_NE(device.RenderContext, nullptr);
  // The device makes a context of its own on the window instead of adopting the fixture's.
  EXPECT_NE(device.RenderContext, Context());
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_NE(GL.glActiveTextureARB, nullptr);
  EXPECT_TRUE(HasGLExtension("GL_ARB_multitexture"));
  GL.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  GL.glClear(GL_COLOR_BUFFER_BIT);
  device.Present();
  EXPECT_EQ(DrainGLErrors(), 0u);
}

// What the device reports as given matches the framebuffer the window was
// made with, double buffering included (read from the context itself), and
// the window system offers no swap control under Xvfb, so none is counted as set.
TEST_F(DeviceGLTest, GivenPixelFormatIsWhatTheContextHas) {
  TgrOpengl device;
  device.ChoosePixelFormat(kCriteria);
  ASSERT_TRUE(device.CreateContext(Window(), kCriteria));
  const platform::GLAttributes given = device.GivenAttributes();
  const platform::GLAttributes& requested = Window()->RequestedAttributes();
  EXPECT_TRUE(requested.DoubleBuffer);
  EXPECT_EQ(given.DoubleBuffer, requested.DoubleBuffer);
  EXPECT_EQ(given.Alpha, requested.Alpha);
  EXPECT_EQ(given.Depth, requested.Depth);
  EXPECT_EQ(device.SwapIntervalSet, HasGLExtension("WGL_EXT_swap_control"));
}

TEST_F(DeviceGLTest, DepthBufferOffThenOnLeavesTestAndWritesOn) {
  TgrOpengl device;
  // Only the window is assigned and CreateContext is not called, so the depth calls act on the
  // context that is already current.
  device.Window = Window();
  device.SetDepthBuffer(false);
  EXPECT_FALSE(Enabled(GL_DEPTH_TEST));
  EXPECT_FALSE(DepthWrites());
  device.SetDepthBuffer(true);
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(DepthWrites());
}

TEST_F(DeviceGLTest, CanvasSetsViewportProjectionDepthStateAndSelectsModelView) {
  // A modelview that is not the identity, followed by a switch to the texture matrix, makes it
  // visible if Action loads the wrong matrix or leaves the mode alone.
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glTranslatef(5.0f, 6.0f, 7.0f);
  const std::array<float, 16> modelView = GetMatrix(GL_MODELVIEW_MATRIX);
  GL.glMatrixMode(GL_TEXTURE);

  TgrCanvas canvas;
  canvas.SetCanvas(Window());
  canvas.SetNearPlane(10.0f);
  canvas.SetFarPlane(10000.0f);
  canvas.SetFieldOfView(40.0f);
  canvas.SetDepthTest(true);
  canvas.UpdateFromCanvas();
  EXPECT_FLOAT_EQ(canvas.Width(), 640.0f);
  EXPECT_FLOAT_EQ(canvas.Height(), 480.0f);
  EXPECT_TRUE(canvas.Action());

  GLint viewport[4] = {};
  GL.glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 640, 480}));
  GLfloat range[2] = {};
  GL.glGetFloatv(GL_DEPTH_RANGE, range);
  EXPECT_FLOAT_EQ(range[0], 0.0f);
  EXPECT_FLOAT_EQ(range[1], 1.0f);
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(DepthWrites());
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  ExpectMatrix(GetMatrix(GL_MODELVIEW_MATRIX), modelView);

  // The gluPerspective matrix for a 40 degree vertical field: f = 1 / tan(20°) = 2.747, element 0
  // is f / (4/3) = 2.061, element 10 is 10010 / -9990 = -1.002 and element 14 is 200000 / -9990 =
  // -20.02.
  const float f = static_cast<float>(1.0 / std::tan(20.0 * M_PI / 180.0));
  const float aspect = 640.0f / 480.0f, zNear = 10.0f, zFar = 10000.0f;
  std::array<float, 16> projection{};
  projection[0] = f / aspect;
  projection[5] = f;
  projection[10] = (zFar + zNear) / (zNear - zFar);
  projection[11] = -1.0f;
  projection[14] = 2.0f * zFar * zNear / (zNear - zFar);
  ExpectMatrix(GetMatrix(GL_PROJECTION_MATRIX), projection);

  // Turning the test off must leave the depth mask on, because glClear leaves the depth buffer
  // untouched while the mask is off.
  canvas.SetDepthTest(false);
  canvas.Action();
  EXPECT_FALSE(Enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(DepthWrites());
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(DeviceGLTest, AFreshViewportChangesNoState) {
  GL.glViewport(1, 2, 3, 4);
  GL.glMatrixMode(GL_TEXTURE);
  // Nothing is set on this viewport, so Action must succeed and still leave the odd rectangle and
  // the texture matrix mode from above in place.
  TgrViewPort view;
  EXPECT_TRUE(view.Action());
  GLint viewport[4] = {};
  GL.glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_TEXTURE);
}

std::array<float, 16> Translation(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

TEST_F(DeviceGLTest, EyeRelativeLightGivesItsChildrenTheIdentityAndRestoresTheMatrix) {
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glTranslatef(0.0f, 0.0f, -50.0f);
  GL.glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
  const std::array<float, 16> before = GetMatrix(GL_MODELVIEW_MATRIX);

  TgrLight light;
  light.SetEyeRelative(true);
  light.SetLightIndex(1);
  light.SetPosition(TVector::Make4(0, 0, -700, 1));
  auto* child = light.Add(std::make_unique<TgrPositional>());
  child->SetCaptureMatrix(true);
  EXPECT_TRUE(light.Action());

  ExpectMatrix(GetMatrix(GL_MODELVIEW_MATRIX), before);
  // The expected matrix is the identity. A matrix that was not captured stays all zeros, so this
  // also proves that the child ran.
  ExpectMatrix(child->Matrix, Translation(0, 0, 0));
  EXPECT_TRUE(Enabled(GL_LIGHT1));
  GLfloat position[4] = {};
  GL.glGetLightfv(GL_LIGHT1, GL_POSITION, position);
  // OpenGL stores a light's position transformed by the modelview current at the time. Under the
  // matrix set above, (0, 0, -700) would read back as about (-350, 0, -656); unchanged numbers
  // show that the identity was loaded first.
  EXPECT_EQ(std::vector<float>(position, position + 4), (std::vector<float>{0, 0, -700, 1}));
  GLfloat color[4] = {};
  GL.glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 1, 1, 1}));
  GLfloat pointSize = 0;
  GL.glGetFloatv(GL_POINT_SIZE, &pointSize);
  EXPECT_FLOAT_EQ(pointSize, 5.0f);
  EXPECT_EQ(DrainGLErrors(), 0u);
}

TEST_F(DeviceGLTest, ADirectionalLightIgnoresTranslationAndTurnsWithRotation) {
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glTranslatef(100.0f, -20.0f, 3.0f);
  GL.glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
  TgrLight light;
  // With w = 0 the translation drops out, and the 90 degree turn about z takes (1, 0, 0) to (0, 1,
  // 0).
  light.SetPosition(TVector::Make4(1, 0, 0, 0));
  light.Action();
  GLfloat position[4] = {};
  GL.glGetLightfv(GL_LIGHT0, GL_POSITION, position);
  EXPECT_NEAR(position[0], 0.0f, 1e-6f);
  EXPECT_NEAR(position[1], 1.0f, 1e-6f);
  EXPECT_NEAR(position[2], 0.0f, 1e-6f);
  EXPECT_EQ(position[3], 0.0f);
  EXPECT_TRUE(Enabled(GL_LIGHT0));
  // Action switches on the single light but leaves the overall lighting switch to others.
  EXPECT_FALSE(Enabled(GL_LIGHTING));
}

TEST_F(DeviceGLTest, ALightIndexOutsideTheLightsIsReportedAsAnInvalidEnum) {
  const GLint lights = Integer(GL_MAX_LIGHTS);
  // Just below the range, just past it, and the largest int32, where adding the index to GL_LIGHT0
  // no longer fits in 32 signed bits.
  for (const int32_t index : {-1, lights, std::numeric_limits<int32_t>::max()}) {
    TgrLight light;
    light.SetLightIndex(index);
    EXPECT_TRUE(light.Action());
    EXPECT_EQ(CheckGLError("TgrLight.Action"), GL_INVALID_ENUM) << index;
    // Clears any errors still queued, so that the next index is judged by its own.
    DrainGLErrors();
  }
}

TEST_F(DeviceGLTest, CaptureMatrixRecordsTheModelViewOnlyWhenAsked) {
  GL.glMatrixMode(GL_MODELVIEW);
  GL.glTranslatef(1.0f, 2.0f, 3.0f);
  TgrPositional capturing;
  capturing.SetCaptureMatrix(true);
  TgrPositional plain;
  EXPECT_TRUE(capturing.Action());
  EXPECT_TRUE(plain.Action());
  // Elements 12 to 15 are the last column, which holds the translation and a 1.
  EXPECT_EQ(std::vector<float>(capturing.Matrix.begin() + 12, capturing.Matrix.end()),
            (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(plain.Matrix, (std::array<float, 16>{}));
}

}  // namespace
}  // namespace moxa::gr
