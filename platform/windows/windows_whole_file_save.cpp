// Saving through a temporary file with the wide Win32 calls: write, flush,
// then ReplaceFileW over a file that exists (it keeps the file's attributes
// and security) or MoveFileExW with MOVEFILE_WRITE_THROUGH for a new one.
#include "platform/whole_file_save.h"

#include <string>

#include "platform/windows/win32.h"

#include "platform/error.h"

namespace moxa::platform {
namespace fs = std::filesystem;
namespace {

std::string Utf8(const fs::path& path) { return path.u8string(); }

[[noreturn]] void Fail(const std::string& what, DWORD error) {
  throw Error(what + " (" + windows::SystemErrorText(error) + ")");
}

// The temporary file, closed and deleted unless Keep says it took the file's place.
class TTemporary {
 public:
  explicit TTemporary(fs::path path) : path_(std::move(path)) {
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) Fail("cannot write " + Utf8(path_), GetLastError());
  }
  ~TTemporary() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!kept_) DeleteFileW(path_.c_str());
  }
  TTemporary(const TTemporary&) = delete;
  TTemporary& operator=(const TTemporary&) = delete;

  void Write(std::string_view bytes) {
    constexpr size_t kMaxPiece = 1u << 30;  // WriteFile takes a DWORD
    while (!bytes.empty()) {
      const DWORD piece = static_cast<DWORD>(bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece);
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), piece, &written, nullptr) || written == 0)
        Fail("cannot write " + Utf8(path_), GetLastError());
      bytes.remove_prefix(written);
    }
  }

  void Close(TFlush flush) {
    if (flush == TFlush::Now && !FlushFileBuffers(handle_)) Fail("cannot write " + Utf8(path_), GetLastError());
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) Fail("cannot write " + Utf8(path_), GetLastError());
  }

  void Keep() { kept_ = true; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool kept_ = false;
};

bool IsFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// ReplaceFileW fails on a relative name under Wine ("Directory name
// invalid"), so the system calls get the whole name.
fs::path Whole(const fs::path& path) {
  std::error_code error;
  const fs::path whole = fs::absolute(path, error);
  return error ? path : whole;
}

}  // namespace

void CheckMayReplace(const fs::path& path) {
  const fs::path file = SavedTarget(path);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (IsFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    Fail(Utf8(file) + " is write-protected", ERROR_ACCESS_DENIED);
}

void SaveWholeFile(const fs::path& path, std::string_view bytes, TFlush flush) {
  CheckMayReplace(path);
  const fs::path file = Whole(SavedTarget(path));
  const bool exists = IsFile(GetFileAttributesW(file.c_str()));
  TTemporary temporary(TemporaryPathFor(file));
  temporary.Write(bytes);
  temporary.Close(flush);
  const bool placed =
      exists ? ReplaceFileW(file.c_str(), temporary.Path().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                            nullptr) != 0
             : MoveFileExW(temporary.Path().c_str(), file.c_str(),
                           MOVEFILE_REPLACE_EXISTING | (flush == TFlush::Now ? MOVEFILE_WRITE_THROUGH : 0)) != 0;
  if (!placed) Fail("cannot rename " + Utf8(temporary.Path()) + " to " + Utf8(file), GetLastError());
  temporary.Keep();
}

}  // namespace moxa::platform
