#pragma once
// The process-wide debug channel. Every message is one line of plain text
// (the caller gives no line end). By default messages are dropped; the program
// turns on the stderr sink with --debug or MOXA_DEBUG=1, and tests install a
// sink that records the lines.
#include <functional>
#include <string_view>

namespace moxa::platform {

using DebugSink = std::function<void(std::string_view)>;

void DebugOutput(std::string_view message);

// Replaces the sink; an empty function drops messages. Returns the old sink.
DebugSink SetDebugSink(DebugSink sink);

// Whether a sink takes the messages (--debug, MOXA_DEBUG=1 or a test's): a
// caller whose message exists only to be read there (one per frame) skips
// making it otherwise.
bool DebugSinkInstalled();

// The sink that writes each message as one line on standard error.
void EnableDebugToStderr();

// A system debugger channel that gets every message as well, whatever the
// sink (Windows' OutputDebugString); null: none. The target that has one
// installs it during static initialisation.
using SystemDebugChannel = void (*)(std::string_view message);
void SetSystemDebugChannel(SystemDebugChannel channel);

// True when the environment asks for debug output (MOXA_DEBUG=1).
bool DebugRequestedByEnvironment();

}  // namespace moxa::platform
