// The floor for start-up on Windows: a bare program that makes a window of
// the demo's size at 0, 0 with a double-buffered RGBA pixel format (depth 24,
// stencil 8) and an OpenGL context on it, clears it, swaps once and exits.
// scripts/bench-windows runs it side by side with the demo under Wine. It is
// a measuring stick, not part of the demo, so it talks to Win32 and OpenGL
// directly, linked against opengl32.
// The Windows build defines these for the whole program (cmake/windows.cmake)
// so that <GL/gl.h> does without <windows.h>; here <windows.h> defines them.
#undef WINGDIAPI
#undef APIENTRY
#undef CALLBACK
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>

namespace {

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int Fail(const char* what) {
  std::fprintf(stderr, "bare_wgl: %s failed (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int main() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.lpszClassName = "bare_wgl";
  if (RegisterClassA(&windowClass) == 0) return Fail("RegisterClass");
  const HWND window = CreateWindowExA(0, "bare_wgl", "bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                      nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return Fail("CreateWindowEx");
  const HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR wanted = {};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 32;
  wanted.cAlphaBits = 8;
  wanted.cDepthBits = 24;
  wanted.cStencilBits = 8;
  const int format = ChoosePixelFormat(dc, &wanted);
  if (format == 0 || !SetPixelFormat(dc, format, &wanted)) return Fail("SetPixelFormat");
  const HGLRC context = wglCreateContext(dc);
  if (context == nullptr || !wglMakeCurrent(dc, context)) return Fail("wglCreateContext");
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SwapBuffers(dc);
  glFinish();
  // scripts/bench-windows times the process from its start to this line.
  std::fputs("presented\n", stderr);
  std::fflush(stderr);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}
