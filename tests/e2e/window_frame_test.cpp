// The real program under a real window manager (openbox) on a private Xvfb
// server: the window's outer frame, caption and borders included, is
// 640 x 480 at 0, 0, and Escape still ends the show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";

struct Geometry {
  int X = 0, Y = 0, Width = 0, Height = 0;  // root coordinates, border width excluded
};

std::string Text(const Geometry& g) {
  return std::to_string(g.Width) + "x" + std::to_string(g.Height) + "+" + std::to_string(g.X) + "+" +
         std::to_string(g.Y);
}

// The value after `label` in xwininfo's output, e.g. "Absolute upper-left X:".
std::optional<int> Field(const std::string& output, const std::string& label) {
  const size_t at = output.find(label);
  if (at == std::string::npos) return std::nullopt;
  int value = 0;
  if (std::sscanf(output.c_str() + at + label.size(), "%d", &value) != 1) return std::nullopt;
  return value;
}

std::optional<Geometry> GeometryOf(const EnvironmentChanges& environment, const std::string& id) {
  const std::string output = RunTool({"xwininfo", "-id", id}, environment);
  const auto x = Field(output, "Absolute upper-left X:"), y = Field(output, "Absolute upper-left Y:");
  const auto width = Field(output, "Width:"), height = Field(output, "Height:");
  if (!x || !y || !width || !height) return std::nullopt;
  return Geometry{*x, *y, *width, *height};
}

// The id after `label` in xwininfo's output ("Parent window id: 0x200261 ...").
std::string IdField(const std::string& output, const std::string& label) {
  const size_t at = output.find(label);
  if (at == std::string::npos) return {};
  std::stringstream rest(output.substr(at + label.size()));
  std::string id;
  rest >> id;
  return id;
}

// The window named exactly `name` anywhere in the tree (a framed client is
// not a top-level window), when it is viewable.
std::string ViewableWindowNamed(const EnvironmentChanges& environment, const std::string& name) {
  const std::string output = RunTool({"xwininfo", "-name", name}, environment);
  if (output.find("Map State: IsViewable") == std::string::npos) return {};
  return IdField(output, "xwininfo: Window id:");
}

// The client's top-level ancestor: the window manager's frame around it.
std::string FrameOf(const EnvironmentChanges& environment, const std::string& client) {
  std::string window = client;
  for (int depth = 0; depth < 16; ++depth) {
    const std::string output = RunTool({"xwininfo", "-children", "-id", window}, environment);
    const std::string root = IdField(output, "Root window id:");
    const std::string parent = IdField(output, "Parent window id:");
    if (root.empty() || parent.empty()) return {};
    if (parent == root) return window;
    window = parent;
  }
  return {};
}

// _NET_FRAME_EXTENTS of the client: left, right, top, bottom.
std::vector<int> FrameExtents(const EnvironmentChanges& environment, const std::string& client) {
  const std::string output = RunTool({"xprop", "-id", client, "_NET_FRAME_EXTENTS"}, environment);
  std::vector<int> values;
  const size_t at = output.find(" = ");
  if (at == std::string::npos) return values;
  std::stringstream list(output.substr(at + 3));
  std::string item;
  while (std::getline(list, item, ',')) values.push_back(std::stoi(item));
  return values;
}

bool Until(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Openbox announces itself on the root (_NET_SUPPORTING_WM_CHECK) before its
// start-up is over, and a window mapped during the rest of it can stay
// unmapped for good (seen on a machine's first start of openbox, while
// fontconfig builds its cache); SDL then waits for the map forever. So the
// test waits until openbox has framed a probe window (xev's) of its own. A
// probe not framed within 2 s is closed and another one mapped.
bool FramesNewWindows(const EnvironmentChanges& x, double seconds) {
  const std::string name = "moxa window manager probe";
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    Program probe = Program::Start({"xev", "-name", name}, "", x);
    const bool framed = Until(2.0, [&] {
      const std::string id = ViewableWindowNamed(x, name);
      return !id.empty() && FrameOf(x, id) != id;
    });
    probe.Kill();
    probe.Wait(10.0);
    if (framed) return true;
  }
  return false;
}

