#pragma once
// The display's framebuffer configurations as plain records, in the order the
// window system lists them (X11: GLX framebuffer configurations; Windows:
// pixel formats; browser: the one WebGL drawing buffer). Without a display,
// or without the window system's GL, the list is empty and
// LastConfigListingProblem says why.
//
// On X11, ListFramebufferConfigs reads every configuration's attributes in
// one GLX request (GetFBConfigs) on the start-up connection
// (platform/linux/glx_server.h): no window is needed and no GL driver is
// loaded, so the driver loads once, for the window. The server's list does
// not say whether the renderer is accelerated: SoftwareRenderer is false in
// every record, and RendererIsSoftware asks the driver.
//
// ListFramebufferConfigsThroughGLLibrary lists the same through the GL
// library (X11: one glXGetFBConfigAttrib per attribute), with
// SoftwareRenderer filled in. It loads the GL driver on a display of its own
// and keeps the driver loaded when it closes that display. It is the
// reference the one-request listing is held to (GLX client libraries keep
// only the server's configurations that their driver can draw into; with
// Mesa that is all of them).
#include <string>
#include <vector>

namespace moxa::platform {

struct FramebufferConfig {
  int Id = 0;        // GLX_FBCONFIG_ID
  int VisualId = 0;  // 0: no X visual, so no window can show it
  int BufferSize = 0;
  int Red = 0, Green = 0, Blue = 0, Alpha = 0;
  int Depth = 0, Stencil = 0;
  int AccumRed = 0, AccumGreen = 0, AccumBlue = 0, AccumAlpha = 0;
  int Samples = 0;
  bool DoubleBuffer = false;
  bool Stereo = false;
  bool Rgba = false;        // GLX_RGBA_BIT in the render type
  bool ColorIndex = false;  // GLX_COLOR_INDEX_BIT in the render type
  bool DrawToWindow = false;
  bool DrawToPixmap = false;
  bool DrawToPbuffer = false;
  bool SlowCaveat = false;        // GLX_SLOW_CONFIG
  bool SoftwareRenderer = false;  // the renderer says it is not accelerated
};

std::vector<FramebufferConfig> ListFramebufferConfigs();
std::vector<FramebufferConfig> ListFramebufferConfigsThroughGLLibrary();

class Window;

// True when the renderer reports that it is not hardware accelerated
// (GLX_MESA_query_renderer); false when it cannot say. Asked on the window's
// display when a window is given (its context's driver is loaded there
// already), else on a display of its own, which loads the GL driver and keeps
// it loaded (as ListFramebufferConfigsThroughGLLibrary does).
bool RendererIsSoftware(Window* window);

// Why the last listing came back empty ("" when it did not).
std::string LastConfigListingProblem();

}  // namespace moxa::platform
