#include "platform/window.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/linux/glx_server.h"

namespace moxa::platform {
namespace {

std::string& GlueError() {
  static std::string text;
  return text;
}

void SetGlueError(const std::string& text) { GlueError() = text; }

// The last user of SDL shuts it down whole, which also releases what SDL's
// helpers (D-Bus) hold.
void QuitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The desktop mode is asked for just before the window is made: starting
// SDL's video (an X connection, the input method) twice in a row costs start-up
// time, so the mode's start is held for the window and handed over to it.
bool& VideoHeldForWindow() {
  static bool held = false;
  return held;
}

void HandOverHeldVideo() {
  if (!VideoHeldForWindow()) return;
  VideoHeldForWindow() = false;
  QuitVideo();
}

// The window whose display the GLX extension string is asked of.
Window*& LastWindow() {
  static Window* window = nullptr;
  return window;
}

void SetAttributes(const GLAttributes& a) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.Red);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.Green);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.Blue);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.Alpha);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.Depth);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.Stencil);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, a.AccumRed);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, a.AccumGreen);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, a.AccumBlue);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, a.AccumAlpha);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.Samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.Samples);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, a.DoubleBuffer ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_STEREO, a.Stereo ? 1 : 0);
  // No profile, version or flags are asked for: SDL then makes the context
  // from the window's own visual (glXCreateContext), and such a context is a
  // compatibility one, which the fixed-function pipeline needs. Asking for a
  // profile made SDL choose a configuration of its own for the context.
}

// The window's X visual; 0 when it is not an X11 window.
int VisualOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return 0;
  return static_cast<int>(XVisualIDFromVisual(attributes.visual));
}

// SDL makes the next window with this visual, or chooses one itself for 0.
void AskForVisual(int visual) {
  if (visual == 0) {
    SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(visual));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, text);
}

int GetAttribute(SDL_GLattr attribute) {
  int value = 0;
  if (SDL_GL_GetAttribute(attribute, &value) != 0) return 0;
  return value;
}

Display* X11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) return nullptr;
  if (info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

using QueryExtensionsString = const char* (*)(Display*, int);

QueryExtensionsString GlxQueryExtensionsString() {
  static void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<QueryExtensionsString>(dlsym(library, "glXQueryExtensionsString"));
}

// Xlib calls this when the connection to the X server breaks (the server
// ended, the user logged out). Nothing can be drawn or asked any more and
// Xlib allows no return to the program, so the show ends here, at once: the
// message, then status 1 without running exit handlers, which could wait on
// the dead connection.
int DisplayLost(Display* /*display*/) {
  static const char kMessage[] = "moxa-demo: the connection to the X server was lost; the show ends\n";
  const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)written;
  _exit(1);
}

// How long Show waits at most for a window manager to frame the window.
constexpr Uint64 kFrameWaitMilliseconds = 3000;

// The property's 32-bit items (Xlib hands them out as longs); empty when the
// window has no such property of that type.
std::vector<unsigned long> Property32(Display* display, ::Window window, Atom property, Atom type,
                                      long count) {
  Atom actualType = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, count, False, type, &actualType, &format,
                         &items, &after, &data) == Success &&
      data != nullptr && actualType == type && format == 32) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + items);
  }
  if (data != nullptr) XFree(data);
  return values;
}

// Whether a window manager runs that supports `feature` (EWMH: the root
// names its check window and lists what it supports).
bool ManagerSupports(Display* display, Atom feature) {
  const ::Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  if (check == None || supported == None || feature == None) return false;
  if (Property32(display, root, check, XA_WINDOW, 1).empty()) return false;
  const std::vector<unsigned long> atoms = Property32(display, root, supported, XA_ATOM, 4096);
  return std::find(atoms.begin(), atoms.end(), feature) != atoms.end();
}

// A window manager that puts _NET_FRAME_EXTENTS on the windows it frames.
bool ManagerReportsFrameExtents(Display* display, Atom extents) { return ManagerSupports(display, extents); }

// A window manager that makes windows fullscreen on request
// (_NET_WM_STATE_FULLSCREEN); without one, asking changes nothing on screen.
bool ManagerDoesFullscreen(SDL_Window* window) {
  Display* display = X11Display(window);
  if (display == nullptr) return true;  // not X11: SDL's own way
  return ManagerSupports(display, XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True));
}

