// The letterbox rule and the canvas that keeps the show's 4:3 picture inside
// any window shape, with black bars around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gr/viewport.h"
#include "tests/gr_device/gl_recorder.h"

namespace moxa::gr {
namespace {

using testing::Calls;

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

TEST(PictureRectTest, FitsTheLargest4To3PictureCentredInTheTarget) {
  struct Case {
    int width, height;
    TRect expected;
  };
  const std::vector<Case> cases = {
      {640, 480, {0, 0, 640, 480}},          // already 4:3: no bars
      {1000, 500, {166, 0, 833, 500}},       // wide: bars left and right, 666.7 rounds to 667
      {500, 700, {0, 162, 500, 537}},        // tall: 375 high, the odd pixel in the bottom bar
      {1280, 1024, {0, 32, 1280, 992}},      // a 5:4 screen: 1280 x 960
      {1920, 1080, {240, 0, 1680, 1080}},    // 16:9: 1440 x 1080
      {641, 480, {0, 0, 640, 480}},          // one column too many goes to the right bar
      {1, 1, {0, 0, 1, 1}},                  // never smaller than a pixel
      {1, 1000, {0, 499, 1, 500}},
      {1000, 1, {499, 0, 500, 1}},
      {0, 0, {0, 0, 0, 0}},                  // a window shrunk to nothing: empty
      {640, 0, {0, 0, 0, 0}},
      {-5, 480, {0, 0, 0, 0}},
      {2000000000, 3, {999999998, 0, 1000000002, 3}},  // no overflow in the arithmetic
  };
  for (const Case& c : cases) {
    const TRect r = PictureRect(c.width, c.height);
    EXPECT_EQ(std::vector<int>({r.Left, r.Top, r.Right, r.Bottom}),
              std::vector<int>({c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom}))
        << c.width << " x " << c.height;
  }
}

class LetterboxRecordingTest : public testing::RecordingGLTest {};

// The bars are cleared with scissored clears and drawing is then held to the
// picture, in GL rows (counted from the bottom): on a tall surface the picture
// 162 rows below the top of 700 starts 163 rows above the bottom.
TEST_F(LetterboxRecordingTest, BarsAreClearedAndDrawingIsHeldToThePicture) {
  struct Case {
    int width, height;
    std::vector<std::string> scissors, viewports;
  };
  const std::vector<Case> cases = {
      {1000, 500,  // wide: left and right bars, the picture 667 wide
       {"glScissor(0,0,166,500)", "glScissor(833,0,167,500)", "glScissor(166,0,667,500)"},
       {"glViewport(166,0,667,500)"}},
      {500, 700,  // tall: bottom and top bars
       {"glScissor(0,0,500,163)", "glScissor(0,538,500,162)", "glScissor(0,163,500,375)"},
       {"glViewport(0,163,500,375)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Calls().clear();
    TgrCanvas canvas;
    canvas.SetFieldOfView(40.0f);
    canvas.SetKeepAspect(true);
    canvas.SetSurface(c.width, c.height);
    canvas.Action();
    std::vector<std::string> scissors, viewports;
    for (const std::string& call : Calls()) {
      if (call.rfind("glScissor", 0) == 0) scissors.push_back(call);
      if (call.rfind("glViewport", 0) == 0) viewports.push_back(call);
    }
    EXPECT_EQ(scissors, c.scissors);
    EXPECT_EQ(viewports, c.viewports);
  }
}

// At 4:3 (a window put back to its first shape) nothing is scissored, and
// without KeepAspect the rectangle is the whole surface, as described.
TEST_F(LetterboxRecordingTest, FullSurfacePictureSwitchesTheScissorOff) {
  struct Case {
    bool keepAspect;
    int width, height;
    std::string viewport;
  };
  for (const Case& c : std::vector<Case>{{true, 640, 480, "glViewport(0,0,640,480)"},
                                         {false, 1000, 500, "glViewport(0,0,1000,500)"}}) {
    Calls().clear();
    TgrCanvas canvas;
    canvas.SetKeepAspect(c.keepAspect);
    canvas.SetSurface(c.width, c.height);
    canvas.Action();
    ASSERT_EQ(Calls().size(), 10u);
    EXPECT_EQ(Calls()[4], "glDisable(" + Hex(GL_SCISSOR_TEST) + ")");
    EXPECT_EQ(Calls()[5], c.viewport);
  }
}

// A window resized to 0 x 0: before any size, no GL call at all; after one,
// the last picture stays, so the parts' aspect (Width / Height) never divides
// by 0 and the GL state is the last frame's.
TEST_F(LetterboxRecordingTest, EmptySurfaceChangesNothing) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {0, 480}, {640, 0}, {-1, -1}}) {
    TgrCanvas canvas;
    canvas.SetKeepAspect(true);
    canvas.SetSurface(w, h);
    canvas.Action();
    EXPECT_TRUE(Calls().empty()) << w << " x " << h;
    canvas.SetSurface(1000, 500);
    canvas.SetSurface(w, h);
    EXPECT_FLOAT_EQ(canvas.Width(), 667.0f) << w << " x " << h;
    EXPECT_FLOAT_EQ(canvas.Height(), 500.0f) << w << " x " << h;
    EXPECT_EQ(canvas.SurfaceWidth, 1000);
  }
}

}  // namespace
}  // namespace moxa::gr
