// The window's geometry rules that hold for every window system (the
// desktop's and the page's), kept in one place.
#include <algorithm>

#include "platform/window.h"

namespace moxa::platform {

WindowRect ClientAreaInFrame(const WindowRect& outer, const FrameBorders& borders) {
  WindowRect client;
  client.X = outer.X + borders.Left;
  client.Y = outer.Y + borders.Top;
  client.Width = std::max(1, outer.Width - borders.Left - borders.Right);
  client.Height = std::max(1, outer.Height - borders.Top - borders.Bottom);
  return client;
}

}  // namespace moxa::platform
