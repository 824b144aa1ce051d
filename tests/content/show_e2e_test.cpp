// The real program with the real data on a private Xvfb server: the show runs
// as its sync script directs without a single OpenGL error.
//
// In a normal run an OpenGL error opens a modal message box (a top-level
// window captioned with the check's label) and stops the show, so every window
// other than the demo's own counts as an error. A capture writes the same
// messages ("<label>: Invalid enum", ...) on standard error instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";

class ShowEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<XServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (!std::filesystem::exists(kBinary)) GTEST_SKIP() << "no " << kBinary;
    for (const char* name : {"sync.vrb", "BLOM_BG.tga", "torusknot.ase", "Creds.ase", "moln_fade.tga"}) {
      if (!std::filesystem::exists(std::filesystem::path(MOXA_DATA_DIR) / name)) {
        GTEST_SKIP() << "the build has not made " << name << " in " << MOXA_DATA_DIR;
      }
    }
  }

  static EnvironmentChanges Environment() {
    EnvironmentChanges environment = server_->Environment();
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("MOXA_DEBUG");
    // In a sanitizer build: this test is about OpenGL errors and the exit
    // status. The program's leak check would report blocks of the system
    // libraries SDL unloads at exit, whose frames no suppression can name.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    }
    return environment;
  }

  // Named top-level windows other than the demo's: message boxes.
  static std::vector<std::string> OtherWindows() {
    std::vector<std::string> names;
    for (const WindowInfo& window : TopLevelWindows(server_->Environment())) {
      if (!window.Name.empty() && window.Name != "Moxa demo") names.push_back(window.Name);
    }
    return names;
  }

  // Watches the running program for `seconds`; fails on the first message box.
  static void Watch(Program& demo, double seconds, const std::string& errors) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && demo.Running()) {
      const std::vector<std::string> others = OtherWindows();
      ASSERT_TRUE(others.empty()) << "message box \"" << others.front() << "\"; standard error:\n"
                                  << ReadFile(errors).substr(0, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }

  static std::unique_ptr<XServer> server_;
};

std::unique_ptr<XServer> ShowEndToEnd::server_;

// The lines that carry one of CheckGLError's texts.
std::string GLErrorLines(const std::string& text) {
  std::string found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (const char* error : {"Invalid enum", "Invalid value", "Invalid operation", "Stack overflow",
                              "Stack underflow", "Out of memory"}) {
      if (line.find(error) != std::string::npos) {
        found += line + "\n";
        if (found.size() > 2000) return found;  // enough to show what went wrong
        break;
      }
    }
  }
  return found;
}

// The first ten seconds in real time (the wipe in from black, the flowers,
// the overlay and the stepping dot), then Escape: status 0.
TEST_F(ShowEndToEnd, RunsInRealTimeWithoutOpenGLErrorsAndEndsOnEscape) {
  const std::string errors = MakeTempDirectory("show") + "/stderr.txt";
  Program demo = Program::Start({kBinary, "--mute"}, MOXA_DATA_DIR, Environment(), "", errors);
  const std::optional<WindowInfo> window = WaitForWindow(server_->Environment(), "Moxa demo", 120.0, &demo);
  ASSERT_TRUE(window) << ReadFile(errors);
  Watch(demo, 10.0, errors);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(demo.Running()) << ReadFile(errors);

  RunTool({"xdotool", "windowfocus", "--sync", window->Id, "key", "Escape"}, server_->Environment());
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  ASSERT_TRUE(status) << ReadFile(errors);
  EXPECT_TRUE(status->Exited);
  EXPECT_EQ(status->Code, 0) << ReadFile(errors);
  EXPECT_EQ(ReadFile(errors), "");
}

// Every part of the script, from the first to the last second, rendered at a
// fixed 4 frames per second into a contact sheet.
TEST_F(ShowEndToEnd, TheWholeScriptRendersWithoutOpenGLErrors) {
  const std::string folder = MakeTempDirectory("show");
  const std::string sheet = folder + "/sheet.png";
  Program demo = Program::Start({kBinary, "--contact-sheet", sheet, "--fps", "4"}, MOXA_DATA_DIR, Environment(),
                                "", folder + "/stderr.txt");
  Watch(demo, 600.0, folder + "/stderr.txt");
  if (HasFatalFailure()) return;
  const std::optional<ExitStatus> status = demo.Wait(5.0);
  ASSERT_TRUE(status) << "still running after 10 minutes";
  EXPECT_TRUE(status->Exited);
  EXPECT_EQ(status->Code, 0) << ReadFile(folder + "/stderr.txt");
  EXPECT_EQ(GLErrorLines(ReadFile(folder + "/stderr.txt")), "");
  EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
}  // namespace moxa::testing
