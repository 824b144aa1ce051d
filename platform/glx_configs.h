#pragma once
// The X display's GLX framebuffer configurations as plain records, in the
// order the server lists them. Listing opens its own display connection and
// closes it again (no window is needed); the GL driver it loads stays loaded,
// so the window's context does not load it a second time. Without a display,
// or without GLX, the list is empty.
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

// Why the last listing came back empty ("" when it did not).
std::string LastConfigListingProblem();

}  // namespace moxa::platform