// A window manager frames a mapped window and then sets its
// _NET_FRAME_EXTENTS; SDL reports no borders until it has seen that change.
// Returns at once without such a window manager, and after the bound when the
// extents never come.
void WaitForFrameExtents(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
  if (!ManagerReportsFrameExtents(display, extents)) return;
  const Uint64 end = SDL_GetTicks64() + kFrameWaitMilliseconds;
  while (Property32(display, xwindow, extents, XA_CARDINAL, 4).size() != 4) {
    if (SDL_GetTicks64() >= end) return;
    SDL_Delay(5);
  }
  // The property's change event reached this connection before the reply
  // that showed the property: SDL takes the borders from that event.
  SDL_PumpEvents();
}

}  // namespace

struct Window::Impl {
  SDL_Window* window = nullptr;
  GLAttributes attributes;
  int visual = 0;  // the X visual the window really has
  int x = 0, y = 0, width = 0, height = 0;
  bool fullscreen = false;
  // Fullscreen laid out by hand (no window manager): where the window was.
  bool byHand = false;
  WindowRect before;

  bool EnterByHand(std::string* problem);
  void LeaveByHand();
};

bool Window::Impl::EnterByHand(std::string* problem) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds;
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) {
    if (problem != nullptr) *problem = SDL_GetError();
    return false;
  }
  SDL_GetWindowPosition(window, &before.X, &before.Y);
  SDL_GetWindowSize(window, &before.Width, &before.Height);
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  SDL_RaiseWindow(window);
  byHand = true;
  return true;
}

void Window::Impl::LeaveByHand() {
  SDL_SetWindowBordered(window, SDL_TRUE);
  SDL_SetWindowSize(window, before.Width, before.Height);
  SDL_SetWindowPosition(window, before.X, before.Y);
  byHand = false;
}

Window::Window() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Window> Window::Create(const std::string& caption, int x, int y, int width,
                                       int height, const GLAttributes& attributes) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw Error(std::string("Cannot create the window: ") + SDL_GetError());
  HandOverHeldVideo();
  XSetIOErrorHandler(&DisplayLost);
  SetAttributes(attributes);
  AskForVisual(attributes.VisualId);
  SDL_Window* sdlWindow = SDL_CreateWindow(caption.c_str(), x, y, width, height,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  AskForVisual(0);
  if (sdlWindow == nullptr) {
    std::string reason = SDL_GetError();
    if (reason.empty()) {
      char visual[48];
      std::snprintf(visual, sizeof visual, "the display has no visual 0x%x", static_cast<unsigned>(attributes.VisualId));
      reason = visual;
    }
    QuitVideo();
    throw Error("Cannot create the window: " + reason);
  }
  // The window's connection now holds the server; start-up's own can go.
  ReleaseStartUpConnection();
  std::unique_ptr<Window> window(new Window());
  window->impl_->window = sdlWindow;
  window->impl_->visual = VisualOf(sdlWindow);
  window->impl_->attributes = attributes;
  window->impl_->x = x;
  window->impl_->y = y;
  window->impl_->width = width;
  window->impl_->height = height;
  LastWindow() = window.get();
  return window;
}

Window::~Window() {
  if (LastWindow() == this) LastWindow() = nullptr;
  SDL_DestroyWindow(impl_->window);
  QuitVideo();
}

void Window::Show() {
  SDL_ShowWindow(impl_->window);
  WaitForFrameExtents(impl_->window);
  FrameBorders borders;
  if (SDL_GetWindowBordersSize(impl_->window, &borders.Top, &borders.Left, &borders.Bottom,
                               &borders.Right) != 0)
    return;
  if (borders.Top == 0 && borders.Left == 0 && borders.Bottom == 0 && borders.Right == 0) return;
  // The given size is the outer frame's: the client area loses the borders.
  const WindowRect client =
      ClientAreaInFrame({impl_->x, impl_->y, impl_->width, impl_->height}, borders);
  SDL_SetWindowSize(impl_->window, client.Width, client.Height);
  SDL_SetWindowPosition(impl_->window, client.X, client.Y);
}

void Window::Hide() { SDL_HideWindow(impl_->window); }

bool MouseCursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

