// The debug channel on Windows: every message goes to the debugger
// (OutputDebugStringA, which costs next to nothing when none listens), and
// to the sink as on other systems.
#include "platform/windows/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/debug.h"

namespace moxa::platform {
namespace {
DebugSink& Sink() {
  static DebugSink sink;
  return sink;
}
}  // namespace

void DebugOutput(std::string_view message) {
  std::string line(message);
  line += '\n';
  OutputDebugStringA(line.c_str());
  if (Sink()) Sink()(message);
}

DebugSink SetDebugSink(DebugSink sink) {
  DebugSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

void EnableDebugToStderr() {
  SetDebugSink([](std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  });
}

bool DebugRequestedByEnvironment() {
  const char* value = std::getenv("MOXA_DEBUG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace moxa::platform
