#pragma once
// Runs the built program in the data folder (MOXA_DATA_DIR) on a private Xvfb
// server (one per test process), with its standard error collected, and
// reads what a capture wrote. For the end-to-end capture tests.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::capture_test {

struct TDemoRun {
  int Status = -1;     // exit status; -1 when it did not exit by itself in time
  std::string Output;  // standard error
  std::string Stdout;  // standard output
};

// `environment` is applied on top of the private display's (NAME=VALUE sets, NAME removes).
TDemoRun RunDemo(const std::vector<std::string>& arguments,
                 const testing::EnvironmentChanges& environment = {}, double seconds = 300.0);

// Any program (argv[0] a path), run the same way: in the data folder (or
// `workingDirectory`), on the private display, with the dummy audio driver.
TDemoRun RunOnDisplay(const std::vector<std::string>& argv, const testing::EnvironmentChanges& environment = {},
                      double seconds = 300.0, const std::string& workingDirectory = MOXA_DATA_DIR);

// The PNG files of a folder, sorted by name.
std::vector<std::filesystem::path> FrameFiles(const std::filesystem::path& dir);

std::vector<uint8_t> FileBytes(const std::filesystem::path& path);

}  // namespace moxa::capture_test