// Openbox frames the window with a caption and borders and reports them in
// _NET_FRAME_EXTENTS. The frame must be exactly 640 x 480 at 0, 0 and the
// client area inside it by those extents, once the window manager has acted
// on the program's requests (waited for, within a bound).
// Openbox on `server`, once it manages the screen and frames new windows;
// nullopt (with the failure added) when it does not within 30 s.
std::optional<Program> StartWindowManager(const XServer& server, const std::string& home) {
  const EnvironmentChanges x = server.Environment();
  EnvironmentChanges wmEnvironment = x;
  // The window manager reads the system's default settings and writes its log here, not in $HOME.
  wmEnvironment.push_back("XDG_CONFIG_HOME=" + home + "/config");
  wmEnvironment.push_back("XDG_CACHE_HOME=" + home + "/cache");
  Program wm = Program::Start({"openbox", "--sm-disable"}, home, wmEnvironment, "", home + "/openbox.log");
  const bool managing = Until(30.0, [&] {
    return !wm.Running() ||
           RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, x).find("window id") != std::string::npos;
  });
  if (!managing || !wm.Running()) {
    ADD_FAILURE() << "openbox did not take the screen (root window's _NET_SUPPORTING_WM_CHECK) within 30 s; "
                  << (wm.Running() ? "still running" : "it ended") << "; its output:\n"
                  << ReadFile(home + "/openbox.log");
    return std::nullopt;
  }
  if (!FramesNewWindows(x, 30.0)) {
    ADD_FAILURE() << "openbox framed no probe window within 30 s; its output:\n" << ReadFile(home + "/openbox.log");
    return std::nullopt;
  }
  return std::optional<Program>(std::move(wm));
}

TEST(DemoUnderWindowManager, OuterFrameIs640x480AtTopLeftAndEscapeEndsTheShow) {
  XServer server;
  const EnvironmentChanges x = server.Environment();
  const std::string home = MakeTempDirectory("openbox");
  std::optional<Program> started = StartWindowManager(server, home);
  ASSERT_TRUE(started);
  Program& wm = *started;

  const std::string errors = MakeTempDirectory("frame") + "/stderr.txt";
  Program demo = Program::Start({kBinary}, MOXA_DATA_DIR, ShowEnvironment(server), "", errors);
  std::string client;
  bool errorBox = false;
  Until(120.0, [&] {
    client = ViewableWindowNamed(x, "Moxa demo");
    errorBox = !ViewableWindowNamed(x, "Error").empty();
    return !client.empty() || errorBox || !demo.Running();
  });
  ASSERT_FALSE(client.empty()) << "no viewable window \"Moxa demo\" within 120 s"
                               << (errorBox ? " (an error box instead)" : "") << "; "
                               << DescribeExit(demo.Wait(0.0), ReadFile(errors)) << "\nopenbox "
                               << (wm.Running() ? "running" : "ended") << ", its output:\n"
                               << ReadFile(home + "/openbox.log") << "\nwindows:\n"
                               << RunTool({"xwininfo", "-root", "-tree"}, x);
  const std::string frame = FrameOf(x, client);
  ASSERT_FALSE(frame.empty()) << "no top-level ancestor of the client " << client;
  ASSERT_NE(frame, client) << "openbox did not reparent the window into a frame";

  // The window manager carries out the program's move and resize after the
  // window is mapped; the final state is what counts.
  std::optional<Geometry> outer;
  const bool placed = Until(20.0, [&] {
    outer = GeometryOf(x, frame);
    return outer && outer->X == 0 && outer->Y == 0 && outer->Width == 640 && outer->Height == 480;
  });
  EXPECT_TRUE(placed) << "the frame did not become 640x480+0+0 within 20 s; it is "
                      << (outer ? Text(*outer) : "unreadable");

  const std::vector<int> extents = FrameExtents(x, client);  // left, right, top, bottom
  ASSERT_EQ(extents.size(), 4u) << "no _NET_FRAME_EXTENTS on the client";
  // Without borders the test would not test the border arithmetic.
  ASSERT_GT(extents[0] + extents[1] + extents[2] + extents[3], 0) << "openbox drew no borders";
  const std::optional<Geometry> inner = GeometryOf(x, client);
  ASSERT_TRUE(inner);
  ASSERT_TRUE(outer);
  SCOPED_TRACE("frame " + Text(*outer) + ", client " + Text(*inner));
  EXPECT_EQ(inner->X, outer->X + extents[0]);
  EXPECT_EQ(inner->Y, outer->Y + extents[2]);
  EXPECT_EQ(inner->Width, outer->Width - extents[0] - extents[1]);
  EXPECT_EQ(inner->Height, outer->Height - extents[2] - extents[3]);
  EXPECT_LT(inner->Width * inner->Height, 640 * 480);

  RunTool({"xdotool", "windowfocus", "--sync", client, "key", "Escape"}, x);
  const std::optional<ExitStatus> status = demo.Wait(120.0);
  ASSERT_TRUE(status) << "the show did not end within 120 s of Escape; " << DescribeExit(status, ReadFile(errors));
  EXPECT_TRUE(status->Exited) << DescribeExit(status, ReadFile(errors));
  EXPECT_EQ(status->Code, 0) << DescribeExit(status, ReadFile(errors));
}

