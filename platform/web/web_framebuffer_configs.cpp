// A browser offers one kind of WebGL drawing buffer, asked for by attributes
// when the context is made: listed here as the one configuration, 8-bit RGBA
// (destination alpha for the wipes), 24-bit depth, 8-bit stencil, double
// buffered (the browser presents the buffer after each animation frame).
#include "platform/framebuffer_configs.h"

namespace moxa::platform {

std::vector<FramebufferConfig> ListFramebufferConfigs() {
  FramebufferConfig config;
  config.Id = 1;
  config.VisualId = 1;
  config.BufferSize = 32;
  config.Red = config.Green = config.Blue = config.Alpha = 8;
  config.Depth = 24;
  config.Stencil = 8;
  config.DoubleBuffer = true;
  config.Rgba = true;
  config.DrawToWindow = true;
  return {config};
}

std::string LastConfigListingProblem() { return {}; }

// The browser draws with the GPU or its own software fallback; it does not say which.
bool RendererIsSoftware(Window* /*window*/) { return false; }

}  // namespace moxa::platform
