#pragma once
// What a poll for changed files compares: a missing file, a folder and a file
// differ, and a file changes with its size, its last write time or its
// identity (a save that replaces it under the same name). Times are only
// compared, never read as dates: each system's own clock and epoch stand.
#include <cstdint>
#include <filesystem>

namespace moxa::platform {

struct FileStamp {
  enum class TKind { Missing, File, Other };
  TKind Kind = TKind::Missing;
  uintmax_t Size = 0;
  int64_t ModifiedNs = 0;
  uint64_t Identity = 0;  // the inode, or Windows' file index
  bool operator==(const FileStamp& other) const {
    return Kind == other.Kind && Size == other.Size && ModifiedNs == other.ModifiedNs && Identity == other.Identity;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Never throws; anything that cannot be looked at counts as Missing.
FileStamp StampOf(const std::filesystem::path& path);

}  // namespace moxa::platform
