// Speed of the texture and mesh layer: loading a picture of the show's size
// into a prepared texture (needs a display: run under xvfb-run), decoding it
// alone, and the per-frame smooth normals of a 10,000-vertex indexed mesh
// (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gr/image_scale.h"
#include "gr/opengl.h"
#include "gr/primitive.h"
#include "gr/texmap.h"
#include "gr/tga_loader.h"
#include "platform/window.h"

namespace {

using namespace moxa;

std::string Picture640x480() {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  bytes[12] = static_cast<char>(640 & 0xFF);
  bytes[13] = static_cast<char>(640 >> 8);
  bytes[14] = static_cast<char>(480 & 0xFF);
  bytes[15] = static_cast<char>(480 >> 8);
  bytes[16] = 24;
  bytes.reserve(bytes.size() + 640 * 480 * 3);
  for (int i = 0; i < 640 * 480 * 3; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
  return bytes;
}

// One window with a current context for the whole run; null without a display.
platform::Window* GLWindow() {
  static std::unique_ptr<platform::Window> window = [] {
    std::unique_ptr<platform::Window> made;
    try {
      if (!gr::LoadGLLibraries()) return made;
      platform::GLAttributes attributes;
      attributes.Red = attributes.Green = attributes.Blue = attributes.Alpha = 8;
      attributes.Depth = 24;
      attributes.DoubleBuffer = true;
      made = platform::Window::Create("Moxa demo", 0, 0, 640, 480, attributes);
      platform::GLContext context = platform::CreateGLContext(made.get());
      if (context == nullptr || !gr::MakeCurrent(made.get(), context)) made.reset();
    } catch (const std::exception&) {
      made.reset();
    }
    return made;
  }();
  return window.get();
}

void BM_LoadScalePrepare640x480(benchmark::State& state) {
  if (GLWindow() == nullptr) {
    state.SkipWithError("no OpenGL window (run under xvfb-run -a)");
    return;
  }
  const std::string bytes = Picture640x480();
  for (auto _ : state) {
    std::istringstream stream(bytes);
    gr::TgrTexMap2d map;
    map.SetLinear(true);
    map.LoadFromStream(stream, 0, 0);
    map.Prepare();
    gr::GL.glFinish();
    benchmark::DoNotOptimize(map.TexName);
  }
}
BENCHMARK(BM_LoadScalePrepare640x480)->Unit(benchmark::kMillisecond);

// Picture scaling, side by side: GLU's gluScaleImage (what textures used to be
// scaled with) and ScaleImage, a 640 x 480 RGB picture to 1024 x 512.
void BM_ScaleGluScaleImage640x480To1024x512(benchmark::State& state) {
  if (GLWindow() == nullptr) {
    state.SkipWithError("no OpenGL window (run under xvfb-run -a)");
    return;
  }
  const std::string in = Picture640x480().substr(18);
  std::vector<uint8_t> out(1024 * 512 * 3);
  gr::GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gr::GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    gr::GL.gluScaleImage(GL_RGB, 640, 480, GL_UNSIGNED_BYTE, in.data(), 1024, 512, GL_UNSIGNED_BYTE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScaleGluScaleImage640x480To1024x512)->Unit(benchmark::kMillisecond);

void BM_ScaleImage640x480To1024x512(benchmark::State& state) {
  const std::string in = Picture640x480().substr(18);
  std::vector<uint8_t> out(1024 * 512 * 3);
  for (auto _ : state) {
    gr::ScaleImage(3, 640, 480, reinterpret_cast<const uint8_t*>(in.data()), 1024, 512, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScaleImage640x480To1024x512)->Unit(benchmark::kMillisecond);

void BM_ReadTga640x480(benchmark::State& state) {
  const std::string bytes = Picture640x480();
  for (auto _ : state) {
    std::istringstream stream(bytes);
    const auto file = gr::ReadTga(stream);
    const gr::TImageBuffer image = gr::TgaToImage(*file);
    benchmark::DoNotOptimize(image.Pixels.data());
  }
}
BENCHMARK(BM_ReadTga640x480)->Unit(benchmark::kMillisecond);

// A 100 x 100 grid of vertices on a bumpy surface, two triangles per cell.
std::unique_ptr<gr::TgrPrimitive> Grid10k() {
  constexpr int kSide = 100;
  auto mesh = gr::Create<gr::TgrPrimitive>();
  mesh->UseNormals();
  mesh->SetVertexCount(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      mesh->SetVertex(y * kSide + x, static_cast<float>(x), static_cast<float>(y),
                      static_cast<float>(((x * 31 + y * 17) % 13) * 0.1));
  mesh->SetIndexCount(2 * 3 * (kSide - 1) * (kSide - 1));
  int32_t* index = mesh->Indices.data();
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      const int32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      for (int32_t corner : {a, b, d, a, d, c}) *index++ = corner;
    }
  return mesh;
}

void BM_SmoothNormals10kVertices(benchmark::State& state) {
  auto mesh = Grid10k();
  for (auto _ : state) {
    mesh->SmoothNormals();
    benchmark::DoNotOptimize(mesh->Vertices.data());
  }
}
BENCHMARK(BM_SmoothNormals10kVertices)->Unit(benchmark::kMicrosecond);

}  // namespace
