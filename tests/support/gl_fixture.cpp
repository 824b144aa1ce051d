#include "tests/support/gl_fixture.h"

#include <memory>
#include <stdexcept>

#include "gr/device.h"
#include "gr/opengl.h"
#include "platform/app.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace moxa::testing {
namespace {

// Sanitizer builds: the leak check runs once every test has ended, while the
// driver's worker threads sit idle, instead of at exit, when the window and
// the driver are being torn down and their threads end. At exit the leak
// checker's thread-stopping tracer was seen to crash ("Tracer caught signal
// 11") in a GL test process; here no thread starts or ends under it. What the
// statics still hold is reachable, so it is not reported.
class LeakCheckWhileQuiet : public ::testing::Environment {
 public:
  void TearDown() override {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
  }
};

[[maybe_unused]] ::testing::Environment* const kLeakCheck =
    ::testing::AddGlobalTestEnvironment(new LeakCheckWhileQuiet);

// The program's own choice, so tests draw into the framebuffer the demo gets.
platform::GLAttributes WindowAttributes() {
  gr::TgrPixelFormats formats;
  formats.Enumerate();
  formats.RankBy({5, 2, 6, 0, 3, 7});
  const gr::TgrPixelFormat* winner = formats.GetFormat(0);
  if (winner == nullptr) throw std::runtime_error("no GLX framebuffer configuration");
  return gr::AttributesOf(*winner);
}

struct SharedWindow {
  std::unique_ptr<platform::Window> window;
  std::string failure;

  SharedWindow() {
    try {
      if (!gr::LoadGLLibraries()) {
        failure = "cannot load libGL.so.1 / libGLU.so.1";
        return;
      }
      window = platform::Window::Create("Moxa demo", 0, 0, kGLWindowWidth, kGLWindowHeight,
                                        WindowAttributes());
      window->Show();
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  ~SharedWindow() {
    gr::ReleaseCurrent();
    window.reset();
  }
};

SharedWindow& Shared() {
  static SharedWindow shared;
  return shared;
}

}  // namespace

platform::Window* GLTest::Window() { return Shared().window.get(); }

void GLTest::SetUp() {
  SharedWindow& shared = Shared();
  ASSERT_NE(shared.window, nullptr)
      << "no OpenGL window (" << shared.failure
      << "); run through moxa_with_xserver with SDL_AUDIODRIVER=dummy";
  if (!gr::GLLibrariesLoaded()) {
    ASSERT_TRUE(gr::LoadGLLibraries());
  }
  context_ = platform::CreateGLContext(shared.window.get());
  ASSERT_NE(context_, nullptr) << platform::LastGLGlueError();
  ASSERT_TRUE(gr::MakeCurrent(shared.window.get(), context_)) << platform::LastGLGlueError();
  // As the program does: the driver's own allocations stay attributable under LeakSanitizer.
  platform::KeepGLDriverLoaded();
  gr::ReadGLCapabilities();
  DrainGLErrors();
  previousSink_ = platform::SetMessageSink([this](std::string_view caption, std::string_view text) {
    messages_.emplace_back(std::string(caption), std::string(text));
  });
}

void GLTest::TearDown() {
  platform::SetMessageSink(std::move(previousSink_));
  if (context_ != nullptr) {
    gr::ReleaseCurrent();
    gr::DeleteContext(context_);
    context_ = nullptr;
  }
}

uint32_t GLTest::DrainGLErrors() {
  uint32_t first = 0;
  for (int i = 0; i < 64; ++i) {
    const GLenum error = gr::GL.glGetError();
    if (error == GL_NO_ERROR) break;
    if (first == 0) first = error;
  }
  return first;
}

std::vector<uint8_t> GLTest::ReadPixels(int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  gr::GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gr::GL.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::array<uint8_t, 4> GLTest::PixelAt(int x, int y) {
  const std::vector<uint8_t> pixel = ReadPixels(x, y, 1, 1);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

std::array<float, 16> GLTest::GetMatrix(uint32_t which) {
  std::array<float, 16> matrix{};
  gr::GL.glGetFloatv(which, matrix.data());
  return matrix;
}

}  // namespace moxa::testing

namespace moxa::testing {

int GLTest::Integer(uint32_t name) {
  GLint value = 0;
  gr::GL.glGetIntegerv(name, &value);
  return value;
}

bool GLTest::DepthWrites() {
  GLboolean mask = GL_FALSE;
  gr::GL.glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  return mask == GL_TRUE;
}

std::array<float, 4> GLTest::CurrentColour() {
  std::array<float, 4> colour{};
  gr::GL.glGetFloatv(GL_CURRENT_COLOR, colour.data());
  return colour;
}

}  // namespace moxa::testing
