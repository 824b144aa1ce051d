#pragma once
// Reading a window's pixels back from an X server, for tests that compare
// what the program shows. Kept apart from the tests: Xlib's macros (None,
// Status, Bool) clash with GoogleTest's names.
#include <optional>
#include <string>

#include "platform/linux/png_reader.h"

namespace moxa::testing {

// The window's pixels (rows top to bottom, RGB) on `display`, read on a
// connection of its own that is closed again at once (so a test that later
// kills the server holds none); nullopt when the display or window is gone.
// `id` as xwininfo prints it ("0x200006").
std::optional<platform::RgbImage> GrabWindow(const std::string& display, const std::string& id);

}  // namespace moxa::testing
