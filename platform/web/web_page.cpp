#include <cstdlib>
#include <string>

#include "platform/debug.h"
#include "platform/web/page.h"
#include "platform/web/page_calls.h"

namespace moxa::platform {

std::optional<std::string> PageQueryValue(const std::string& name) {
  char* value = moxa_page_query(name.c_str());
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

void EnableDebugToConsole() {
  SetDebugSink([](std::string_view message) { moxa_page_debug(std::string(message).c_str()); });
}

void NotifyLoadingShown() { moxa_page_loading_shown(); }
void NotifyFrame(long long showFrame, double demoTime) { moxa_page_frame(static_cast<double>(showFrame), demoTime); }
void NotifyEnded(int status) { moxa_page_ended(status); }

}  // namespace moxa::platform
