// What the other files of the Windows layer share: system error texts, the
// application object, the thread's yield and sleep.
#include "platform/windows/win32.h"

#include <mmsystem.h>
#include <objbase.h>

#include <algorithm>
#include <climits>

#include "platform/app.h"

namespace moxa::platform {
namespace windows {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// In the user's language, which may be outside ASCII: asked for wide.
std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? Utf8FromWide(std::wstring_view(buffer, length)) : std::string();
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
