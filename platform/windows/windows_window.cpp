// The window and WGL on Windows: a window class and CreateWindowEx (the
// given size is the outer frame's, as Windows sizes windows), the ranked
// pixel format set with SetPixelFormat, the context with wglCreateContext,
// SwapBuffers, wglSwapIntervalEXT; fullscreen as a borderless popup over the
// monitor on the desktop's own mode, which is never changed.
#include "platform/windows/win32.h"

#include <windowsx.h>

#include <sstream>

#include "platform/error.h"
#include "platform/window.h"
#include "platform/windows/event_queue.h"
#include "platform/windows/wgl.h"

namespace moxa::platform {
namespace {

constexpr char kWindowClass[] = "MoxaDemoWindow";
// No WS_VISIBLE among these bits, so a new window stays hidden until Show, or a fullscreen switch,
// shows it.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr unsigned kGLExtensions = 0x1F03;  // GL_EXTENSIONS, for glGetString

// The text of the last failure in the GL calls below, read through LastGLGlueError. A later
// success does not clear it, so it tells something only right after a call that set it has failed.
std::string& GlueError() {
  static std::string text;
  return text;
}

void SetGlueError(const std::string& text) { GlueError() = text; }

// One flag for the whole process, not one for each window, since WindowProcedure has no Window
// object to ask. SetFullscreen sets it and the Window destructor clears it.
bool& CursorHidden() {
  static bool hidden = false;
  return hidden;
}

// The position is packed in lParam as two signed 16-bit halves. The signed macros matter during a
// captured drag: 5 pixels left of the client area the low half is 0xFFFB, which must read as -5
// and not 65531.
void QueuePointer(windows::QueuedEvent::TKind kind, LPARAM lParam) {
  windows::QueuedEvent event;
  event.Kind = kind;
  event.X = GET_X_LPARAM(lParam);
  event.Y = GET_Y_LPARAM(lParam);
  windows::QueueEvent(event);
}

// Turns messages into queued events and touches no Window object, so it also works for the
// messages that arrive while CreateWindowExA is still running. A case that returns has dealt with
// the message; one that breaks passes it on to the system's default handling.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Only queued: the default handling would destroy the window here, while the Window object
      // still holds its handle. The destructor does that instead.
      windows::QueueEvent({windows::QueuedEvent::TKind::Close});
      return 0;
    case WM_KEYDOWN:
      windows::QueueKeyMessage(wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // F10 and keys pressed with Alt arrive here rather than as WM_KEYDOWN. The key is queued
      // first, so Alt+F4 gives a key event as well as the Close event that follows from the
      // default handling.
      windows::QueueKeyMessage(wParam, lParam);
      // Alt+F4 still closes the window, through the system's own handling.
      if (wParam == VK_F4) break;
      return 0;
    case WM_SYSCOMMAND:
      // Alt alone would enter the (absent) menu and swallow the next key.
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      // The system uses the low four bits of wParam itself, hence the mask above. The other
      // commands, such as move, size and close, need the default handling.
      break;
    case WM_LBUTTONDOWN:
      // Drags go on outside the window until the button is released.
      SetCapture(window);
      QueuePointer(windows::QueuedEvent::TKind::Click, lParam);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      QueuePointer(windows::QueuedEvent::TKind::Release, lParam);
      return 0;
    case WM_MOUSEMOVE:
      // Moves without the left button are dropped, so they do not fill the queue.
      if ((wParam & MK_LBUTTON) != 0) QueuePointer(windows::QueuedEvent::TKind::Drag, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      windows::QueueWheelMessage(wParam);
      return 0;
    case WM_SETCURSOR:
      // Only over the client area: the frame keeps its own cursors. TRUE ends the handling, where
      // the default would put the class's arrow back.
      if (CursorHidden() && LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // OpenGL draws every pixel
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The program's icon (its resource script's first icon) at the system's size
// for the metrics given; the generic one in a program without it (the unit tests).
HICON ProgramIcon(int widthMetric, int heightMetric) {
  constexpr int kProgramIcon = 1;
  // LR_SHARED leaves the icon with the system, so nobody here has to destroy it.
  auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                             GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                             LR_DEFAULTCOLOR | LR_SHARED));
  return icon != nullptr ? icon : LoadIcon(nullptr, IDI_APPLICATION);
}

bool RegisterWindowClass() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // CS_OWNDC gives each window one DC for its whole life. The pixel format set on it stays, and
  // DeviceContext may call GetDC repeatedly without a ReleaseDC.
  windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.lpszClassName = kWindowClass;
  // Create registers on every call, so from the second window on the class already exists, which
  // counts as success.
  return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

GLAttributes AttributesOf(int index, const PIXELFORMATDESCRIPTOR& pfd) {
  GLAttributes a;
  a.PixelFormat = index;
  a.Red = pfd.cRedBits;
  a.Green = pfd.cGreenBits;
  a.Blue = pfd.cBlueBits;
  a.Alpha = pfd.cAlphaBits;
  a.Depth = pfd.cDepthBits;
  a.Stencil = pfd.cStencilBits;
  a.AccumRed = pfd.cAccumRedBits;
  a.AccumGreen = pfd.cAccumGreenBits;
  a.AccumBlue = pfd.cAccumBlueBits;
  a.AccumAlpha = pfd.cAccumAlphaBits;
  a.DoubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) != 0;
  a.Stereo = (pfd.dwFlags & PFD_STEREO) != 0;
  return a;
}

// A null window gives a null DC, which the callers either report as a failure or pass on to
// release the current context.
HDC DeviceContext(Window* window) {
  return window == nullptr ? nullptr : GetDC(static_cast<HWND>(window->Handle()));
}

}  // namespace

