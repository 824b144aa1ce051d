#include "platform/file_stamp.h"

#include "platform/windows/win32.h"

namespace moxa::platform {
namespace {

// FILETIME counts 100 ns steps since 1601; stamps are only compared.
constexpr int64_t kNanosecondsPerStep = 100;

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

FileStamp StampOf(const std::filesystem::path& path) {
  // No access asked: opened only for its information, folders included, and
  // never in the way of an editor writing the file.
  const Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION about{};
  FileStamp stamp;
  if (file.Get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.Get(), &about)) return stamp;
  stamp.Kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileStamp::TKind::Other
                                                                         : FileStamp::TKind::File;
  stamp.Size = (static_cast<uintmax_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
  const uint64_t steps = (static_cast<uint64_t>(about.ftLastWriteTime.dwHighDateTime) << 32) |
                         about.ftLastWriteTime.dwLowDateTime;
  stamp.ModifiedNs = static_cast<int64_t>(steps) * kNanosecondsPerStep;
  stamp.Identity = (static_cast<uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
  return stamp;
}

}  // namespace moxa::platform
