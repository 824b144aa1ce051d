#include "platform/executable.h"

#include "platform/windows/win32.h"

#include <vector>

namespace moxa::platform {

std::filesystem::path ExecutableFolder() {
  // A path longer than MAX_PATH comes back truncated with the buffer full:
  // grow the buffer until the whole path fits (32768 is the system's limit).
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
  }
  return {};
}

}  // namespace moxa::platform
