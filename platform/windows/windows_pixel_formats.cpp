// The pixel formats of the display as plain records: DescribePixelFormat over
// every format of a hidden probe window's device context, numbered from 1 as
// Windows numbers them (so a record's number is what SetPixelFormat takes).
// Whether a format is generic (software) or generic-accelerated is in its
// descriptor's flags: either counts as not accelerated, as SlowCaveat does
// for GLX configurations; RendererIsSoftware has nothing to add.
#include "platform/windows/win32.h"

#include <memory>

#include "platform/framebuffer_configs.h"
#include "platform/windows/wgl.h"

namespace moxa::platform {
namespace {

constexpr char kProbeClass[] = "MoxaPixelFormatProbe";
// A count beyond this is not a real list: nothing is sized from it.
constexpr int kMaxPixelFormats = 65536;

std::string& Problem() {
  static std::string text;
  return text;
}

struct ProbeWindow {
  HWND window = nullptr;
  HDC dc = nullptr;
  ~ProbeWindow() {
    if (dc != nullptr) ReleaseDC(window, dc);
    if (window != nullptr) DestroyWindow(window);
  }
};

bool RegisterProbeClass() {
  WNDCLASSA probeClass{};
  probeClass.style = CS_OWNDC;
  probeClass.lpfnWndProc = DefWindowProcA;
  probeClass.hInstance = GetModuleHandleA(nullptr);
  probeClass.lpszClassName = kProbeClass;
  return RegisterClassA(&probeClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

FramebufferConfig Record(int index, const PIXELFORMATDESCRIPTOR& pfd) {
  FramebufferConfig c;
  const DWORD flags = pfd.dwFlags;
  c.Id = index;
  c.DrawToWindow = (flags & PFD_DRAW_TO_WINDOW) != 0;
  c.VisualId = c.DrawToWindow ? index : 0;
  c.BufferSize = pfd.cColorBits;
  c.Red = pfd.cRedBits;
  c.Green = pfd.cGreenBits;
  c.Blue = pfd.cBlueBits;
  c.Alpha = pfd.cAlphaBits;
  c.Depth = pfd.cDepthBits;
  c.Stencil = pfd.cStencilBits;
  c.AccumRed = pfd.cAccumRedBits;
  c.AccumGreen = pfd.cAccumGreenBits;
  c.AccumBlue = pfd.cAccumBlueBits;
  c.AccumAlpha = pfd.cAccumAlphaBits;
  c.DoubleBuffer = (flags & PFD_DOUBLEBUFFER) != 0;
  c.Stereo = (flags & PFD_STEREO) != 0;
  c.Rgba = pfd.iPixelType == PFD_TYPE_RGBA;
  c.ColorIndex = pfd.iPixelType == PFD_TYPE_COLORINDEX;
  c.DrawToPixmap = (flags & PFD_DRAW_TO_BITMAP) != 0;
  c.SlowCaveat = (flags & (PFD_GENERIC_FORMAT | PFD_GENERIC_ACCELERATED)) != 0;
  return c;
}

std::vector<FramebufferConfig> Describe(HDC dc) {
  PIXELFORMATDESCRIPTOR pfd{};
  const int count = DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
  if (count <= 0 || count > kMaxPixelFormats) {
    Problem() = count <= 0 ? "DescribePixelFormat lists no pixel format (" + windows::LastErrorText() + ")"
                           : "DescribePixelFormat lists " + std::to_string(count) + " pixel formats";
    return {};
  }
  std::vector<FramebufferConfig> configs;
  configs.reserve(static_cast<size_t>(count));
  for (int index = 1; index <= count; ++index) {
    pfd = PIXELFORMATDESCRIPTOR{};
    if (DescribePixelFormat(dc, index, sizeof pfd, &pfd) == 0) {
      Problem() = "DescribePixelFormat fails for format " + std::to_string(index) + " (" +
                  windows::LastErrorText() + ")";
      return {};
    }
    configs.push_back(Record(index, pfd));
  }
  return configs;
}

}  // namespace

std::vector<FramebufferConfig> ListFramebufferConfigs() {
  Problem().clear();
  // The system's OpenGL must be there before formats mean anything.
  if (windows::Wgl() == nullptr) {
    Problem() = windows::WglProblem();
    return {};
  }
  if (!RegisterProbeClass()) {
    Problem() = "cannot register the probe window's class (" + windows::LastErrorText() + ")";
    return {};
  }
  ProbeWindow probe;
  probe.window = CreateWindowExA(0, kProbeClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  if (probe.window != nullptr) probe.dc = GetDC(probe.window);
  if (probe.dc == nullptr) {
    Problem() = "cannot make the probe window (" + windows::LastErrorText() + ")";
    return {};
  }
  return Describe(probe.dc);
}

std::vector<FramebufferConfig> ListFramebufferConfigsThroughGLLibrary() { return ListFramebufferConfigs(); }

bool RendererIsSoftware(Window* /*window*/) { return false; }

std::string LastConfigListingProblem() { return Problem(); }

}  // namespace moxa::platform
