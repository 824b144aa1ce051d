/*
 * Passes each debug message first to the system channel, then to the replaceable sink, skipping
 * whichever is not set.
 */
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace moxa::platform {
namespace {
// Constant-initialised, so a channel set by another file's static initialiser stays.
SystemDebugChannel systemChannel = nullptr;

// Built on first use, so a static initialiser in another file can already call it.
DebugSink& Sink() {
  static DebugSink sink;
  return sink;
}
}  // namespace

void DebugOutput(std::string_view message) {
  if (systemChannel != nullptr) systemChannel(message);
  if (Sink()) Sink()(message);
}

void SetSystemDebugChannel(SystemDebugChannel channel) { systemChannel = channel; }

DebugSink SetDebugSink(DebugSink sink) {
  DebugSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

bool DebugSinkInstalled() { return static_cast<bool>(Sink()); }

void EnableDebugToStderr() {
  SetDebugSink([](std::string_view message) {
    // Text and line end are joined to go out in one write; the length is passed because a
    // string_view need not end in a null.
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);  // stderr may be buffered (Windows' C runtime)
  });
}

bool DebugRequestedByEnvironment() {
  const char* value = std::getenv("MOXA_DEBUG");
  // Exactly "1" counts; "true" or "01" does not.
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace moxa::platform
