/*
 * Fills a stamp from one stat call, which follows symbolic links; when that fails, the stamp keeps
 * its default values.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace moxa::platform {

FileStamp StampOf(const std::filesystem::path& path) {
  FileStamp stamp;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.Kind = S_ISREG(info.st_mode) ? FileStamp::TKind::File : FileStamp::TKind::Other;
  stamp.Size = static_cast<uintmax_t>(info.st_size);
  // 2 s and 5 ns give 2000000005.
  stamp.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.Identity = static_cast<uint64_t>(info.st_ino);
  return stamp;
}

}  // namespace moxa::platform
