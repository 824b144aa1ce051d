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
#include <string_view>

namespace moxa::platform::windows {

// The text of a system error code ("The system cannot find the file
// specified."), without the line end; the number when the system has none.
std::string SystemErrorText(DWORD code);
// The calling thread's last error, as text.
std::string LastErrorText();

// The program's UTF-8 text as the wide text of the system's calls, and back
// (what is not UTF-8 or UTF-16 becomes U+FFFD).
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace moxa::platform::windows
