// The message box in a page: a line under the canvas ("caption: text") and
// the same line on the browser console as an error. Nothing waits for a click.
#include <string>

#include "platform/message_box.h"
#include "platform/error_dialog.h"
#include "platform/web/page_calls.h"

namespace moxa::platform {

bool ShowErrorDialog(std::string_view caption, std::string_view text) {
  moxa_page_error(std::string(caption).c_str(), std::string(text).c_str());
  return true;
}

void InstallDialogMessageSink() {
  SetMessageSink([](std::string_view caption, std::string_view text) { ShowErrorDialog(caption, text); });
}

}  // namespace moxa::platform
