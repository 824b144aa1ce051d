#include "platform/windows/win32.h"

#include "platform/windows/stat_shim.h"

#undef stat

namespace {

// FILETIME counts 100 ns steps since 1601; what is compared is only whether
// it changed, so the epoch does not matter.
constexpr int64_t kStepsPerSecond = 10000000;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

int moxa_stat(const wchar_t* path, struct moxa_stat* info) {
  // No access asked: opening only for the information, folders included, and
  // never in the way of an editor writing the file.
  const Handle file(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION about{};
  if (file.Get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Get(), &about)) return -1;
  *info = {};
  info->st_mode = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? _S_IFDIR : _S_IFREG;
  info->st_size = (static_cast<uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
  const int64_t steps = static_cast<int64_t>((static_cast<uint64_t>(about.ftLastWriteTime.dwHighDateTime) << 32) |
                                             about.ftLastWriteTime.dwLowDateTime);
  info->st_mtim.tv_sec = steps / kStepsPerSecond;
  info->st_mtim.tv_nsec = steps % kStepsPerSecond * 100;
  info->st_ino = (static_cast<uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
  return 0;
}
