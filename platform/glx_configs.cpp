/*
 * Reads the default X screen's GLX framebuffer configurations into plain records, reaching GLX
 * only through dlopen and dlsym. A listing fills a table of entry points, opens a display of its
 * own, fetches the configuration array and describes each element, then stamps one answer about
 * acceleration on all the records. Whatever leaves the list empty is noted in a static string that
 * the next listing clears, so the reason has to be read before listing again.
 */
#include "platform/glx_configs.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>
#include <string_view>

#include "platform/app.h"

namespace moxa::platform {
namespace {

// GLX through dlsym: the program never links libGL.
struct GlxEntries {
  GLXFBConfig* (*GetFBConfigs)(Display*, int, int*) = nullptr;
  int (*GetFBConfigAttrib)(Display*, GLXFBConfig, int, int*) = nullptr;
  const char* (*QueryExtensionsString)(Display*, int) = nullptr;
  void* (*GetProcAddress)(const GLubyte*) = nullptr;
};

// The library is opened on the first call and its handle kept in a static, so a failed open is not
// retried later. Only the two configuration entries decide success; the other two may stay null,
// which RendererAccelerated checks for.
bool LoadGlx(GlxEntries& glx) {
  static void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  glx.GetFBConfigs = reinterpret_cast<decltype(glx.GetFBConfigs)>(dlsym(library, "glXGetFBConfigs"));
  glx.GetFBConfigAttrib =
      reinterpret_cast<decltype(glx.GetFBConfigAttrib)>(dlsym(library, "glXGetFBConfigAttrib"));
  glx.QueryExtensionsString = reinterpret_cast<decltype(glx.QueryExtensionsString)>(
      dlsym(library, "glXQueryExtensionsString"));
  glx.GetProcAddress =
      reinterpret_cast<decltype(glx.GetProcAddress)>(dlsym(library, "glXGetProcAddressARB"));
  return glx.GetFBConfigs != nullptr && glx.GetFBConfigAttrib != nullptr;
}

std::string& Problem() {
  static std::string text;
  return text;
}

// Compares whole space-separated names, since a plain substring search would accept a longer name
// that merely begins alike. Looking for "A" in "AB A": the first piece is "AB", no match, start
// moves to 3, and the last piece "A" matches.
bool HasExtension(const char* extensions, std::string_view name) {
  if (extensions == nullptr) return false;
  std::string_view list(extensions);
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(' ', start);
    // The last name has no space after it, so it ends with the list.
    if (end == std::string_view::npos) end = list.size();
    if (list.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

// False when the renderer reports that it is not hardware accelerated.
bool RendererAccelerated(const GlxEntries& glx, Display* display, int screen) {
  // Every case in which the driver cannot be asked counts as accelerated; only an explicit zero
  // from the query makes the records say software.
  if (glx.QueryExtensionsString == nullptr || glx.GetProcAddress == nullptr) return true;
  if (!HasExtension(glx.QueryExtensionsString(display, screen), "GLX_MESA_query_renderer"))
    return true;
  using Query = Bool (*)(Display*, int, int, int, unsigned int*);
  auto query = reinterpret_cast<Query>(
      glx.GetProcAddress(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
  unsigned int accelerated = 1;
  if (query == nullptr || !query(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, &accelerated))
    return true;
  return accelerated != 0;
}

FramebufferConfig Describe(const GlxEntries& glx, Display* display, GLXFBConfig config) {
  // A failed attribute query reads as 0, which becomes a zero size or a false flag in the record.
  auto get = [&](int attribute) {
    int value = 0;
    if (glx.GetFBConfigAttrib(display, config, attribute, &value) != Success) return 0;
    return value;
  };
  FramebufferConfig c;
  c.Id = get(GLX_FBCONFIG_ID);
  c.VisualId = get(GLX_VISUAL_ID);
  c.BufferSize = get(GLX_BUFFER_SIZE);
  c.Red = get(GLX_RED_SIZE);
  c.Green = get(GLX_GREEN_SIZE);
  c.Blue = get(GLX_BLUE_SIZE);
  c.Alpha = get(GLX_ALPHA_SIZE);
  c.Depth = get(GLX_DEPTH_SIZE);
  c.Stencil = get(GLX_STENCIL_SIZE);
  c.AccumRed = get(GLX_ACCUM_RED_SIZE);
  c.AccumGreen = get(GLX_ACCUM_GREEN_SIZE);
  c.AccumBlue = get(GLX_ACCUM_BLUE_SIZE);
  c.AccumAlpha = get(GLX_ACCUM_ALPHA_SIZE);
  c.Samples = get(GLX_SAMPLES);
  c.DoubleBuffer = get(GLX_DOUBLEBUFFER) != 0;
  c.Stereo = get(GLX_STEREO) != 0;
  // Render type and drawable type are bit masks, so one configuration can set several of these
  // flags at once.
  const int renderType = get(GLX_RENDER_TYPE);
  c.Rgba = (renderType & GLX_RGBA_BIT) != 0;
  c.ColorIndex = (renderType & GLX_COLOR_INDEX_BIT) != 0;
  const int drawable = get(GLX_DRAWABLE_TYPE);
  // The window bit alone is not enough: a window needs an X visual, and visual id 0 means there is
  // none.
  c.DrawToWindow = (drawable & GLX_WINDOW_BIT) != 0 && c.VisualId != 0;
  c.DrawToPixmap = (drawable & GLX_PIXMAP_BIT) != 0;
  c.DrawToPbuffer = (drawable & GLX_PBUFFER_BIT) != 0;
  c.SlowCaveat = get(GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
  return c;
}

}  // namespace

std::vector<FramebufferConfig> ListFramebufferConfigs() {
  std::vector<FramebufferConfig> list;
  Problem().clear();
  GlxEntries glx;
  if (!LoadGlx(glx)) {
    Problem() = "libGL.so.1 with GLX cannot be loaded";
    return list;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    Problem() = "no X display";
    return list;
  }
  const int screen = DefaultScreen(display);
  int count = 0;
  GLXFBConfig* configs = glx.GetFBConfigs(display, screen, &count);
  const bool software = !RendererAccelerated(glx, display, screen);
  for (int i = 0; configs != nullptr && i < count; ++i) {
    list.push_back(Describe(glx, display, configs[i]));
    list.back().SoftwareRenderer = software;
  }
  // The array belongs to the caller and is released with XFree; the records hold copied values and
  // outlive it.
  if (configs != nullptr) XFree(configs);
  if (list.empty()) Problem() = "the X display offers no GLX framebuffer configuration";
  // Listing loaded the GL driver for this connection; closing it would unload
  // the driver, and the window's context would load it all over again.
  KeepGLDriverLoaded();
  XCloseDisplay(display);
  return list;
}

std::string LastConfigListingProblem() { return Problem(); }

}  // namespace moxa::platform
