// The real program on a private Xvfb server in the conditions a desktop may
// give it: no soundtrack file, no audio device, and a window manager asking
// its window to close.
//
// An error that stops the program shows a message box: a named top-level
// window other than "Moxa demo". Such a window fails these tests at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
const std::string kCloseWindow = std::string(MOXA_BUILD_DIR) + "/moxa_x11_close_window";
const std::string kCaption = "Moxa demo";

class WindowSystemEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<XServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // The show on this server with the given audio driver and no debug text,
  // so that its standard error stays empty.
  static EnvironmentChanges ShowEnvironment(const std::string& audioDriver) {
    EnvironmentChanges environment = testing::ShowEnvironment(*server_, audioDriver);
    WithoutChildLeakCheck(&environment);
    return environment;
  }

  static std::vector<std::string> OtherWindows() { return OtherNamedWindows(server_->Environment(), kCaption); }

  // Waits up to `seconds` for the show's window to be viewable. Fails at once
  // when a message box appears or the program ends first.
  static std::optional<WindowInfo> WaitForShowWindow(Program& demo, double seconds, const std::string& errors) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (WindowInfo& window : TopLevelWindows(server_->Environment())) {
        if (window.Name.empty()) continue;
        if (window.Name != kCaption) {
          ADD_FAILURE() << "message box \"" << window.Name << "\" while waiting for the window \"" << kCaption
                        << "\"; " << DescribeExit(demo.Wait(0.0), ReadFile(errors));
          return std::nullopt;
        }
        window.Viewable = RunTool({"xwininfo", "-id", window.Id}, server_->Environment()).find(
                              "Map State: IsViewable") != std::string::npos;
        if (window.Viewable) return window;
      }
      if (!demo.Running()) {
        ADD_FAILURE() << "the program ended before its window \"" << kCaption << "\" appeared; "
                      << DescribeExit(demo.Wait(0.0), ReadFile(errors));
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no viewable window \"" << kCaption << "\" within " << seconds << " s; "
                  << DescribeExit(demo.Wait(0.0), ReadFile(errors));
    return std::nullopt;
  }

  // Watches the running show for `seconds`: it keeps running and shows no message box.
  static void Watch(Program& demo, double seconds, const std::string& errors) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<std::string> others = OtherWindows();
      ASSERT_TRUE(others.empty()) << "message box \"" << others.front() << "\"; "
                                  << DescribeExit(demo.Wait(0.0), ReadFile(errors));
      ASSERT_TRUE(demo.Running()) << "the show ended by itself; " << DescribeExit(demo.Wait(0.0), ReadFile(errors));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }

  static std::unique_ptr<XServer> server_;
};

std::unique_ptr<XServer> WindowSystemEndToEnd::server_;

// A folder with every data file of the build except `left_out`, as links.
std::string DataFolderWithout(const std::string& leftOut) {
  namespace fs = std::filesystem;
  const std::string folder = MakeTempDirectory("data");
  bool found = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(MOXA_DATA_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == leftOut) {
      found = true;
      continue;
    }
    fs::create_symlink(entry.path(), fs::path(folder) / name);
  }
  if (!found) ADD_FAILURE() << "the build's data folder " << MOXA_DATA_DIR << " has no " << leftOut;
  return folder;
}

// The soundtrack is optional: without its file, or without any audio device,
// the show runs as it does with them (its window, no message box, nothing on
// standard error) and Escape ends it with status 0.
TEST_F(WindowSystemEndToEnd, ShowRunsWithoutSoundtrackFileOrAudioDevice) {
  struct Case {
    const char* name;
    std::string folder;
    std::string audioDriver;
  };
  const std::vector<Case> cases = {
      {"without klumpa-song.mp3", DataFolderWithout("klumpa-song.mp3"), "dummy"},
      {"with an audio driver that does not exist", MOXA_DATA_DIR, "nosuchdriver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
    Program demo = Program::Start({kBinary}, c.folder, ShowEnvironment(c.audioDriver), "", errors);
    const std::optional<WindowInfo> window = WaitForShowWindow(demo, 120.0, errors);
    if (!window) continue;
    // Past the loading picture and into the show, where the music would play.
    Watch(demo, 5.0, errors);
    if (HasFatalFailure()) return;

    RunTool({"xdotool", "windowfocus", "--sync", window->Id, "key", "Escape"}, server_->Environment());
    const std::optional<ExitStatus> status = demo.Wait(60.0);
    ASSERT_TRUE(status) << "no end within 60 s of Escape; " << DescribeExit(status, ReadFile(errors));
    EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(errors));
    EXPECT_EQ(ReadFile(errors), "");
  }
}

// A window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW, sent as
// soon as the window is up) ends the program with status 0, every time.
TEST_F(WindowSystemEndToEnd, WindowManagerCloseRequestEndsTheProgramWithStatus0) {
  ASSERT_TRUE(std::filesystem::exists(kCloseWindow)) << "the helper " << kCloseWindow << " is not built";
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string folder = MakeTempDirectory("e2e");
    const std::string errors = folder + "/stderr.txt";
    Program demo = Program::Start({kBinary}, MOXA_DATA_DIR, ShowEnvironment("dummy"), "", errors);
    const std::optional<WindowInfo> window = WaitForShowWindow(demo, 120.0, errors);
    ASSERT_TRUE(window);

    Program close = Program::Start({kCloseWindow, window->Id}, "", server_->Environment(), "", folder + "/close.txt");
    const std::optional<ExitStatus> sent = close.Wait(20.0);
    ASSERT_TRUE(sent && sent->Exited && sent->Code == 0)
        << "sending WM_DELETE_WINDOW to " << window->Id << ": " << DescribeExit(sent, ReadFile(folder + "/close.txt"));

    const std::optional<ExitStatus> status = demo.Wait(60.0);
    ASSERT_TRUE(status) << "no end within 60 s of the close request; " << DescribeExit(status, ReadFile(errors));
    EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(errors));
    EXPECT_EQ(ReadFile(errors), "");
  }
}

}  // namespace
}  // namespace moxa::testing
