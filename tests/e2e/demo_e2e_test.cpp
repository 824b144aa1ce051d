// The real program on a private Xvfb server: the window, Escape, and the
// start-up error path.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_copies.h"
#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";

class DemoEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<XServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // The show on `server` (default: the suite's).
  static EnvironmentChanges ShowEnvironment(const XServer* server = nullptr) {
    return testing::ShowEnvironment(server != nullptr ? *server : *server_);
  }

  static std::unique_ptr<XServer> server_;
};

std::unique_ptr<XServer> DemoEndToEnd::server_;

bool HasCoreFile(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir))
    if (std::string(entry->d_name).rfind("core", 0) == 0) found = true;
  closedir(dir);
  return found;
}

// The show runs in the data folder the build made. Its window is the only
// top-level window "Moxa demo", placed at 0, 0 with outer size 640 x 480
// (no window manager on the private server, so no frame); Escape ends it with
// status 0.
TEST_F(DemoEndToEnd, WindowAtTopLeft640x480AndEscapeEndsTheShow) {
  const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
  Program demo = Program::Start({kBinary}, MOXA_DATA_DIR, ShowEnvironment(), "", errors);
  // An error box instead of the window ends the test at once, with the message.
  const std::optional<WindowInfo> window =
      WaitForWindow(server_->Environment(), std::vector<std::string>{"Moxa demo", "Error"}, 120.0, &demo);
  ASSERT_TRUE(window && window->Name == "Moxa demo") << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  EXPECT_EQ(window->X, 0);
  EXPECT_EQ(window->Y, 0);
  EXPECT_EQ(window->Width, 640);
  EXPECT_EQ(window->Height, 480);

  RunTool({"xdotool", "windowfocus", "--sync", window->Id, "key", "Escape"}, server_->Environment());
  const std::optional<ExitStatus> status = demo.Wait(120.0);
  ASSERT_TRUE(status) << DescribeExit(status, ReadFile(errors));
  EXPECT_TRUE(status->Exited) << DescribeExit(status, ReadFile(errors));
  EXPECT_EQ(status->Code, 0) << DescribeExit(status, ReadFile(errors));
}

// In a folder without "sync.vrb", with no data beside the program or
// installed for it: the described message, naming every folder looked in, on
// standard error, status 1, no crash and no core. With a display the message is also shown
// in a box (closed here with Return) and the main window never appears; an
// unattended capture shows no box. On a server without the fonts SDL's box
// needs, the box cannot open: the message is on standard error all the same
// and the program ends by itself, leaving no window.
TEST_F(DemoEndToEnd, MissingSyncScriptEndsStartUpWithTheMessageAndStatus1) {
  enum class Display { None, Shared, WithoutFonts };
  struct Case {
    const char* name;
    Display display;
    std::vector<std::string> arguments;
    bool box;
  };
  const std::vector<Case> cases = {
      {"without a display", Display::None, {}, false},
      {"with a display", Display::Shared, {}, true},
      {"capture with a display", Display::Shared, {"--capture", "frames"}, false},
      {"on a display without fonts", Display::WithoutFonts, {}, false},
  };
  const std::filesystem::path program = LoneProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::filesystem::canonical(MakeTempDirectory("empty")).string();
    const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
    // Only the server's built-in fonts ("fixed" and "cursor"), none of which
    // SDL's message box can use.
    std::optional<XServer> fontless;
    if (c.display == Display::WithoutFonts) fontless.emplace(std::vector<std::string>{"-fp", "built-ins"});
    const EnvironmentChanges environment =
        c.display == Display::None ? EnvironmentChanges{"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"}
                                   : ShowEnvironment(fontless ? &*fontless : nullptr);
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    Program demo = Program::Start(argv, folder, environment, "", errors);
    if (c.box) {
      const std::optional<WindowInfo> box = WaitForWindow(server_->Environment(), "Error", 60.0, &demo);
      ASSERT_TRUE(box) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
      for (const WindowInfo& window : TopLevelWindows(server_->Environment()))
        EXPECT_NE(window.Name, "Moxa demo");
      RunTool({"xdotool", "windowfocus", "--sync", box->Id, "key", "Return"}, server_->Environment());
    }
    const std::optional<ExitStatus> status = demo.Wait(60.0);
    ASSERT_TRUE(status) << "no end within 60 s; " << DescribeExit(status, ReadFile(errors));
    EXPECT_TRUE(status->Exited) << DescribeExit(status, ReadFile(errors));
    EXPECT_FALSE(status->CoreDumped);
    EXPECT_EQ(status->Code, 1);
    EXPECT_EQ(ReadFile(errors), "Cannot open file sync.vrb in any folder the show's data is looked for in:\n  " +
                                    folder + " (the working directory)\n  " + program.parent_path().string() +
                                    "/data (beside the program)\n  " +
                                    program.parent_path().parent_path().string() +
                                    "/share/moxa-demo (the installed data)\n");
    EXPECT_FALSE(HasCoreFile(folder));
    if (fontless) {
      for (const WindowInfo& window : TopLevelWindows(fontless->Environment()))
        EXPECT_EQ(window.Name, "") << "window " << window.Id << " left on the server";
    }
  }
}

