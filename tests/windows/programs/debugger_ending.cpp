// A program with the Windows debugger channel that queues COUNT debug lines
// ("line 0" ...) as fast as it can and then ends as ENDING says: exit,
// abort, terminate (std::terminate), throw (an exception nothing catches) or
// fault (an access violation). windows_check.py's debugger check reads what
// the debugger got.
//   moxa_debugger_ending ENDING COUNT
#include "platform/windows/win32.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/debug.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string ending = argv[1];
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) moxa::platform::DebugOutput("line " + std::to_string(i));
  if (ending == "abort") std::abort();
  if (ending == "terminate") std::terminate();
  if (ending == "throw") throw std::runtime_error("nobody catches this");
  if (ending == "fault") RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return ending == "exit" ? 0 : 2;
}
