// Every kind of part keeps to the canvas's 4:3 picture when the surface has
// another shape: the still image, the destination-alpha wipe and the veil
// fill the picture exactly, and the bars around it are opaque black even
// where the buffer held something else before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gr/opengl.h"
#include "parts/fade_effects.h"
#include "parts/still_image.h"
#include "tests/support/effect_fixture.h"

namespace moxa::parts {
namespace {

using gr::GL;
using testing::PixelNear;
using testing::SolidPixels;
using testing::WriteTgaFile;

constexpr uint32_t kClearAll = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;

class LetterboxTest : public testing::EffectTest {
 protected:
  std::unique_ptr<TStillImage> Picture(const std::string& name, std::vector<uint8_t> rgb) {
    const std::string path = TempPath(name);
    WriteTgaFile(path, 16, 16, 24, SolidPixels(16, 16, rgb));
    TStillImageParams params;
    params.FileName = path.c_str();
    auto image = std::make_unique<TStillImage>();
    image->Setup(DemoContext, &params);
    return image;
  }

  std::string FullMask() {
    const std::string path = TempPath("mask.tga");
    WriteTgaFile(path, 16, 16, 8, std::vector<uint8_t>(16 * 16, 255));
    return path;
  }

  // The picture's rectangle in GL's rows (from the bottom) of the window, for
  // a surface in the window's bottom-left corner.
  struct Box {
    int x, y, width, height;
  };
  Box PictureBox(int surfaceWidth, int surfaceHeight) {
    Canvas->SetKeepAspect(true);
    Canvas->SetSurface(surfaceWidth, surfaceHeight);
    const gr::TRect r = Canvas->ViewRect;
    return {r.Left, surfaceHeight - r.Bottom, r.Right - r.Left, r.Bottom - r.Top};
  }

  // Inside the picture (its corners and centre) the colour `inside`; just
  // outside it, within the surface, opaque black.
  void ExpectLetterboxed(const Box& b, int surfaceWidth, int surfaceHeight, const std::vector<int>& inside) {
    const int right = b.x + b.width - 1, top = b.y + b.height - 1;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {b.x, b.y}, {right, b.y}, {b.x, top}, {right, top}, {b.x + b.width / 2, b.y + b.height / 2}})
      EXPECT_TRUE(PixelNear(PixelAt(x, y), inside, 3)) << "picture pixel " << x << ", " << y;
    std::vector<std::pair<int, int>> bars;
    if (b.x > 0) bars.insert(bars.end(), {{0, b.y}, {b.x - 1, top}, {right + 1, b.y}, {surfaceWidth - 1, top}});
    if (b.y > 0) bars.insert(bars.end(), {{b.x, 0}, {right, b.y - 1}, {b.x, top + 1}, {right, surfaceHeight - 1}});
    ASSERT_FALSE(bars.empty());
    for (const auto& [x, y] : bars)
      EXPECT_TRUE(PixelNear(PixelAt(x, y), {0, 0, 0, 255}, 0)) << "bar pixel " << x << ", " << y;
  }
};

TEST_F(LetterboxTest, EveryKindOfPartFillsThePictureAndLeavesTheBarsBlack) {
  auto red = Picture("red.tga", {255, 0, 0});
  auto green = Picture("green.tga", {0, 255, 0});
  TVerticalDA wipe(FullMask(), red.get(), green.get());
  wipe.Setup(DemoContext, nullptr);
  ASSERT_TRUE(wipe.MaskLoaded());
  TFadeClear veil;
  veil.Setup(DemoContext, nullptr);
  veil.SetSyncValue(500.0f);

  struct Case {
    std::string name;
    std::function<void()> render;
    std::vector<int> inside;
  };
  const std::vector<Case> parts = {
      {"still image first in its frame", [&] { red->Render(kClearAll, 1.0f, 10.0); }, {255, 0, 0}},
      {"still image over what is there", [&] { red->Render(0, 1.0f, 10.0); }, {255, 0, 0}},
      {"destination-alpha wipe", [&] { wipe.Render(kClearAll, 1.0f, 10.0); }, {0, 255, 0}},
      {"veil over white", [&] { veil.Render(0, 1.0f, 10.0); }, {128, 128, 128}},
  };
  // Wide (bars left and right) and tall (bars above and below) surfaces.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 300}, {300, 480}}) {
    for (const Case& part : parts) {
      SCOPED_TRACE(part.name + " on " + std::to_string(w) + " x " + std::to_string(h));
      FillScreen(1, 1, 1, 1);
      const Box box = PictureBox(w, h);
      RunCanvas();
      part.render();
      ExpectLetterboxed(box, w, h, part.inside);
      GL.glDisable(GL_SCISSOR_TEST);
    }
  }
  EXPECT_EQ(DrainGLErrors(), 0u);
}

}  // namespace
}  // namespace moxa::parts
