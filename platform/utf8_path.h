#pragma once
// Paths from and to the program's text, which is UTF-8 everywhere. A
// std::filesystem::path made from a narrow std::string takes it in the
// system's narrow encoding: UTF-8 on Linux and in the browser, but the ANSI
// code page on Windows, where a name outside it (an accented user name, Greek,
// CJK) then names another file. Every path handed to std::filesystem or to a
// file stream is made here from UTF-8 (on Windows into the wide names the
// system takes), and every path shown to the user is turned back here.
#include <filesystem>
#include <string>
#include <string_view>

namespace moxa::platform {

// The path named by UTF-8 text. Throws std::filesystem::filesystem_error on
// Windows when the text is not UTF-8 (the program's own text always is).
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::u8path(text.begin(), text.end());
}

// The path's name as UTF-8 text.
inline std::string Utf8FromPath(const std::filesystem::path& path) { return path.u8string(); }

}  // namespace moxa::platform
