/*
 * Shows errors in an SDL message box and installs a message sink that falls back to a line on
 * stderr when no box can be shown.
 */
#include "platform/error_dialog.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "platform/message_box.h"

namespace moxa::platform {

bool ShowErrorDialog(std::string_view caption, std::string_view text) {
  // Copied because SDL takes null-terminated text, which a string_view does not promise.
  const std::string title(caption);
  const std::string message(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
}

void InstallDialogMessageSink() {
  SetMessageSink([](std::string_view caption, std::string_view text) {
    if (ShowErrorDialog(caption, text)) return;
    const std::string line = std::string(caption) + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  });
}

}  // namespace moxa::platform
