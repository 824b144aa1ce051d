/*
 * Finds the running program's folder by resolving the kernel's /proc/self/exe link, or returns an
 * empty path on failure.
 */
#include "platform/executable.h"

#include <system_error>

namespace moxa::platform {

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.is_absolute()) return {};
  return executable.parent_path();
}

}  // namespace moxa::platform
