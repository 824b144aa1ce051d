#pragma once
// Where the running program's executable lies, so it can find data installed
// beside it or relative to it (an unpacked archive, a relocated install tree).
// The Linux desktop reads /proc/self/exe, Windows GetModuleFileName; the
// browser build has no executable on disk and no implementation.
#include <filesystem>

namespace moxa::platform {

// The folder holding the executable, symbolic links resolved; empty when the
// system does not say. Never throws.
std::filesystem::path ExecutableFolder();

}  // namespace moxa::platform
