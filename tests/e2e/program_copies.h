#pragma once
// Copies of the built program laid out as a user gets them, for the tests of
// where it finds its data: the program alone, the unpacked archive (data
// beside it) and an install tree (bin/, share/moxa-demo/). The data folders
// are links to the build's data, so each layout costs one copy of the program.
#include <filesystem>
#include <string>

#include "tests/support/program_runner.h"

namespace moxa::testing {

// The build's program copied to `folder`/`name` (its permissions kept).
inline std::filesystem::path CopyProgram(const std::filesystem::path& folder, const std::string& name = "moxa-demo") {
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / name;
  std::filesystem::copy_file(std::string(MOXA_BUILD_DIR) + "/moxa-demo", program);
  return program;
}

// The program alone in a folder of its own: no data beside it or installed
// relative to it. The path is canonical, as the program sees its own.
inline std::filesystem::path LoneProgram() {
  return CopyProgram(std::filesystem::canonical(MakeTempDirectory("lone")));
}

}  // namespace moxa::testing
