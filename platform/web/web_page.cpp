/*
 * Turns the page script's C calls into the C++ interface of page.h, holding no state of its own.
 * Text from the script is copied into a std::string before its buffer is freed.
 */
#include <cstdlib>
#include <string>

#include "platform/debug.h"
#include "platform/web/page.h"
#include "platform/web/page_calls.h"

namespace moxa::platform {

std::optional<std::string> PageQueryValue(const std::string& name) {
  char* value = moxa_page_query(name.c_str());
  // Null means absent; an empty string still counts as a value.
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

void EnableDebugToConsole() {
  // A string_view need not end in a zero byte, so the text is copied for the C call.
  SetDebugSink([](std::string_view message) { moxa_page_debug(std::string(message).c_str()); });
}

DataState PageDataState() {
  switch (moxa_page_data_state()) {
    case 1: return DataState::Ready;
    case -1: return DataState::Failed;
    default: return DataState::Waiting;
  }
}

std::string PageDataError() {
  char* text = moxa_page_data_error();
  if (text == nullptr) return {};
  std::string error(text);
  std::free(text);
  return error;
}

void PreparePicture(const unsigned char* data, size_t size) { moxa_prepare_picture(data, static_cast<int>(size)); }
int PicturesPending() { return moxa_pictures_pending(); }

void NotifyLoadingShown() { moxa_page_loading_shown(); }
void NotifyStepTime(double milliseconds) { moxa_page_step_time(milliseconds); }
void NotifyMark(const char* name) { moxa_page_mark(name); }
// A double holds frame numbers exactly up to 2^53.
void NotifyFrame(long long showFrame, double demoTime) { moxa_page_frame(static_cast<double>(showFrame), demoTime); }
void NotifyEnded(int status) { moxa_page_ended(status); }

}  // namespace moxa::platform