struct Window::Impl {
  HWND window = nullptr;
  HDC dc = nullptr;  // the class's own DC: valid as long as the window
  // As asked for in Create; ActualAttributes asks the system what the format really has.
  GLAttributes attributes;
  bool fullscreen = false;
  // Where the window was, and its style, before fullscreen.
  LONG_PTR styleBefore = 0;
  // The outer frame in screen coordinates, filled only by a switch to fullscreen.
  RECT rectBefore{};
};

Window::Window() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Window> Window::Create(const std::string& caption, int x, int y, int width, int height,
                                       const GLAttributes& attributes) {
  if (!RegisterWindowClass()) throw Error("Cannot create the window: " + windows::LastErrorText());
  // Owned from here on, so a throw further down runs the destructor, which destroys the system
  // window if it was made by then.
  std::unique_ptr<Window> window(new Window());
  Impl& impl = *window->impl_;
  impl.attributes = attributes;
  impl.window = CreateWindowExA(WS_EX_APPWINDOW, kWindowClass, caption.c_str(), kWindowStyle, x, y, width, height,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (impl.window == nullptr) throw Error("Cannot create the window: " + windows::LastErrorText());
  impl.dc = GetDC(impl.window);
  // SetPixelFormat wants the format's description beside its index, so it is fetched first.
  // Windows lets a window's pixel format be set only once; another format needs a new window.
  PIXELFORMATDESCRIPTOR pfd{};
  if (impl.dc == nullptr || DescribePixelFormat(impl.dc, attributes.PixelFormat, sizeof pfd, &pfd) == 0 ||
      !SetPixelFormat(impl.dc, attributes.PixelFormat, &pfd))
    throw Error("Cannot create the window: pixel format " + std::to_string(attributes.PixelFormat) +
                " cannot be set (" + windows::LastErrorText() + ")");
  return window;
}

Window::~Window() {
  if (impl_->window != nullptr) DestroyWindow(impl_->window);
  // A window closed while fullscreen would otherwise leave the cursor hidden over the next one.
  CursorHidden() = false;
}

void Window::Show() {
  ShowWindow(impl_->window, SW_SHOW);
  UpdateWindow(impl_->window);
  SetForegroundWindow(impl_->window);
}

void Window::Hide() { ShowWindow(impl_->window, SW_HIDE); }

bool MouseCursorShown() { return !CursorHidden(); }

// Changes only the window's style and place; the fullscreen flag and the cursor are
// SetFullscreen's part. Switching off relies on the style and rectangle saved by an earlier
// successful switch on.
bool Window::SystemFullscreenSwitch(Window& window, bool on, std::string* problem) {
  Impl& impl = *window.impl_;
  if (!on) {
    SetWindowLongPtrA(impl.window, GWL_STYLE, impl.styleBefore);
    const RECT& r = impl.rectBefore;
    // SWP_FRAMECHANGED makes the system work out the frame again; without it the changed style
    // would not take effect.
    SetWindowPos(impl.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    return true;
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // Both queries come before any change, so a failure leaves the window as it was.
  if (!GetWindowRect(impl.window, &impl.rectBefore) ||
      !GetMonitorInfoA(MonitorFromWindow(impl.window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    if (problem != nullptr) *problem = windows::LastErrorText();
    return false;
  }
  impl.styleBefore = GetWindowLongPtrA(impl.window, GWL_STYLE);
  // Only the frame's bits are swapped for WS_POPUP; others, such as WS_VISIBLE, stay.
  SetWindowLongPtrA(impl.window, GWL_STYLE, (impl.styleBefore & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
  const RECT& m = monitor.rcMonitor;
  // The monitor's corner need not be 0, 0: one to the left of the primary may span -1920 to 0,
  // which gives a width of 0 - (-1920) = 1920.
  SetWindowPos(impl.window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  return true;
}

bool Window::SetFullscreen(bool on, std::string* problem) {
  // A repeated switch on must not reach the switch, which would save the fullscreen rectangle as
  // the one to return to.
  if (on == impl_->fullscreen) return true;
  // On failure the flag and the cursor keep their state, in step with the window.
  if (!CurrentFullscreenSwitch()(*this, on, problem)) return false;
  impl_->fullscreen = on;
  CursorHidden() = on;
  // The cursor changes at once, not with the mouse's next move.
  if (on) SetCursor(nullptr);
  return true;
}

bool Window::Fullscreen() const { return impl_->fullscreen; }

// The client area, without frame and title bar: in a window it is smaller than the size given to
// Create.
void Window::DrawableSize(int* width, int* height) const {
  RECT client{};
  GetClientRect(impl_->window, &client);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
}

int Window::PixelFormat() const { return GetPixelFormat(impl_->dc); }

const GLAttributes& Window::RequestedAttributes() const { return impl_->attributes; }

GLAttributes Window::ActualAttributes() const {
  const int index = GetPixelFormat(impl_->dc);
  PIXELFORMATDESCRIPTOR pfd{};
  // Index 0 means that no format is set or the query failed; the answer is then default
  // attributes.
  if (index <= 0 || DescribePixelFormat(impl_->dc, index, sizeof pfd, &pfd) == 0) return GLAttributes{};
  return AttributesOf(index, pfd);
}

void* Window::Handle() const { return impl_->window; }

int WindowPixelFormat(Window* window) { return window == nullptr ? 0 : window->PixelFormat(); }

GLAttributes WindowActualAttributes(Window* window) {
  return window == nullptr ? GLAttributes{} : window->ActualAttributes();
}

GLContext CreateGLContext(Window* window) {
  const windows::WglFunctions* wgl = windows::Wgl();
  if (wgl == nullptr) {
    SetGlueError(windows::WglProblem());
    return nullptr;
  }
  // Create has already set the pixel format on this DC, which wglCreateContext requires.
  HDC dc = DeviceContext(window);
  if (dc == nullptr) {
    SetGlueError("no window");
    return nullptr;
  }
  HGLRC context = wgl->CreateContext(dc);
  if (context == nullptr) SetGlueError("wglCreateContext fails (" + windows::LastErrorText() + ")");
  return context;
}

// A null context releases the thread's current one; the window may then be null too.
bool MakeGLCurrent(Window* window, GLContext context) {
  const windows::WglFunctions* wgl = windows::Wgl();
  if (wgl == nullptr) {
    SetGlueError(windows::WglProblem());
    return false;
  }
  if (!wgl->MakeCurrent(DeviceContext(window), static_cast<HGLRC>(context))) {
    SetGlueError("wglMakeCurrent fails (" + windows::LastErrorText() + ")");
    return false;
  }
  return true;
}

bool DeleteGLContext(GLContext context) {
  const windows::WglFunctions* wgl = windows::Wgl();
  // Returns false without setting the glue error text.
  if (context == nullptr || wgl == nullptr) return false;
  return wgl->DeleteContext(static_cast<HGLRC>(context)) != FALSE;
}

bool SwapGLWindow(Window* window) {
  HDC dc = DeviceContext(window);
  return dc != nullptr && SwapBuffers(dc) != FALSE;
}

void* GetGLProcAddress(const char* name) {
  const windows::WglFunctions* wgl = windows::Wgl();
  if (wgl == nullptr) return nullptr;
  void* entry = reinterpret_cast<void*>(wgl->GetProcAddress(name));
  // Some drivers answer small numbers, or -1, for names they do not know.
  const auto value = reinterpret_cast<intptr_t>(entry);
  // The signed compare catches -1, 0, 1, 2 and 3 in one range, so callers need to test for null
  // only.
  return value >= -1 && value <= 3 ? nullptr : entry;
}

bool SetGLSwapInterval(int interval) {
  using SwapInterval = BOOL(WINAPI*)(int);
  // Looked up on each call, as WGL entry points belong to the current context; without one, or
  // without the extension, the result is false.
  const auto swapInterval = reinterpret_cast<SwapInterval>(GetGLProcAddress("wglSwapIntervalEXT"));
  return swapInterval != nullptr && swapInterval(interval) != FALSE;
}

// The window system's extensions, for the current context: WGL's own string
// (wglGetExtensionsStringARB, else ...EXT) and the WGL_ names that the GL
// string lists (some drivers list WGL_EXT_swap_control only there).
std::string WindowSystemExtensions() {
  const windows::WglFunctions* wgl = windows::Wgl();
  // Both the lookups and the GL string need a current context.
  if (wgl == nullptr || wgl->GetCurrentContext() == nullptr) return {};
  std::string names;
  using ExtensionsARB = const char*(WINAPI*)(HDC);
  using ExtensionsEXT = const char*(WINAPI*)();
  if (auto arb = reinterpret_cast<ExtensionsARB>(GetGLProcAddress("wglGetExtensionsStringARB"))) {
    if (const char* text = arb(wgl->GetCurrentDC())) names = text;
  } else if (auto ext = reinterpret_cast<ExtensionsEXT>(GetGLProcAddress("wglGetExtensionsStringEXT"))) {
    if (const char* text = ext()) names = text;
  }
  const auto* gl = reinterpret_cast<const char*>(wgl->GetString(kGLExtensions));
  // A null string must not reach the stream, so it becomes an empty one.
  std::istringstream words(gl != nullptr ? gl : "");
  // The spaces around both sides make whole names match: otherwise WGL_EXT_swap_control would be
  // taken as listed when only WGL_EXT_swap_control_tear is.
  for (std::string word; words >> word;)
    if (word.rfind("WGL_", 0) == 0 && (" " + names + " ").find(" " + word + " ") == std::string::npos)
      names += (names.empty() ? "" : " ") + word;
  return names;
}

std::string LastGLGlueError() { return GlueError(); }

// Windows reports a refresh of 0 or 1 when it means "the hardware's default":
// unknown, which the frame pacer takes as 60 Hz.
DisplayMode DesktopDisplayMode() {
  DEVMODEA mode{};
  // The system reads dmSize to know which version of the structure it fills.
  mode.dmSize = sizeof mode;
  DisplayMode desktop;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return desktop;
  desktop.BitsPerPixel = static_cast<int>(mode.dmBitsPerPel);
  desktop.Width = static_cast<int>(mode.dmPelsWidth);
  desktop.Height = static_cast<int>(mode.dmPelsHeight);
  desktop.RefreshRate = mode.dmDisplayFrequency > 1 ? static_cast<int>(mode.dmDisplayFrequency) : 0;
  return desktop;
}

void ReleaseHeldVideo() {}

}  // namespace moxa::platform
