#pragma once
// <windows.h> for the Windows layer, included before anything else in each
// of its files. The build defines WINGDIAPI, APIENTRY and CALLBACK for the
// whole program so that <GL/gl.h> does not pull in <windows.h> above
// platform/; they are let go here for <windows.h> to define its own.
#undef WINGDIAPI
#undef APIENTRY
#undef CALLBACK
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace moxa::platform::windows {

// The text of a system error code ("The system cannot find the file
// specified."), without the line end; the number when the system has none.
std::string SystemErrorText(DWORD code);
// The calling thread's last error, as text.
std::string LastErrorText();

}  // namespace moxa::platform::windows
