#pragma once
// The modal message box used for OpenGL errors and fatal start-up errors.
// The default sink writes "caption: text" to standard error; the platform's
// window layer installs the SDL message box once a display is open, and tests
// install a sink that records the calls.
#include <functional>
#include <string_view>

namespace moxa::platform {

using MessageSink = std::function<void(std::string_view caption, std::string_view text)>;

void ShowMessage(std::string_view caption, std::string_view text);

// Replaces the sink; an empty function restores the stderr fallback. Returns the old sink.
MessageSink SetMessageSink(MessageSink sink);

// The default beep: a bell character on standard error.
void Beep();

}  // namespace moxa::platform
