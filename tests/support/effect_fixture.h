#pragma once
// Fixture for tests that render one demo part into the 640 x 480 window
// against real Mesa (under Xvfb; see gl_fixture.h).
//
// Every test gets a fresh context (GLTest), a TgrOpengl device without a
// context of its own (its SetDepthBuffer drives the test's context), a
// TgrCanvas set up as start-up does (640 x 480, 40 degrees, near 10, far
// 10000, depth test on) whose Action has run, a TDemoContext naming both, and
// an empty temporary folder for the pictures and models the test writes.
// Parts that hold textures must be destroyed inside the test (while the
// context is current).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gr/device.h"
#include "gr/viewport.h"
#include "runtime/demo_part.h"
#include "tests/support/gl_fixture.h"

namespace moxa::testing {

// An uncompressed TGA (no ID field, no colour map, bottom row first).
// `pixels` holds width x height pixels of bits / 8 bytes (8, 24 or 32), the
// first row being the picture's bottom row, colour bytes in R, G, B(, A) order.
void WriteTgaFile(const std::string& path, int width, int height, int bits,
                  const std::vector<uint8_t>& pixels);
// width x height pixels of one value (bits / 8 bytes each, R, G, B(, A) order).
std::vector<uint8_t> SolidPixels(int width, int height, const std::vector<uint8_t>& pixel);

class EffectTest : public GLTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside this test's temporary folder.
  std::string TempPath(const std::string& name) const;
  // Makes the temporary folder the working directory until the test ends,
  // for parts that read fixed file names.
  void EnterTempFolder();
  // Fills the colour buffer (alpha included) and clears depth; leaves the
  // clear colour black with alpha 0.
  static void FillScreen(float r, float g, float b, float a);
  // Runs the canvas Action (viewport, depth state, projection, model-view mode).
  void RunCanvas();

  std::unique_ptr<gr::TgrOpengl> Device;
  std::unique_ptr<gr::TgrCanvas> Canvas;
  runtime::TDemoContext DemoContext;

 private:
  std::string tempDir_;
  std::string previousDir_;
};

// An ASE scene with one geometry object: the vertices and triangles given
// (three vertex indices each), without normals or texture coordinates.
std::string AseObject(const std::string& objectName, const std::vector<std::array<float, 3>>& vertices,
                      const std::vector<std::array<int, 3>>& faces);
void WriteTextFile(const std::string& path, const std::string& text);

// Channels within `tolerance` of the expected values (alpha ignored when
// `expected` has three entries).
::testing::AssertionResult PixelNear(const std::array<uint8_t, 4>& actual,
                                     const std::vector<int>& expected, int tolerance);

}  // namespace moxa::testing
