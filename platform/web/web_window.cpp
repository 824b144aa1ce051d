// The window in a browser is the page's canvas (Module.canvas); its OpenGL
// context is a WebGL context under the fixed-function emulation. The window
// system's glue: one pixel format (web_framebuffer_configs.cpp), making current and
// deleting are no-ops (the one context stays current), the swap writes alpha
// 1 and leaves the presenting to the browser, which shows the buffer after
// each animation frame (so a swap interval of 1 is always in force).
#include <emscripten/emscripten.h>

#include <cstdlib>

#include "platform/web/page_calls.h"
#include "platform/window.h"

extern "C" void* emscripten_GetProcAddress(const char* name);

namespace moxa::platform {

struct Window::Impl {
  GLAttributes requested;
  int width = 0;
  int height = 0;
};

namespace {

std::string glueError;
int contextToken = 0;

bool PageFullscreenSwitch(Window& /*window*/, bool on, std::string* problem) {
  if (moxa_set_fullscreen(on ? 1 : 0) != 0) return true;
  if (problem != nullptr) *problem = "the browser refused";
  return false;
}

FullscreenSwitch currentSwitch = &PageFullscreenSwitch;

}  // namespace

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Create(const std::string& /*caption*/, int /*x*/, int /*y*/, int width, int height,
                                       const GLAttributes& attributes) {
  std::unique_ptr<Window> window(new Window());
  window->impl_->requested = attributes;
  window->impl_->width = width;
  window->impl_->height = height;
  moxa_canvas_set_size(width, height);
  return window;
}

void Window::Show() {}
void Window::Hide() {}

bool Window::SetFullscreen(bool on, std::string* problem) { return currentSwitch(*this, on, problem); }
bool Window::Fullscreen() const { return moxa_fullscreen() != 0; }
bool Window::SystemFullscreenSwitch(Window& window, bool on, std::string* problem) {
  return PageFullscreenSwitch(window, on, problem);
}

void Window::DrawableSize(int* width, int* height) const {
  *width = moxa_canvas_width();
  *height = moxa_canvas_height();
}

int Window::PixelFormat() const { return impl_->requested.PixelFormat; }
const GLAttributes& Window::RequestedAttributes() const { return impl_->requested; }
GLAttributes Window::ActualAttributes() const {
  GLAttributes given = impl_->requested;
  given.DoubleBuffer = true;
  return given;
}
void* Window::Handle() const { return nullptr; }

FullscreenSwitch SetFullscreenSwitch(FullscreenSwitch fullscreenSwitch) {
  const FullscreenSwitch old = currentSwitch;
  currentSwitch = fullscreenSwitch != nullptr ? fullscreenSwitch : &PageFullscreenSwitch;
  return old;
}

bool MouseCursorShown() { return true; }

int WindowPixelFormat(Window* window) { return window == nullptr ? 0 : window->PixelFormat(); }
GLAttributes WindowActualAttributes(Window* window) {
  return window == nullptr ? GLAttributes{} : window->ActualAttributes();
}

GLContext CreateGLContext(Window* window) {
  if (window == nullptr) {
    glueError = "no canvas";
    return nullptr;
  }
  const GLAttributes& a = window->RequestedAttributes();
  if (moxa_gl_create_context(a.Alpha > 0, a.Depth > 0, a.Stencil > 0) == 0) {
    char* reason = moxa_gl_glue_error();
    glueError = reason != nullptr ? reason : "no WebGL";
    std::free(reason);
    return nullptr;
  }
  return &contextToken;
}

bool MakeGLCurrent(Window* /*window*/, GLContext /*context*/) { return true; }
bool DeleteGLContext(GLContext /*context*/) { return true; }

bool SwapGLWindow(Window* /*window*/) {
  moxa_gl_present();
  return true;
}

bool SetGLSwapInterval(int /*interval*/) { return true; }
void* GetGLProcAddress(const char* name) { return emscripten_GetProcAddress(name); }
// The browser presents once per animation frame, what swap control gives.
std::string WindowSystemExtensions() { return "GLX_EXT_swap_control"; }
std::string LastGLGlueError() { return glueError; }

DisplayMode DesktopDisplayMode() {
  DisplayMode mode;
  mode.BitsPerPixel = 32;
  mode.Width = moxa_screen_width();
  mode.Height = moxa_screen_height();
  mode.RefreshRate = 60;
  return mode;
}

}  // namespace moxa::platform
