// The parts of saving through a temporary file that every target shares:
// where the bytes go first, and where a link leads.
#include "platform/whole_file_save.h"

#include <system_error>

namespace moxa::platform {
namespace fs = std::filesystem;

namespace {

// Linux follows at most 40 links in a path; a chain longer than that is a loop.
constexpr int kMaxLinks = 40;

}  // namespace

fs::path SavedTarget(const fs::path& path) {
  fs::path file = path;
  for (int step = 0; step < kMaxLinks; ++step) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error)) || error) return file;
    const fs::path target = fs::read_symlink(file, error);
    if (error) return path;
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return path;
}

fs::path TemporaryPathFor(const fs::path& path) {
  // Joined as the system's own characters: no trip through a narrow code page.
  fs::path hidden = ".";
  hidden += path.filename();
  hidden += ".part";
  return path.parent_path() / hidden;
}

}  // namespace moxa::platform
