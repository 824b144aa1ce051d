#pragma once
// The X display's GLX framebuffer configurations as plain records, in the
// order the server lists them. Without a display, or without GLX, the list is
// empty and LastConfigListingProblem says why.
//
// ListFramebufferConfigs reads every configuration's attributes in one GLX
// request (GetFBConfigs) on the start-up connection (below): no window is
// needed and no GL driver is loaded, so the driver loads once, for the window. The server's list does not say whether the renderer
// is accelerated: SoftwareRenderer is false in every record, and
// RendererIsSoftware asks the driver.
//
// ListFramebufferConfigsThroughGLX lists the same through the GL library, one
// glXGetFBConfigAttrib per attribute, with SoftwareRenderer filled in. It
// loads the GL driver on a display of its own and keeps the driver loaded
// when it closes that display. It is the reference the one-request listing is
// held to (GLX client libraries keep only the server's configurations that
// their driver can draw into; with Mesa that is all of them).
#include <string>
#include <string_view>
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
std::vector<FramebufferConfig> ListFramebufferConfigsThroughGLX();

class Window;

// True when the renderer reports that it is not hardware accelerated
// (GLX_MESA_query_renderer); false when it cannot say. Asked on the window's
// display when a window is given (its context's driver is loaded there
// already), else on a display of its own, which loads the GL driver and keeps
// it loaded (as ListFramebufferConfigsThroughGLX does).
bool RendererIsSoftware(Window* window);

// The GLX vendor libraries the X server names for its default screen
// (GLX_VENDOR_NAMES_EXT, space-separated), which GLVND reads to choose the
// vendor library that makes contexts: "mesa" for servers whose GLX is Mesa's
// (Xorg's DRI drivers, Xvfb, Xwayland), "nvidia" for NVIDIA's own driver.
// Asked on the start-up connection; "" when there is no display, no GLX, or
// the server names none.
std::string GLXServerVendorNames();

// ListFramebufferConfigs and GLXServerVendorNames share one X connection,
// opened by the first of them and held until this call (the window, once it
// has its own connection, and the Application's end make it): an X server
// resets itself when its last client leaves, and refuses clients while it
// does. Safe to call when nothing is held.
void ReleaseStartUpConnection();

// Whether a context on that server is made by Mesa's GLX, which loads Mesa's
// driver: the vendor GLVND is told to use (`vendorOverride`,
// __GLX_VENDOR_LIBRARY_NAME's value, null when unset) or else the first name
// the server gives is "mesa", and Mesa is not told to render indirectly
// (`alwaysIndirect`, LIBGL_ALWAYS_INDIRECT's value), where it loads no driver.
// A server that names no vendor counts as not Mesa.
bool GLXVendorIsMesa(std::string_view vendorNames, const char* vendorOverride, const char* alwaysIndirect);

// Why the last listing came back empty ("" when it did not).
std::string LastConfigListingProblem();

}  // namespace moxa::platform
