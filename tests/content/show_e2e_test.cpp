// The real program with the real data on a private Xvfb server: the show runs
// as its sync script directs without a single OpenGL error.
//
// In a normal run an OpenGL error opens a modal message box (a top-level
// window captioned with the check's label) and stops the show, so every window
// other than the demo's own counts as an error. A capture writes the same
// messages ("<label>: Invalid enum", ...) on standard error instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    EnvironmentChanges environment = ShowEnvironment(*server_);
    WithoutChildLeakCheck(&environment);
    return environment;
  }

  // Named top-level windows other than the demo's: message boxes.
  static std::vector<std::string> OtherWindows() { return OtherNamedWindows(server_->Environment(), "Moxa demo"); }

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

// The demo times the debug channel reports (one line holding just a number per
// live part per frame), in the order written. The clock's lines ("current,
// previous, difference") and start-up's traces are passed over.
std::vector<double> DemoTimes(const std::string& text) {
  std::vector<double> times;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    long long current = 0, previous = 0, difference = 0;
    char end = 0;
    if (std::sscanf(line.c_str(), "%lld, %lld, %lld%c", &current, &previous, &difference, &end) == 3) continue;
    double time = 0.0;
    if (std::sscanf(line.c_str(), "%lf%c", &time, &end) == 1) times.push_back(time);
  }
  return times;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first ten seconds in real time (the wipe in from black, the flowers,
// the overlay and the stepping dot), then Escape: status 0. The show's clock
// follows the wall clock: the demo time of the last frame is the time since
// the first frame (to within a frame), and it never runs backwards.
TEST_F(ShowEndToEnd, RunsInRealTimeWithoutOpenGLErrorsAndEndsOnEscape) {
  const std::string errors = MakeTempDirectory("show") + "/stderr.txt";
  Program demo = Program::Start({kBinary, "--mute", "--debug"}, MOXA_DATA_DIR, Environment(), "", errors);
  const std::optional<WindowInfo> window = WaitForWindow(server_->Environment(), "Moxa demo", 120.0, &demo);
  ASSERT_TRUE(window) << ReadFile(errors).substr(0, 2000);
  // The first frame is at demo time 0 and writes its time at once (stderr is unbuffered).
  const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (DemoTimes(ReadFile(errors)).empty()) {
    ASSERT_TRUE(demo.Running()) << "ended before its first frame:\n" << ReadFile(errors).substr(0, 2000);
    ASSERT_LT(std::chrono::steady_clock::now(), waitEnd) << "no demo time within 120 s of the window";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto firstFrame = std::chrono::steady_clock::now();
  Watch(demo, 10.0, errors);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(demo.Running()) << ReadFile(errors).substr(0, 2000);

  const double beforeEscape = SecondsSince(firstFrame);
  RunTool({"xdotool", "windowfocus", "--sync", window->Id, "key", "Escape"}, server_->Environment());
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  const double atExit = SecondsSince(firstFrame);
  ASSERT_TRUE(status) << "still running 60 s after Escape";
  EXPECT_TRUE(status->Exited);
  EXPECT_EQ(status->Code, 0);

  const std::string output = ReadFile(errors);
  EXPECT_EQ(GLErrorLines(output), "");
  const std::vector<double> times = DemoTimes(output);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "the demo time ran backwards";
  // Hundredths of a second. A frame may be slow on a busy machine: a second of slack below.
  EXPECT_GE(times.back(), (beforeEscape - 1.0) * 100.0) << "the show fell behind the wall clock";
  EXPECT_LE(times.back(), (atExit + 0.5) * 100.0) << "the show ran ahead of the wall clock";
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
