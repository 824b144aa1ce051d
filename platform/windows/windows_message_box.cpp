// The message box and the beep on Windows: MessageBoxW (the text is UTF-8
// inside the program) with the error icon, MessageBeep.
#include "platform/windows/win32.h"

#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "platform/error_dialog.h"

namespace moxa::platform {
namespace {
MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

void WriteLine(std::string_view caption, std::string_view text) {
  std::string line = std::string(caption) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
}  // namespace

void ShowMessage(std::string_view caption, std::string_view text) {
  if (Sink()) {
    Sink()(caption, text);
    return;
  }
  WriteLine(caption, text);
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

void Beep() { MessageBeep(MB_OK); }

// Owned by no window (the show's may be gone or fullscreen), in front of the
// others, so it is seen.
bool ShowErrorDialog(std::string_view caption, std::string_view text) {
  const std::wstring captionText = windows::WideFromUtf8(caption);
  const std::wstring bodyText = windows::WideFromUtf8(text);
  return MessageBoxW(nullptr, bodyText.c_str(), captionText.c_str(),
                     MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND) != 0;
}

void InstallDialogMessageSink() {
  SetMessageSink([](std::string_view caption, std::string_view text) {
    if (!ShowErrorDialog(caption, text)) WriteLine(caption, text);
  });
}

}  // namespace moxa::platform
