// The program's start on Windows: the arguments from the wide command line
// (CommandLineToArgvW, the rules the C run-time follows), the parent's
// console attached for standard output and error that lead nowhere, and that
// console's code page set to UTF-8 while the program runs, so the UTF-8 text
// it writes there reads as written.
#include "platform/windows/win32.h"

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/program_start.h"

namespace moxa::platform {
namespace {

// Whether the C run-time's stream leads somewhere: a GUI program started
// from a console without redirection has no handle behind them.
bool Leads(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return false;
  const intptr_t handle = _get_osfhandle(descriptor);
  return handle != -1 && handle != -2 && GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_UNKNOWN;
}

UINT gConsoleCodePage = 0;

void AttachParentConsole() {
  const bool output = Leads(stdout), error = Leads(stderr);
  if (output && error) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!output) std::freopen("CONOUT$", "w", stdout);
  if (!error) std::freopen("CONOUT$", "w", stderr);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  gConsoleCodePage = GetConsoleOutputCP();
  if (gConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    std::atexit([] { SetConsoleOutputCP(gConsoleCodePage); });
}

struct ArgvFree {
  void operator()(wchar_t** argv) const { LocalFree(argv); }
};

}  // namespace

std::vector<std::string> StartProgram(int argc, char** argv) {
  AttachParentConsole();
  int count = 0;
  const std::unique_ptr<wchar_t*, ArgvFree> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(windows::Utf8FromWide(wide.get()[i]));
  return arguments;
}

}  // namespace moxa::platform
