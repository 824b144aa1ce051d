#pragma once
// The X server's GLX as Linux's start-up asks it, before any window or GL
// driver: which vendor library makes contexts, and the one X connection the
// questions share (with ListFramebufferConfigs, platform/framebuffer_configs.h).
// Implemented beside that listing, in this folder.
#include <string>
#include <string_view>

namespace moxa::platform {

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

}  // namespace moxa::platform