// Named windows anywhere in the tree (a window manager frames message boxes
// too) other than the show's and openbox's own: message boxes.
std::vector<std::string> MessageBoxes(const EnvironmentChanges& x) {
  std::stringstream tree(RunTool({"xwininfo", "-root", "-tree"}, x));
  std::vector<std::string> names;
  std::string line;
  while (std::getline(tree, line)) {
    const size_t open = line.find("0x");
    const size_t quote = line.find('"', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || quote == std::string::npos || line.compare(quote - 1, 2, " \"") != 0) continue;
    const size_t end = line.find("\": (", quote + 1);
    if (end == std::string::npos) continue;
    const std::string name = line.substr(quote + 1, end - quote - 1);
    if (name != "Moxa demo" && name != "Openbox") names.push_back(name);
  }
  return names;
}

// Under a window manager that does fullscreen (_NET_WM_STATE_FULLSCREEN), F11
// asks it: the window covers the screen, and F11 again puts the framed 640 x
// 480 window back where it was. Minimised, the show goes on without an OpenGL
// error (no message box) and comes back when the window is activated.
TEST(DemoUnderWindowManager, FullscreenThroughTheWindowManagerAndMinimisedShowGoesOn) {
  XServer server;
  const EnvironmentChanges x = server.Environment();
  const std::string home = MakeTempDirectory("openbox");
  std::optional<Program> wm = StartWindowManager(server, home);
  ASSERT_TRUE(wm);
  const std::string errors = MakeTempDirectory("frame") + "/stderr.txt";
  Program demo = Program::Start({kBinary}, MOXA_DATA_DIR, ShowEnvironment(server), "", errors);
  std::string client;
  Until(120.0, [&] {
    client = ViewableWindowNamed(x, "Moxa demo");
    return !client.empty() || !demo.Running();
  });
  ASSERT_FALSE(client.empty()) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  const std::string frame = FrameOf(x, client);
  ASSERT_FALSE(frame.empty());
  const auto is = [&](const std::string& window, int width, int height) {
    return Until(20.0, [&] {
      const std::optional<Geometry> g = GeometryOf(x, window);
      return g && g->X == 0 && g->Y == 0 && g->Width == width && g->Height == height;
    });
  };
  ASSERT_TRUE(is(frame, 640, 480)) << "the frame never became 640x480+0+0";

  RunTool({"xdotool", "windowfocus", "--sync", client, "key", "F11"}, x);
  EXPECT_TRUE(is(client, 1280, 1024)) << "F11 did not make the window cover the screen";
  RunTool({"xdotool", "windowfocus", "--sync", client, "key", "F11"}, x);
  EXPECT_TRUE(is(FrameOf(x, client), 640, 480)) << "F11 did not put the framed window back";

  RunTool({"xdotool", "windowminimize", "--sync", client}, x);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(demo.Running()) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  EXPECT_EQ(MessageBoxes(x), std::vector<std::string>{}) << "a message box while minimised";
  RunTool({"xdotool", "windowactivate", "--sync", client}, x);
  EXPECT_TRUE(Until(20.0, [&] { return !ViewableWindowNamed(x, "Moxa demo").empty(); })) << "not shown again";

  RunTool({"xdotool", "windowfocus", "--sync", client, "key", "Escape"}, x);
  const std::optional<ExitStatus> status = demo.Wait(120.0);
  ASSERT_TRUE(status) << DescribeExit(status, ReadFile(errors));
  EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(errors));
  EXPECT_EQ(ReadFile(errors), "");
}

// The client area Show asks for: inside the outer rectangle by the borders,
// the caption's side usually the widest; a frame wider than the window still
// leaves a 1 x 1 client (SDL refuses smaller sizes).
TEST(ClientAreaInFrame, IsTheOuterRectangleLessTheBorders) {
  struct Case {
    const char* name;
    platform::WindowRect outer;
    platform::FrameBorders borders;  // top, left, bottom, right
    platform::WindowRect client;
  };
  const std::vector<Case> cases = {
      {"no frame", {0, 0, 640, 480}, {0, 0, 0, 0}, {0, 0, 640, 480}},
      {"caption and thin borders", {0, 0, 640, 480}, {20, 1, 1, 1}, {1, 20, 638, 459}},
      {"away from the corner, uneven sides", {100, 50, 640, 480}, {30, 4, 6, 8}, {104, 80, 628, 444}},
      {"borders wider than the window", {5, 7, 10, 10}, {20, 8, 8, 8}, {13, 27, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::WindowRect client = platform::ClientAreaInFrame(c.outer, c.borders);
    EXPECT_EQ(client.X, c.client.X);
    EXPECT_EQ(client.Y, c.client.Y);
    EXPECT_EQ(client.Width, c.client.Width);
    EXPECT_EQ(client.Height, c.client.Height);
  }
}

}  // namespace
}  // namespace moxa::testing
