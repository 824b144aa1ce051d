// A child program fed through a pipe on Windows (capture hands raw frames to
// ffmpeg.exe this way): CreateProcessW (names are UTF-8 inside the program,
// wide at the system) with the pipe's read end as its
// standard input. Each argument is quoted as the C run-time parses command
// lines, so user-given paths arrive exactly as given.
#include "platform/windows/win32.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/process_system.h"

namespace moxa::platform {
namespace {

// The process handles of running children by process id: ChildProcess keeps
// the id, and the handle keeps the id from being reused until it is waited for.
std::map<int, HANDLE>& Children() {
  static std::map<int, HANDLE> children;
  return children;
}
std::mutex& ChildrenMutex() {
  static std::mutex mutex;
  return mutex;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(windows::WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One argument as CommandLineToArgvW and the C run-time read it back:
// backslashes are literal except before a quote.
std::string Quote(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace

std::string FindOnPath(const std::string& program) {
  if (program.empty()) return {};
  if (program.find_first_of("/\\:") != std::string::npos) {
    if (IsFile(program)) return program;
    return IsFile(program + ".exe") ? program + ".exe" : std::string();
  }
  wchar_t found[MAX_PATH];
  const DWORD length = SearchPathW(nullptr, windows::WideFromUtf8(program).c_str(), L".exe", MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH) return {};
  return windows::Utf8FromWide(std::wstring_view(found, length));
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("No program to start");
  const std::string program = FindOnPath(argv[0]);
  if (program.empty()) throw Error(argv[0] + " was not found on PATH");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw Error("Cannot make a pipe: " + windows::LastErrorText());
  // Only the child's end is inherited.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  std::string commandLine;
  for (const std::string& argument : argv) commandLine += (commandLine.empty() ? "" : " ") + Quote(argument);
  std::wstring wideCommandLine = windows::WideFromUtf8(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // A program without a console (started by a double-click) gives its
  // console child none either, or a console window would open beside the show.
  const DWORD flags = GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0;
  const BOOL started = CreateProcessW(windows::WideFromUtf8(program).c_str(), wideCommandLine.data(), nullptr, nullptr,
                                      TRUE, flags, nullptr, nullptr, &startup, &process);
  const std::string why = started ? std::string() : windows::LastErrorText();
  CloseHandle(readEnd);
  if (!started) {
    CloseHandle(writeEnd);
    throw Error("Cannot start " + argv[0] + ": " + why);
  }
  CloseHandle(process.hThread);
  pid_ = static_cast<int>(process.dwProcessId);
  {
    std::lock_guard<std::mutex> lock(ChildrenMutex());
    Children()[pid_] = process.hProcess;
  }
  pipe_ = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  if (pipe_ < 0) CloseHandle(writeEnd);
}

long WriteToPipe(int pipe, const char* data, size_t size) {
  return _write(pipe, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

void ClosePipe(int pipe) { _close(pipe); }

int WaitForChild(int pid) {
  HANDLE process = nullptr;
  {
    std::lock_guard<std::mutex> lock(ChildrenMutex());
    auto it = Children().find(pid);
    if (it == Children().end()) return 255;
    process = it->second;
    Children().erase(it);
  }
  DWORD code = 255;
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) code = 255;
  CloseHandle(process);
  return static_cast<int>(code);
}

}  // namespace moxa::platform
