// Dev mode and --analyse open SDL2_ttf and libmpg123 only when they need
// them (the package only recommends them): when one cannot be opened, the
// program says in one line which one and which Debian package brings it, and
// never crashes. A library is made unopenable by an empty file of its name
// first on LD_LIBRARY_PATH, which the dynamic loader takes and refuses.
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
const char* const kNoMpg123 = "no MP3 decoder (libmpg123, Debian package libmpg123-0): ";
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

TEST(MissingLibraries, AnalyseWithoutLibmpg123SaysSoInOneLine) {
  const std::string folder = MakeTempDirectory("analyse");
  Program demo = Program::Start({kBinary, "--analyse"}, MOXA_DATA_DIR,
                                {"DISPLAY", "WAYLAND_DISPLAY", WithoutLibrary("libmpg123.so.0")}, folder + "/out",
                                folder + "/err");
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  const std::string errors = ReadFile(folder + "/err");
  ASSERT_TRUE(status && status->Exited) << DescribeExit(status, errors);
  EXPECT_EQ(status->Code, 1);
  EXPECT_EQ(ReadFile(folder + "/out"), "");
  const std::vector<std::string> lines = Lines(errors);
  ASSERT_EQ(lines.size(), 1u) << errors;
  EXPECT_NE(lines[0].find(kNoMpg123), std::string::npos) << lines[0];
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

// Without libmpg123 dev mode runs without the soundtrack's analysis, and its
// strip (written to the debug channel when it changes) says what is missing.
TEST(MissingLibraries, DevModeWithoutLibmpg123RunsAndItsStripSaysSo) {
  XServer server;
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  environment.push_back(WithoutLibrary("libmpg123.so.0"));
  const std::string errors = MakeTempDirectory("no-mpg123") + "/stderr.txt";
  Program demo = Program::Start({kBinary, "--dev", "--debug"}, MOXA_DATA_DIR, environment, "", errors);
  const std::optional<WindowInfo> window = WaitForWindow(server.Environment(), "Moxa demo", 60.0, &demo);
  ASSERT_TRUE(window) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  const std::string message = std::string("no soundtrack analysis: ") + kNoMpg123;
  EXPECT_TRUE(WaitForText(errors, [&](const std::string& log) { return log.find(message) != std::string::npos; }))
      << ReadFile(errors).substr(0, 3000);
  PressKeys(server.Environment(), window->Id, {"Escape"});
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  ASSERT_TRUE(status && status->Exited) << DescribeExit(status, ReadFile(errors));
  EXPECT_EQ(status->Code, 0);
}

}  // namespace
}  // namespace moxa::testing
