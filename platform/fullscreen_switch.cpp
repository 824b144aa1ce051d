// Which switch Window::SetFullscreen asks, for the desktop targets (Linux and
// Windows), whose windows have a system switch of their own.
#include "platform/window.h"

namespace moxa::platform {
namespace {

FullscreenSwitch& Current() {
  static FullscreenSwitch current = &Window::SystemFullscreenSwitch;
  return current;
}

}  // namespace

FullscreenSwitch SetFullscreenSwitch(FullscreenSwitch fullscreenSwitch) {
  const FullscreenSwitch previous = Current();
  Current() = fullscreenSwitch;
  return previous;
}

FullscreenSwitch CurrentFullscreenSwitch() { return Current(); }

}  // namespace moxa::platform