bool Window::SystemFullscreenSwitch(Window& window, bool on, std::string* problem) {
  Impl& impl = *window.impl_;
  if (on && !ManagerDoesFullscreen(impl.window)) return impl.EnterByHand(problem);
  if (!on && impl.byHand) {
    impl.LeaveByHand();
    return true;
  }
  if (SDL_SetWindowFullscreen(impl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) return true;
  if (problem != nullptr) *problem = SDL_GetError();
  return false;
}

bool Window::SetFullscreen(bool on, std::string* problem) {
  if (on == impl_->fullscreen) return true;
  if (!CurrentFullscreenSwitch()(*this, on, problem)) return false;
  impl_->fullscreen = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  return true;
}

bool Window::Fullscreen() const { return impl_->fullscreen; }

void Window::DrawableSize(int* width, int* height) const {
  SDL_GL_GetDrawableSize(impl_->window, width, height);
}

int Window::PixelFormat() const {
  const int requested = impl_->attributes.VisualId;
  return requested == 0 || requested == impl_->visual ? impl_->attributes.PixelFormat : 0;
}

const GLAttributes& Window::RequestedAttributes() const { return impl_->attributes; }

GLAttributes Window::ActualAttributes() const {
  GLAttributes a;
  a.PixelFormat = PixelFormat();
  a.VisualId = impl_->visual;
  a.Red = GetAttribute(SDL_GL_RED_SIZE);
  a.Green = GetAttribute(SDL_GL_GREEN_SIZE);
  a.Blue = GetAttribute(SDL_GL_BLUE_SIZE);
  a.Alpha = GetAttribute(SDL_GL_ALPHA_SIZE);
  a.Depth = GetAttribute(SDL_GL_DEPTH_SIZE);
  a.Stencil = GetAttribute(SDL_GL_STENCIL_SIZE);
  a.AccumRed = GetAttribute(SDL_GL_ACCUM_RED_SIZE);
  a.AccumGreen = GetAttribute(SDL_GL_ACCUM_GREEN_SIZE);
  a.AccumBlue = GetAttribute(SDL_GL_ACCUM_BLUE_SIZE);
  a.AccumAlpha = GetAttribute(SDL_GL_ACCUM_ALPHA_SIZE);
  a.Samples = GetAttribute(SDL_GL_MULTISAMPLESAMPLES);
  a.DoubleBuffer = GetAttribute(SDL_GL_DOUBLEBUFFER) != 0;
  a.Stereo = GetAttribute(SDL_GL_STEREO) != 0;
  return a;
}

void* Window::Handle() const { return impl_->window; }

int WindowPixelFormat(Window* window) { return window == nullptr ? 0 : window->PixelFormat(); }

GLAttributes WindowActualAttributes(Window* window) {
  return window == nullptr ? GLAttributes{} : window->ActualAttributes();
}

GLContext CreateGLContext(Window* window) {
  if (window == nullptr) {
    SetGlueError("no window");
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(static_cast<SDL_Window*>(window->Handle()));
  if (context == nullptr) SetGlueError(SDL_GetError());
  return context;
}

bool MakeGLCurrent(Window* window, GLContext context) {
  SDL_Window* sdlWindow = window == nullptr ? nullptr : static_cast<SDL_Window*>(window->Handle());
  if (SDL_GL_MakeCurrent(sdlWindow, context) != 0) {
    SetGlueError(SDL_GetError());
    return false;
  }
  return true;
}

bool DeleteGLContext(GLContext context) {
  if (context == nullptr) return false;
  SDL_GL_DeleteContext(context);
  return true;
}

bool SwapGLWindow(Window* window) {
  if (window == nullptr) return false;
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window->Handle()));
  return true;
}

bool SetGLSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

std::string WindowSystemExtensions() {
  Window* window = LastWindow();
  if (window == nullptr) return {};
  Display* display = X11Display(static_cast<SDL_Window*>(window->Handle()));
  QueryExtensionsString query = GlxQueryExtensionsString();
  if (display == nullptr || query == nullptr) return {};
  const char* text = query(display, DefaultScreen(display));
  return text == nullptr ? std::string() : std::string(text);
}

std::string LastGLGlueError() { return GlueError(); }

void ReleaseHeldVideo() { HandOverHeldVideo(); }

DisplayMode DesktopDisplayMode() {
  DisplayMode mode;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return mode;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    mode.BitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(desktop.format));
    mode.Width = desktop.w;
    mode.Height = desktop.h;
    mode.RefreshRate = desktop.refresh_rate;
  }
  if (VideoHeldForWindow())
    QuitVideo();
  else
    VideoHeldForWindow() = true;
  return mode;
}

}  // namespace moxa::platform
