// What the other files of the Windows layer share: system error texts, the
// application object, the thread's yield and sleep.
#include "platform/windows/win32.h"

#include <mmsystem.h>
#include <objbase.h>

#include "platform/app.h"

namespace moxa::platform {
namespace windows {

std::string SystemErrorText(DWORD code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "system error " + std::to_string(code) : text;
}

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

}  // namespace windows

// The main thread is a COM apartment for WIC; Sleep's resolution is 1 ms
// while the show runs, so the frame pacer's waits end on time.
Application::Application() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  timeBeginPeriod(1);
}

Application::~Application() {
  timeEndPeriod(1);
  CoUninitialize();
}

void RestoreUsualHeapAndTrim() {}

void YieldTimeSlice() { Sleep(0); }

void SleepMilliseconds(int milliseconds) { Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0); }

// opengl32.dll stays loaded while the process runs; nothing to keep.
void KeepGLDriverLoaded() {}

// Loading opengl32.dll ahead of the window lets the pixel-format listing and
// the context find it loaded (LoadLibrary counts references: this one is
// never released).
void PreloadGLDriver(const std::string& /*driversPath*/) { LoadLibraryA("opengl32.dll"); }
bool GLDriverPreloadWanted() { return true; }

}  // namespace moxa::platform
