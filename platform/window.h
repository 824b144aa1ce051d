#pragma once
// The window and the window system's OpenGL glue (SDL2 over X11/GLX).
//
// Start-up order on X11: the framebuffer configurations are listed and ranked
// first (platform/framebuffer_configs.h), the window is made with the winner's
// attributes (Window::Create), then the context is made on it
// (CreateGLContext) and made current (MakeGLCurrent). Nothing here loads the
// program's OpenGL entry points; gr/opengl.h does, using GetGLProcAddress.
#include <memory>
#include <string>

namespace moxa::platform {

// An OpenGL context of the window system; null means none.
using GLContext = void*;

// A window's rectangle in screen coordinates.
struct WindowRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};
// The widths of a window manager's frame (caption included) around a client area.
struct FrameBorders {
  int Top = 0, Left = 0, Bottom = 0, Right = 0;
};
// The client area of a window whose outer frame is `outer`: inside it by the
// borders, never smaller than 1 x 1.
WindowRect ClientAreaInFrame(const WindowRect& outer, const FrameBorders& borders);

// The framebuffer a window is made with. PixelFormat is the number of the
// ranked configuration the values came from, VisualId its X visual (0: the
// window system chooses one by the values).
struct GLAttributes {
  int PixelFormat = 0;
  int VisualId = 0;
  int Red = 0, Green = 0, Blue = 0, Alpha = 0;
  int Depth = 0, Stencil = 0;
  int AccumRed = 0, AccumGreen = 0, AccumBlue = 0, AccumAlpha = 0;
  int Samples = 0;
  bool DoubleBuffer = false;
  bool Stereo = false;
};

class Window {
 public:
  // From the first window on, losing the connection to the X server ends the
  // process within the frame that notices it: "moxa-demo: the connection to
  // the X server was lost; the show ends" on standard error, status 1.
  //
  // Makes a hidden, sizeable OpenGL window whose client area is width x height
  // at x, y; the user can resize and maximise it. The window gets the
  // attributes' visual when one is given, and its contexts are made from the
  // window's own visual, so they draw with the configuration that was ranked.
  // Throws Error("Cannot create the window: <reason>") when SDL cannot, or
  // when the display has no such visual.
  static std::unique_ptr<Window> Create(const std::string& caption, int x, int y, int width,
                                        int height, const GLAttributes& attributes);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the window so that its outer frame is width x height at x, y
  // (the values given to Create); without a window manager frame the client
  // area is the whole window. Under a window manager that reports its frame
  // (_NET_FRAME_EXTENTS) this waits, at most a few seconds, until it has
  // framed the window; without one it does not wait.
  void Show();
  void Hide();
  // Switches between the window and fullscreen on the desktop's current mode
  // (the display mode is never changed, so leaving needs no restore). The
  // mouse cursor is hidden in fullscreen and shown in the window. Without a
  // window manager to ask, the window is made borderless and laid over the
  // whole display itself, and put back where it was on the way out. False,
  // the window left as it was and `problem` saying why, when the window
  // system refuses.
  bool SetFullscreen(bool on, std::string* problem);
  bool Fullscreen() const;
  // The window system's own switch, which SetFullscreen uses by default
  // (SetFullscreenSwitch): through the window manager, or by hand without one.
  static bool SystemFullscreenSwitch(Window& window, bool on, std::string* problem);
  // The GL drawable's size in pixels (the client area).
  void DrawableSize(int* width, int* height) const;
  // The requested pixel format's number when the window really has the
  // requested visual (or none was requested), else 0.
  int PixelFormat() const;
  const GLAttributes& RequestedAttributes() const;
  // What the window system gave, read with a context current; VisualId is
  // the window's own visual.
  GLAttributes ActualAttributes() const;
  // The SDL window, for platform/ code only.
  void* Handle() const;

 private:
  Window();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What Window::SetFullscreen asks to switch; tests put in one that refuses.
// Returns the one it replaces.
using FullscreenSwitch = bool (*)(Window& window, bool on, std::string* problem);
FullscreenSwitch SetFullscreenSwitch(FullscreenSwitch fullscreenSwitch);
// The one SetFullscreen asks now (on the desktop targets).
FullscreenSwitch CurrentFullscreenSwitch();
// Whether the mouse cursor shows over the program's windows.
bool MouseCursorShown();

// The glue the binding's window-system table points at by default.
int WindowPixelFormat(Window* window);                 // 0 for a null window
GLAttributes WindowActualAttributes(Window* window);   // all 0 for a null window
GLContext CreateGLContext(Window* window);             // null on failure, see LastGLGlueError
bool MakeGLCurrent(Window* window, GLContext context); // (null, null) releases the current one
bool DeleteGLContext(GLContext context);
bool SwapGLWindow(Window* window);
bool SetGLSwapInterval(int interval);
void* GetGLProcAddress(const char* name);              // glXGetProcAddressARB
std::string WindowSystemExtensions();                  // GLX's or WGL's, of the window's display; "" before a window
std::string LastGLGlueError();

// The desktop's display mode: bits per pixel, size and refresh rate; all 0
// when no display can be asked.
struct DisplayMode {
  int BitsPerPixel = 0;
  int Width = 0;
  int Height = 0;
  int RefreshRate = 0;
};
// SDL's video stays started after the call, for the window made next
// (Window::Create takes it over); ReleaseHeldVideo lets it go when no window
// follows (the Application's end does).
DisplayMode DesktopDisplayMode();
void ReleaseHeldVideo();

}  // namespace moxa::platform
