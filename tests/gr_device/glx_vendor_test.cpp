// Whether start-up preloads Mesa's GL driver: only where a context will be
// made by Mesa's GLX, as GLVND chooses the vendor library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/glx_server.h"

namespace moxa::platform {
namespace {

TEST(GLXVendorTest, MesaIsChosenAsGLVNDChoosesIt) {
  struct Case {
    std::string serverNames;
    const char* vendorOverride;  // __GLX_VENDOR_LIBRARY_NAME
    const char* alwaysIndirect;  // LIBGL_ALWAYS_INDIRECT
    bool mesa;
  };
  const std::vector<Case> cases = {
      {"mesa", nullptr, nullptr, true},           // Xorg's DRI drivers, Xvfb, Xwayland
      {"nvidia", nullptr, nullptr, false},        // NVIDIA's own driver
      {"", nullptr, nullptr, false},              // a server that names none (older, or indirect only)
      {"mesa nvidia", nullptr, nullptr, true},    // the first name is the one tried first
      {"nvidia mesa", nullptr, nullptr, false},
      {"  mesa", nullptr, nullptr, true},
      {"Mesa", nullptr, nullptr, false},          // a library name: libGLX_Mesa does not exist
      {"mesa_custom", nullptr, nullptr, false},   // a whole name, not a prefix
      {"amdgpu-pro", nullptr, nullptr, false},
      {"nvidia", "mesa", nullptr, true},          // the user's choice wins over the server's
      {"mesa", "nvidia", nullptr, false},
      {"mesa", "", nullptr, true},                // an empty choice is no choice
      {"mesa", nullptr, "1", false},              // indirect rendering loads no driver
      {"mesa", nullptr, "true", false},
      {"mesa", nullptr, "0", true},
      {"mesa", nullptr, "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GLXVendorIsMesa(c.serverNames, c.vendorOverride, c.alwaysIndirect), c.mesa)
        << "server '" << c.serverNames << "', override " << (c.vendorOverride ? c.vendorOverride : "unset")
        << ", indirect " << (c.alwaysIndirect ? c.alwaysIndirect : "unset");
  }
}

}  // namespace
}  // namespace moxa::platform