// A part that refers to a channel the script does not have stops start-up
// before any window opens: the message naming the part, its place and the
// channel count on standard error, status 1. Run without a display, so no
// box waits for a click.
TEST(DemoStartUp, ChannelReferenceOutsideTheScriptEndsStartUpWithTheMessageAndStatus1) {
  struct Case {
    const char* name;
    std::string script;
    std::string message;
  };
  const std::string oneChannel =
      "*CHANNELS {\n"
      "\t*CHANNEL {\n"
      "\t\t*DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n"
      "\t}\n"
      "}\n";
  const std::vector<Case> cases = {
      {"one past the last channel",
       oneChannel +
           "*PARTS {\n"
           "\t*PART { *NAME DOTS *START 0 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n"
           "\t*PART { *NAME fade *START 0 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 2 } }\n"
           "}\n",
       "Sync script part \"fade\" (part 2) refers to channel 2, but the script has 1 channel\n"},
      {"a script without channels",
       "*PARTS {\n"
       "\t*PART { *NAME DOTS *START 0 *STOP 500 *CHANNELS { *QUANTITY 1 *CHANNEL 1 1 } }\n"
       "}\n",
       "Sync script part \"DOTS\" (part 1) refers to channel 1, but the script has 0 channels\n"},
      {"a reference left out (channel 0)",
       "*CHANNELS {\n"
       "\t*CHANNEL {\n"
       "\t\t*DOT { *FRAME 100 *QUANTITY 1 *VALUE 1 1 }\n"
       "\t}\n"
       "\t*CHANNEL {\n"
       "\t\t*DOT { *FRAME 200 *QUANTITY 1 *VALUE 1 1 }\n"
       "\t}\n"
       "}\n"
       "*PARTS {\n"
       "\t*PART { *NAME fade *START 0 *STOP 500 *CHANNELS { *QUANTITY 2 *CHANNEL 1 2 } }\n"
       "}\n",
       "Sync script part \"fade\" (part 1) refers to channel 0, but the script has 2 channels\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MakeTempDirectory("sync");
    std::ofstream(folder + "/sync.vrb", std::ios::binary) << c.script;
    const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
    Program demo = Program::Start({kBinary}, folder, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy", "MOXA_DEBUG"},
                                  "", errors);
    const std::optional<ExitStatus> status = demo.Wait(60.0);
    ASSERT_TRUE(status) << "no end within 60 s; " << DescribeExit(status, ReadFile(errors));
    EXPECT_TRUE(status->Exited && status->Code == 1) << DescribeExit(status, ReadFile(errors));
    EXPECT_EQ(ReadFile(errors), c.message);
    EXPECT_FALSE(HasCoreFile(folder));
  }
}

// A GLU library that cannot be loaded (here a broken file found first on the
// library path) stops start-up with a message saying which library and why,
// and status 1; every GL entry point would otherwise be null and the first
// call through one a crash. Run without a display: the libraries are loaded
// before any window is needed.
TEST(DemoStartUp, BrokenGLULibraryEndsStartUpWithTheMessageAndStatus1) {
  const std::string libraries = MakeTempDirectory("glu");
  std::ofstream(libraries + "/libGLU.so.1", std::ios::binary) << "not a shared object\n";
  const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
  Program demo = Program::Start({kBinary}, MOXA_DATA_DIR,
                                {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy", "MOXA_DEBUG",
                                 "LD_LIBRARY_PATH=" + libraries},
                                "", errors);
  const std::optional<ExitStatus> status = demo.Wait(60.0);
  ASSERT_TRUE(status) << "no end within 60 s; " << DescribeExit(status, ReadFile(errors));
  EXPECT_TRUE(status->Exited && status->Code == 1) << DescribeExit(status, ReadFile(errors));
  // The program's own report is the last line (SDL's audio set-up may warn
  // about the session's runtime folder before it).
  const std::string errorText = ReadFile(errors);
  const std::size_t lineStart = errorText.rfind('\n', errorText.size() >= 2 ? errorText.size() - 2 : 0);
  std::string message = errorText.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
  // The device that never made a context beeps (a bell character) as it goes.
  message.erase(std::remove(message.begin(), message.end(), '\a'), message.end());
  EXPECT_EQ(message.rfind("Cannot start OpenGL: cannot load libGLU.so.1 (the GLU library): ", 0), 0u) << errorText;
  EXPECT_NE(message.find(libraries + "/libGLU.so.1"), std::string::npos) << errorText;
}

// What the program prints and returns for the options that end before the show.
TEST(DemoCommandLine, HelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string stdoutStart;
    std::string stderrText;
  };
  const std::string usage = "usage: moxa-demo [--help] [--version] [--debug] [--mute]";
  const std::vector<Case> cases = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, "moxa-demo ", ""},
      {{"--frobnicate"}, 2, "", "moxa-demo: unknown option '--frobnicate'\n" + usage},
      {{"--mute", "extra"}, 2, "", "moxa-demo: unknown option 'extra'\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const std::string folder = MakeTempDirectory("cli");
    std::vector<std::string> argv = {kBinary};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    Program demo = Program::Start(argv, folder, {"DISPLAY", "WAYLAND_DISPLAY"}, folder + "/out", folder + "/err");
    const std::optional<ExitStatus> status = demo.Wait(30.0);
    ASSERT_TRUE(status && status->Exited);
    EXPECT_EQ(status->Code, c.status);
    EXPECT_EQ(ReadFile(folder + "/out").rfind(c.stdoutStart, 0), 0u) << ReadFile(folder + "/out");
    // The usage line may list more options after the four checked here.
    EXPECT_EQ(ReadFile(folder + "/err").rfind(c.stderrText, 0), 0u) << ReadFile(folder + "/err");
    if (c.status == 2) {
      const std::string err = ReadFile(folder + "/err");
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    }
  }
}

}  // namespace
}  // namespace moxa::testing
