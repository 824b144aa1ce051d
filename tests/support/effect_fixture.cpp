/*
 * Gives each effect test a device, a canvas and an empty temporary folder on top of the GL context
 * from GLTest, and writes the pictures and scene files such tests load. SetUp goes from context to
 * folder, device and canvas, then puts raw pointers to them in DemoContext, valid until TearDown.
 * TearDown leaves the context for last, so it still exists while the canvas and device are
 * destroyed. The file writers throw on failure, while PixelNear returns a result for the test to
 * assert on.
 */
#include "tests/support/effect_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "gr/device.h"
#include "gr/opengl.h"
#include "gr/viewport.h"

namespace moxa::testing {

void WriteTgaFile(const std::string& path, int width, int height, int bits,
                  const std::vector<uint8_t>& pixels) {
  const int bytes = bits / 8;
  // Checked before the file is opened, so a wrong count leaves no file behind: 2 x 2 at 24 bits
  // needs 12 bytes.
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytes)) {
    throw std::invalid_argument("WriteTgaFile: pixel count does not match the size");
  }
  uint8_t header[18] = {};
  header[2] = bytes == 1 ? 3 : 2;
  // Sizes are stored low byte first: a width of 640 becomes 128, then 2.
  header[12] = static_cast<uint8_t>(width & 0xFF);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height & 0xFF);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = static_cast<uint8_t>(bits);
  // The low bits give the alpha depth; the origin bits stay 0, which means bottom row first.
  header[17] = bytes == 4 ? 8 : 0;
  std::vector<uint8_t> stored(pixels);
  // TGA keeps colour as B, G, R, so the first and third byte of each pixel change places in the
  // copy; grey has one byte and stays.
  if (bytes >= 3) {
    for (size_t i = 0; i + 2 < stored.size(); i += static_cast<size_t>(bytes)) std::swap(stored[i], stored[i + 2]);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  if (!out) throw std::runtime_error("WriteTgaFile: cannot write " + path);
}

std::vector<uint8_t> SolidPixels(int width, int height, const std::vector<uint8_t>& pixel) {
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * pixel.size());
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  return pixels;
}

void EffectTest::SetUp() {
  GLTest::SetUp();
  // A failed ASSERT in GLTest::SetUp returns only from that function, so without this the device
  // would be built with no context.
  if (HasFatalFailure()) return;
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/moxa_effect_XXXXXX";
  const char* dir = mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  tempDir_ = dir;

  Device = std::make_unique<gr::TgrOpengl>();
  Device->Window = Window();  // so that destroying it does not beep
  Canvas = std::make_unique<gr::TgrCanvas>();
  Canvas->SetNearPlane(10.0f);
  Canvas->SetFarPlane(10000.0f);
  Canvas->SetFieldOfView(40.0f);
  Canvas->SetDepthTest(true);
  Canvas->SetViewRect(gr::TRect{0, 0, kGLWindowWidth, kGLWindowHeight});
  RunCanvas();
  DemoContext.Form = Window();
  DemoContext.Device = Device.get();
  DemoContext.Canvas = Canvas.get();
}

void EffectTest::TearDown() {
  // Step out of the folder before it is deleted, or later tests would start in a directory that is
  // gone.
  if (!previousDir_.empty()) std::filesystem::current_path(previousDir_);
  Canvas.reset();
  Device.reset();
  if (!tempDir_.empty()) {
    // With an error_code a failed removal does not throw, so GLTest::TearDown still runs.
    std::error_code ignored;
    std::filesystem::remove_all(tempDir_, ignored);
  }
  GLTest::TearDown();
}

std::string EffectTest::TempPath(const std::string& name) const { return tempDir_ + "/" + name; }

void EffectTest::EnterTempFolder() {
  // Only the first call saves the directory; a second would otherwise record the temporary folder
  // itself as the place to return to.
  if (previousDir_.empty()) previousDir_ = std::filesystem::current_path().string();
  std::filesystem::current_path(tempDir_);
}

std::string AseObject(const std::string& objectName, const std::vector<std::array<float, 3>>& vertices,
                      const std::vector<std::array<int, 3>>& faces) {
  std::ostringstream out;
  out << "*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*NODE_NAME \"" << objectName << "\"\n\t*MESH {\n"
      << "\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX " << vertices.size() << "\n\t\t*MESH_NUMFACES " << faces.size()
      << "\n\t\t*MESH_VERTEX_LIST {\n";
  for (size_t i = 0; i < vertices.size(); ++i) {
    out << "\t\t\t*MESH_VERTEX " << i << "\t" << vertices[i][0] << "\t" << vertices[i][1] << "\t" << vertices[i][2]
        << "\n";
  }
  out << "\t\t}\n\t\t*MESH_FACE_LIST {\n";
  for (size_t i = 0; i < faces.size(); ++i) {
    out << "\t\t\t*MESH_FACE " << i << ":  A: " << faces[i][0] << " B: " << faces[i][1] << " C: " << faces[i][2]
        << " AB: 1 BC: 1 CA: 1\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n";
  }
  out << "\t\t}\n\t}\n}\n";
  return out.str();
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("WriteTextFile: cannot write " + path);
}

void EffectTest::FillScreen(float r, float g, float b, float a) {
  gr::GL.glClearColor(r, g, b, a);
  // glClear obeys the write masks, so depth is cleared only while depth writes are on.
  gr::GL.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gr::GL.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void EffectTest::RunCanvas() { Canvas->Action(); }

::testing::AssertionResult PixelNear(const std::array<uint8_t, 4>& actual, const std::vector<int>& expected,
                                     int tolerance) {
  for (size_t i = 0; i < expected.size() && i < 4; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "pixel (" << int{actual[0]} << ", " << int{actual[1]} << ", " << int{actual[2]} << ", "
             << int{actual[3]} << "), channel " << i << " expected " << expected[i] << " +- " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace moxa::testing
