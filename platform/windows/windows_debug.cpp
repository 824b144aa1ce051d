// The debug channel on Windows: every message also goes to the debugger
// (OutputDebugStringA, which costs next to nothing when none listens); the
// sink is the shared one (platform/debug.cpp).
#include "platform/windows/win32.h"

#include <string>

#include "platform/debug.h"

namespace moxa::platform {
namespace {

void ToDebugger(std::string_view message) {
  std::string line(message);
  line += '\n';
  OutputDebugStringA(line.c_str());
}

// Installed before main, so no message of the run misses the debugger.
[[maybe_unused]] const bool kInstalled = (SetSystemDebugChannel(ToDebugger), true);

}  // namespace
}  // namespace moxa::platform
