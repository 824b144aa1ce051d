// Reads the text of a message box another program shows, as a user sees it,
// and closes it with its OK button: the box found by its caption (UTF-8 on
// the command line), its text control's text written to standard output as
// UTF-8. Ends with 0, or 1 when no such box appears within 60 s.
//   moxa_box_text CAPTION
#include "platform/windows/win32.h"

#include <cstdio>
#include <string>

namespace {

// A message box's text is the static control with the id 0xFFFF.
constexpr int kTextControl = 0xFFFF;

std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::wstring caption = Wide(argv[1]);
  HWND box = nullptr;
  for (int tries = 0; tries < 600 && box == nullptr; ++tries) {
    box = FindWindowW(L"#32770", caption.c_str());
    if (box == nullptr) Sleep(100);
  }
  if (box == nullptr) return 1;
  const HWND text = GetDlgItem(box, kTextControl);
  wchar_t buffer[4096] = {};
  if (text != nullptr)
    SendMessageW(text, WM_GETTEXT, sizeof buffer / sizeof buffer[0], reinterpret_cast<LPARAM>(buffer));
  const std::string utf8 = Utf8(buffer);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return text != nullptr ? 0 : 1;
}
