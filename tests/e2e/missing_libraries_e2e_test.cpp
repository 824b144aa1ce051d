// Dev mode opens SDL2_ttf only when it starts (the package only recommends
// it): when it cannot be opened, the program says in one line which library
// and which Debian package brings it, and never crashes. The library is made
// unopenable by an empty file of its name first on LD_LIBRARY_PATH, which the
// dynamic loader takes and refuses. (libmpg123, which --analyse opens the
// same way, cannot be taken away so: on Debian 12 SDL2 loads it at start,
// through PulseAudio's libsndfile.)
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
const char* const kNoTtf = "Dev mode's status strip needs SDL2_ttf (Debian package libsdl2-ttf-2.0-0): ";

// LD_LIBRARY_PATH naming a folder where `library` is an empty file.
std::string WithoutLibrary(const std::string& library) {
  const std::string folder = MakeTempDirectory("no-library");
  std::ofstream(folder + "/" + library);
  return "LD_LIBRARY_PATH=" + folder;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Without SDL2_ttf dev mode has no strip: it does not start, and says why on
// standard error and in the error box, status 1.
TEST(MissingLibraries, DevModeWithoutSdl2TtfSaysSoInOneLine) {
  XServer server;
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  environment.push_back(WithoutLibrary("libSDL2_ttf-2.0.so.0"));
  const std::string errors = MakeTempDirectory("no-ttf") + "/stderr.txt";
  Program demo = Program::Start({kBinary, "--dev"}, MOXA_DATA_DIR, environment, "", errors);
  const std::optional<WindowInfo> box = WaitForWindow(server.Environment(), "Error", 120.0, &demo);
  ASSERT_TRUE(box) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  RunTool({"xdotool", "windowfocus", "--sync", box->Id, "key", "Return"}, server.Environment());
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  ASSERT_TRUE(status && status->Exited) << DescribeExit(status, ReadFile(errors));
  EXPECT_EQ(status->Code, 1);
  const std::vector<std::string> lines = Lines(ReadFile(errors));
  ASSERT_EQ(lines.size(), 1u) << ReadFile(errors);
  EXPECT_EQ(lines[0].rfind(kNoTtf, 0), 0u) << lines[0];
}

}  // namespace
}  // namespace moxa::testing
