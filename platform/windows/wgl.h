#pragma once
// The WGL entry points of opengl32.dll, looked up by name the first time they
// are asked for: the program is not linked to opengl32.dll, so a machine
// without it starts, and says so in the described start-up error.
#include "platform/windows/win32.h"

#include <string>

namespace moxa::platform::windows {

struct WglFunctions {
  HGLRC(WINAPI* CreateContext)(HDC) = nullptr;
  BOOL(WINAPI* DeleteContext)(HGLRC) = nullptr;
  BOOL(WINAPI* MakeCurrent)(HDC, HGLRC) = nullptr;
  PROC(WINAPI* GetProcAddress)(LPCSTR) = nullptr;
  HGLRC(WINAPI* GetCurrentContext)() = nullptr;
  HDC(WINAPI* GetCurrentDC)() = nullptr;
  const unsigned char*(WINAPI* GetString)(unsigned int) = nullptr;  // glGetString
};

// Null when opengl32.dll or one of the entry points is missing;
// WglProblem() then says why.
const WglFunctions* Wgl();
std::string WglProblem();

}  // namespace moxa::platform::windows
