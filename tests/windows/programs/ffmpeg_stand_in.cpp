// Stands in for ffmpeg.exe in the Wine checks (placed beside the demo, where
// the system looks first): writes its arguments as UTF-8, one a line, to
// ffmpeg-arguments.txt beside itself, reads its standard input to the end
// and writes how many bytes came to the file its last argument names (the
// video, "file:NAME" as ffmpeg takes it), so a check sees the names it was given and that the frames arrived.
#include "platform/windows/win32.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 2) return 2;
  wchar_t self[32768] = {};
  GetModuleFileNameW(nullptr, self, 32768);
  std::wstring folder = self;
  folder.resize(folder.find_last_of(L"\\/") == std::wstring::npos ? 0 : folder.find_last_of(L"\\/"));
  std::string arguments;
  for (int i = 1; i < count; ++i) arguments += Utf8(argv[i]) + "\n";
  if (std::FILE* file = _wfopen((folder + L"\\ffmpeg-arguments.txt").c_str(), L"wb")) {
    std::fwrite(arguments.data(), 1, arguments.size(), file);
    std::fclose(file);
  }
  _setmode(_fileno(stdin), _O_BINARY);
  char buffer[65536];
  unsigned long long received = 0;
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) received += got;
  // ffmpeg's protocol prefix: "file:NAME".
  std::wstring output = argv[count - 1];
  if (output.rfind(L"file:", 0) == 0) output.erase(0, 5);
  std::FILE* video = _wfopen(output.c_str(), L"wb");
  if (video == nullptr) return 1;
  std::fprintf(video, "%llu bytes\n", received);
  std::fclose(video);
  LocalFree(argv);
  return 0;
}
