/*
 * Runs a program to its end or a time limit, with its two output streams going to files in a new
 * temporary directory, and returns their text with the exit code. RunDemo only puts the demo's
 * path before the arguments and hands over to RunOnDisplay. The last two functions read files from
 * disk and need no display.
 */
#include "tests/capture/run_demo.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

namespace moxa::capture_test {
namespace fs = std::filesystem;

namespace {

testing::XServer& Server() {
  // Built on the first call, then shared by every later run.
  static testing::XServer server;
  return server;
}

}  // namespace

TDemoRun RunDemo(const std::vector<std::string>& arguments, const testing::EnvironmentChanges& environment,
                 double seconds) {
  std::vector<std::string> argv = {std::string(MOXA_BUILD_DIR) + "/moxa-demo"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunOnDisplay(argv, environment, seconds);
}

TDemoRun RunOnDisplay(const std::vector<std::string>& argv, const testing::EnvironmentChanges& environment,
                      double seconds, const std::string& workingDirectory) {
  testing::EnvironmentChanges env = Server().Environment();
  env.push_back("SDL_AUDIODRIVER=dummy");
  // Goes last, so the caller's changes come after the display's and the audio driver's.
  env.insert(env.end(), environment.begin(), environment.end());
  const std::string dir = testing::MakeTempDirectory("capture-run");
  const std::string log = dir + "/stderr.txt", out = dir + "/stdout.txt";
  TDemoRun run;
  {
    // The inner scope destroys `demo` before its output files are read.
    testing::Program demo = testing::Program::Start(argv, workingDirectory, env, out, log);
    const std::optional<testing::ExitStatus> status = demo.Wait(seconds);
    if (status && status->Exited) run.Status = status->Code;
  }
  run.Output = testing::ReadFile(log);
  run.Stdout = testing::ReadFile(out);
  return run;
}

std::vector<fs::path> FrameFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  // Directory iteration has no set order; sorting puts frame-000009.png before frame-000010.png.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace moxa::capture_test
