// Saving through a temporary file with POSIX calls: write, fsync, rename,
// fsync the folder.
#include "platform/whole_file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.h"

namespace moxa::platform {
namespace fs = std::filesystem;
namespace {

std::string Reason(int error) { return std::string(" (") + std::strerror(error) + ")"; }

[[noreturn]] void Fail(const std::string& what, int error) { throw Error(what + Reason(error)); }

// The temporary file, closed and removed unless Keep says it was renamed.
class TTemporary {
 public:
  explicit TTemporary(fs::path path) : path_(std::move(path)) {
    // O_NOFOLLOW: a link left under the temporary name is not written through.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("cannot write " + path_.string(), errno);
  }
  ~TTemporary() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TTemporary(const TTemporary&) = delete;
  TTemporary& operator=(const TTemporary&) = delete;

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) Fail("cannot write " + path_.string(), written < 0 ? errno : ENOSPC);
      bytes.remove_prefix(static_cast<size_t>(written));
    }
  }

  // The earlier file's mode, owner and group. Setting another owner takes
  // rights a user seldom has, and a group only one the user is in: each is
  // tried on its own and left as made when refused.
  // The mode is set last: a change of owner clears the set-id bits.
  void TakeOwnership(const struct stat& earlier) {
    // (Results are tested, not cast away: glibc's fortified headers mark
    // fchown's result as one that must be used.)
    if (::fchown(fd_, earlier.st_uid, earlier.st_gid) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), earlier.st_gid) != 0) {
      // Neither owner nor group could be kept: the file keeps the ones it was made with.
    }
    if (::fchmod(fd_, earlier.st_mode & 07777) != 0) {
      // The mode could not be kept: the file keeps the one it was made with.
    }
  }

  // Flushed when asked, and closed: a failed close can be a failed write.
  void Close(TFlush flush) {
    if (flush == TFlush::Now && ::fsync(fd_) != 0) Fail("cannot write " + path_.string(), errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("cannot write " + path_.string(), errno);
  }

  void Keep() { kept_ = true; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

// The rename is an entry of the folder: flushed with the folder. A folder
// that cannot be opened or flushed leaves the save done but not yet flushed,
// which the system will do in its time; there is nothing to undo.
void FlushFolder(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool IsFile(const fs::path& file, struct stat& info) { return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode); }

// A rename needs only the folder's permission: the file's own is asked here.
void RefuseProtected(const fs::path& file, bool exists) {
  if (exists && ::access(file.c_str(), W_OK) != 0) Fail(file.string() + " is write-protected", errno);
}

}  // namespace

void CheckMayReplace(const fs::path& path) {
  const fs::path file = SavedTarget(path);
  struct stat info {};
  RefuseProtected(file, IsFile(file, info));
}

void SaveWholeFile(const fs::path& path, std::string_view bytes, TFlush flush) {
  const fs::path file = SavedTarget(path);
  struct stat earlier {};
  const bool exists = IsFile(file, earlier);
  RefuseProtected(file, exists);
  TTemporary temporary(TemporaryPathFor(file));
  temporary.Write(bytes);
  if (exists) temporary.TakeOwnership(earlier);
  temporary.Close(flush);
  if (::rename(temporary.Path().c_str(), file.c_str()) != 0)
    Fail("cannot rename " + temporary.Path().string() + " to " + file.string(), errno);
  temporary.Keep();
  if (flush == TFlush::Now) FlushFolder(file);
}

}  // namespace moxa::platform
