#include "platform/framebuffer_configs.h"
#include "platform/linux/glx_server.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <xcb/glx.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/app.h"
#include "platform/extension_list.h"
#include "platform/window.h"

namespace moxa::platform {
namespace {

// GLX through dlsym: the program never links libGL.
struct GlxEntries {
  GLXFBConfig* (*GetFBConfigs)(Display*, int, int*) = nullptr;
  int (*GetFBConfigAttrib)(Display*, GLXFBConfig, int, int*) = nullptr;
  const char* (*QueryExtensionsString)(Display*, int) = nullptr;
  void* (*GetProcAddress)(const GLubyte*) = nullptr;
};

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

// False when the renderer reports that it is not hardware accelerated.
bool RendererAccelerated(const GlxEntries& glx, Display* display, int screen) {
  if (glx.QueryExtensionsString == nullptr || glx.GetProcAddress == nullptr) return true;
  const char* extensions = glx.QueryExtensionsString(display, screen);
  if (extensions == nullptr || !ExtensionListed(extensions, "GLX_MESA_query_renderer"))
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
  const int renderType = get(GLX_RENDER_TYPE);
  c.Rgba = (renderType & GLX_RGBA_BIT) != 0;
  c.ColorIndex = (renderType & GLX_COLOR_INDEX_BIT) != 0;
  const int drawable = get(GLX_DRAWABLE_TYPE);
  c.DrawToWindow = (drawable & GLX_WINDOW_BIT) != 0 && c.VisualId != 0;
  c.DrawToPixmap = (drawable & GLX_PIXMAP_BIT) != 0;
  c.DrawToPbuffer = (drawable & GLX_PBUFFER_BIT) != 0;
  c.SlowCaveat = get(GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
  return c;
}

// One attribute of the server's GetFBConfigs reply, read into the record
// the way the GLX client library reads it (a later pair for the same
// attribute wins).
void ApplyServerAttribute(FramebufferConfig& c, int& renderType, int& drawable, uint32_t tag, uint32_t raw) {
  const int value = static_cast<int>(raw);
  switch (tag) {
    case GLX_FBCONFIG_ID: c.Id = value; break;
    case GLX_VISUAL_ID: c.VisualId = value; break;
    case GLX_BUFFER_SIZE: c.BufferSize = value; break;
    case GLX_RED_SIZE: c.Red = value; break;
    case GLX_GREEN_SIZE: c.Green = value; break;
    case GLX_BLUE_SIZE: c.Blue = value; break;
    case GLX_ALPHA_SIZE: c.Alpha = value; break;
    case GLX_DEPTH_SIZE: c.Depth = value; break;
    case GLX_STENCIL_SIZE: c.Stencil = value; break;
    case GLX_ACCUM_RED_SIZE: c.AccumRed = value; break;
    case GLX_ACCUM_GREEN_SIZE: c.AccumGreen = value; break;
    case GLX_ACCUM_BLUE_SIZE: c.AccumBlue = value; break;
    case GLX_ACCUM_ALPHA_SIZE: c.AccumAlpha = value; break;
    case GLX_SAMPLES: c.Samples = value; break;
    case GLX_DOUBLEBUFFER: c.DoubleBuffer = value != 0; break;
    case GLX_STEREO: c.Stereo = value != 0; break;
    case GLX_RGBA: renderType = value != 0 ? GLX_RGBA_BIT : GLX_COLOR_INDEX_BIT; break;
    case GLX_RENDER_TYPE: renderType = value; break;
    case GLX_DRAWABLE_TYPE: drawable = value; break;
    case GLX_CONFIG_CAVEAT: c.SlowCaveat = value == GLX_SLOW_CONFIG; break;
    default: break;
  }
}

// One configuration from its `count` (attribute, value) pairs.
FramebufferConfig FromServerPairs(const uint32_t* pairs, uint32_t count) {
  FramebufferConfig c;
  int renderType = 0;
  // What a server that does not send the drawable types is taken to offer.
  int drawable = GLX_WINDOW_BIT | GLX_PIXMAP_BIT | GLX_PBUFFER_BIT;
  for (uint32_t i = 0; i < count; ++i) ApplyServerAttribute(c, renderType, drawable, pairs[2 * i], pairs[2 * i + 1]);
  c.Rgba = (renderType & GLX_RGBA_BIT) != 0;
  c.ColorIndex = (renderType & GLX_COLOR_INDEX_BIT) != 0;
  c.DrawToWindow = (drawable & GLX_WINDOW_BIT) != 0 && c.VisualId != 0;
  c.DrawToPixmap = (drawable & GLX_PIXMAP_BIT) != 0;
  c.DrawToPbuffer = (drawable & GLX_PBUFFER_BIT) != 0;
  return c;
}

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

// The records of a GetFBConfigs reply; empty, with the problem set, when the
// reply's counts do not fit the data it carries.
std::vector<FramebufferConfig> FromServerReply(xcb_glx_get_fb_configs_reply_t* reply) {
  std::vector<FramebufferConfig> list;
  const uint32_t* values = xcb_glx_get_fb_configs_property_list(reply);
  const int length = xcb_glx_get_fb_configs_property_list_length(reply);
  const uint64_t configs = reply->num_FB_configs;
  const uint64_t pairs = reply->num_properties;
  if (length < 0 || configs * pairs * 2 != static_cast<uint64_t>(length)) {
    Problem() = "the X server's list of GLX framebuffer configurations does not add up";
    return list;
  }
  list.reserve(configs);
  for (uint64_t i = 0; i < configs; ++i)
    list.push_back(FromServerPairs(values + i * pairs * 2, static_cast<uint32_t>(pairs)));
  return list;
}

// An X server whose last client leaves resets itself (Xvfb and Xorg do
// unless started with -noreset, as under xvfb-run), and refuses a client that
// connects during the reset. Start-up's questions to the server (its GLX
// vendor, its configurations) therefore share one connection, held until the
// window's own connection exists, so that the server never sees its last
// client leave between them. Opening it waits out a reset that another
// program's exit started (a script capturing twice in a row).
struct StartUpConnection {
  std::mutex lock;
  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection;
  int screen = 0;
};

StartUpConnection& HeldConnection() {
  static StartUpConnection held;
  return held;
}

constexpr int kConnectTries = 20;
constexpr auto kConnectRetryWait = std::chrono::milliseconds(50);

// The held connection, opened on first use; null without a display. Called
// with the lock held.
xcb_connection_t* OpenHeldConnection(StartUpConnection& held) {
  if (held.connection != nullptr && xcb_connection_has_error(held.connection.get()) == 0) return held.connection.get();
  held.connection.reset();
  if (std::getenv("DISPLAY") == nullptr) return nullptr;
  for (int i = 0; i < kConnectTries; ++i) {
    if (i > 0) std::this_thread::sleep_for(kConnectRetryWait);
    std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(nullptr, &held.screen));
    if (xcb_connection_has_error(connection.get()) == 0) {
      held.connection = std::move(connection);
      return held.connection.get();
    }
  }
  return nullptr;
}

}  // namespace

void ReleaseStartUpConnection() {
  StartUpConnection& held = HeldConnection();
  std::lock_guard<std::mutex> guard(held.lock);
  held.connection.reset();
}

std::vector<FramebufferConfig> ListFramebufferConfigs() {
  Problem().clear();
  StartUpConnection& held = HeldConnection();
  std::lock_guard<std::mutex> guard(held.lock);
  xcb_connection_t* const connection = OpenHeldConnection(held);
  const int screen = held.screen;
  if (connection == nullptr) {
    Problem() = "no X display";
    return {};
  }
  const xcb_query_extension_reply_t* glx = xcb_get_extension_data(connection, &xcb_glx_id);
  if (glx == nullptr || glx->present == 0) {
    Problem() = "the X display has no GLX extension";
    return {};
  }
  // The version first, as a GLX client says which one it speaks; both
  // requests go out before either answer is awaited.
  const xcb_glx_query_version_cookie_t version = xcb_glx_query_version(connection, 1, 4);
  const xcb_glx_get_fb_configs_cookie_t configs =
      xcb_glx_get_fb_configs(connection, static_cast<uint32_t>(screen));
  std::free(xcb_glx_query_version_reply(connection, version, nullptr));
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<xcb_glx_get_fb_configs_reply_t, FreeReply> reply(
      xcb_glx_get_fb_configs_reply(connection, configs, &error));
  std::free(error);
  if (reply == nullptr) {
    Problem() = "the X server does not list its GLX framebuffer configurations";
    return {};
  }
  std::vector<FramebufferConfig> list = FromServerReply(reply.get());
  if (list.empty() && Problem().empty()) Problem() = "the X display offers no GLX framebuffer configuration";
  return list;
}

std::vector<FramebufferConfig> ListFramebufferConfigsThroughGLLibrary() {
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
  if (configs != nullptr) XFree(configs);
  if (list.empty()) Problem() = "the X display offers no GLX framebuffer configuration";
  // Listing loaded the GL driver for this connection; closing it would unload
  // the driver, and the window's context would load it all over again.
  KeepGLDriverLoaded();
  XCloseDisplay(display);
  return list;
}

bool RendererIsSoftware(Window* window) {
  GlxEntries glx;
  if (!LoadGlx(glx)) return false;
  if (window != nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto* sdlWindow = static_cast<SDL_Window*>(window->Handle());
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    return !RendererAccelerated(glx, display, DefaultScreen(display));
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool software = !RendererAccelerated(glx, display, DefaultScreen(display));
  // As in ListFramebufferConfigsThroughGLLibrary: the window's context finds the driver loaded.
  KeepGLDriverLoaded();
  XCloseDisplay(display);
  return software;
}

std::string GLXServerVendorNames() {
  StartUpConnection& held = HeldConnection();
  std::lock_guard<std::mutex> guard(held.lock);
  xcb_connection_t* const connection = OpenHeldConnection(held);
  const int screen = held.screen;
  if (connection == nullptr) return {};
  const xcb_query_extension_reply_t* glx = xcb_get_extension_data(connection, &xcb_glx_id);
  if (glx == nullptr || glx->present == 0) return {};
  // GLX_VENDOR_NAMES_EXT (GLX_EXT_libglvnd); a server without it answers with an error.
  constexpr uint32_t kVendorNames = 0x20F6;
  const xcb_glx_query_version_cookie_t version = xcb_glx_query_version(connection, 1, 4);
  const xcb_glx_query_server_string_cookie_t names =
      xcb_glx_query_server_string(connection, static_cast<uint32_t>(screen), kVendorNames);
  std::free(xcb_glx_query_version_reply(connection, version, nullptr));
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<xcb_glx_query_server_string_reply_t, FreeReply> reply(
      xcb_glx_query_server_string_reply(connection, names, &error));
  std::free(error);
  if (reply == nullptr) return {};
  const int length = xcb_glx_query_server_string_string_length(reply.get());
  if (length <= 0) return {};
  const std::string_view text(xcb_glx_query_server_string_string(reply.get()), static_cast<size_t>(length));
  // The server counts the string's terminating zero.
  return std::string(text.substr(0, text.find('\0')));
}

bool GLXVendorIsMesa(std::string_view vendorNames, const char* vendorOverride, const char* alwaysIndirect) {
  if (alwaysIndirect != nullptr) {
    const std::string_view indirect(alwaysIndirect);
    if (!indirect.empty() && indirect != "0" && indirect != "false" && indirect != "no") return false;
  }
  if (vendorOverride != nullptr && *vendorOverride != '\0') return std::string_view(vendorOverride) == "mesa";
  const size_t start = vendorNames.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const size_t end = std::min(vendorNames.find(' ', start), vendorNames.size());
  return vendorNames.substr(start, end - start) == "mesa";
}

std::string LastConfigListingProblem() { return Problem(); }

}  // namespace moxa::platform
