// Tapping dots in dev mode, end to end: the real program on a private Xvfb,
// keys sent with xdotool, the saved sync.vrb read back. The data folder is a
// temporary copy, so the show's own script is never written.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "sync/demo_sync.h"
#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
constexpr double kFrame = 100.0 / 60;  // hundredths
constexpr double kBeat = 50.0;         // the soundtrack's beats: 120 BPM from 0

bool WaitFor(const std::string& path, const std::function<bool(const std::string&)>& condition,
             double seconds = 30.0) {
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    if (condition(ReadFile(path))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitForLog(const std::string& path, const std::string& text, double seconds = 30.0) {
  return WaitFor(path, [&](const std::string& log) { return log.find(text) != std::string::npos; }, seconds);
}

// The dots of the script's channel `index`, in hundredths.
std::vector<double> DotTimes(const sync::TSyncDemo& model, size_t index) {
  std::vector<double> times;
  for (const sync::TSyncDot& dot : model.Channels.at(index).Dots) times.push_back(dot.Frame);
  return times;
}

// Where the program put each tapped dot and where the music was when the
// key went down: its debug lines "dot at 812.00 (key at 8.123 s, ...)".
std::vector<std::pair<double, double>> TapLines(const std::string& log) {
  std::vector<std::pair<double, double>> taps;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    double dot = 0.0, key = 0.0;
    if (std::sscanf(line.c_str(), "dot at %lf (key at %lf s", &dot, &key) == 2) taps.emplace_back(dot, key * 100.0);
  }
  return taps;
}

// The X server's own time (milliseconds) of every Return pressed in a
// window, seen as a second client that listens to its key presses: when the
// keys really went down, whatever the tool that sent them was doing.
class ReturnPresses {
 public:
  ReturnPresses(const std::string& display, const std::string& windowId)
      : x_(XOpenDisplay(display.c_str())), window_(std::strtoul(windowId.c_str(), nullptr, 0)) {
    if (x_ == nullptr) return;
    XSelectInput(x_, window_, KeyPressMask);
    XSync(x_, False);
    return_ = XKeysymToKeycode(x_, XK_Return);
  }
  ~ReturnPresses() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  ReturnPresses(const ReturnPresses&) = delete;
  ReturnPresses& operator=(const ReturnPresses&) = delete;
  bool Open() const { return x_ != nullptr; }
  // Hundredths, in order, since the start.
  const std::vector<double>& Times() {
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type == KeyPress && event.xkey.keycode == return_) times_.push_back(event.xkey.time / 10.0);
    }
    return times_;
  }

 private:
  ::Display* x_;
  ::Window window_;
  unsigned int return_ = 0;
  std::vector<double> times_;
};

// Not run by default: it holds the dots' spacing to the X server's spacing of
// the key presses, which assumes the music runs at wall-clock pace. On a
// loaded machine SDL's dummy sound driver does not, so the dots (rightly on
// the music) drift from the presses by more than a frame. Run it on a quiet
// machine with --gtest_also_run_disabled_tests until it measures the music's
// own position at each press.
TEST(DevEditEndToEnd, DISABLED_FourTapsOnTheBeatSavedToTheScript) {
  const std::string folder = MakeTempDirectory("dev-edit-e2e") + "/data";
  fs::copy(MOXA_DATA_DIR, folder, fs::copy_options::recursive);
  const std::string script = folder + "/sync.vrb";
  const std::string original = ReadFile(script);
  const sync::TMp3SyncTokenizer before(script);

  XServer server;
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  const std::string errors = folder + "/../stderr.txt";
  Program demo = Program::Start({kBinary, "--dev", "--debug", "--start", "8"}, folder, environment, "", errors);
  const std::optional<WindowInfo> window = WaitForWindow(server.Environment(), "Moxa demo", 60.0, &demo);
  ASSERT_TRUE(window) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  ASSERT_TRUE(WaitForLog(errors, "soundtrack analysed")) << ReadFile(errors).substr(0, 3000);
  // Key downs 500 ms apart: xdotool waits half its delay after each press and half after each release.
  const auto keys = [&](const std::vector<std::string>& names, int delay = 100) {
    std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window->Id, "key", "--delay",
                                     std::to_string(delay)};
    argv.insert(argv.end(), names.begin(), names.end());
    RunTool(argv, server.Environment());
  };
  const std::vector<std::string> fourTaps = {"Return", "Return", "Return", "Return"};
  ReturnPresses presses(server.Display(), window->Id);
  ASSERT_TRUE(presses.Open());

  // A new channel, snapping off, one row per beat (G: 4 -> 6 -> 1), four taps.
  keys({"ctrl+n", "s", "g", "g"});
  keys(fourTaps, 500);
  // One more tap, timed by the test's clock, ties the test's clock to the
  // music: the taps below are sent the same way, so xdotool's start-up time
  // before its key press cancels out, up to its variation.
  const Clock::time_point sent = Clock::now();
  RunTool({"xdotool", "key", "Return"}, server.Environment());
  ASSERT_TRUE(WaitFor(errors, [](const std::string& text) { return TapLines(text).size() == 5; }))
      << ReadFile(errors).substr(0, 3000);
  const double calibration = TapLines(ReadFile(errors)).back().second;
  const auto musicAt = [&](double hundredths) {
    return sent + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         (hundredths - calibration) / 100.0));
  };
  // Another new channel, snapping on, four taps on the beats from a second on,
  // as a player taps: the off-beat hits (a quarter beat away) have onsets of
  // their own, which a tap nearer to them than to the beat would take.
  keys({"ctrl+n", "s"});
  const double firstBeat = std::ceil((calibration + 100.0) / kBeat) * kBeat;
  std::vector<double> beats;
  for (int i = 0; i < 4; ++i) {
    beats.push_back(firstBeat + i * kBeat);
    std::this_thread::sleep_until(musicAt(beats.back()));
    RunTool({"xdotool", "key", "Return"}, server.Environment());
  }
  keys({"ctrl+s"});
  ASSERT_TRUE(WaitForLog(errors, "save: wrote sync.vrb")) << ReadFile(errors).substr(0, 3000);

  const std::string log = ReadFile(errors);
  const std::vector<std::pair<double, double>> taps = TapLines(log);
  ASSERT_EQ(taps.size(), 9u) << log.substr(0, 3000);
  const sync::TMp3SyncTokenizer after(script);
  ASSERT_EQ(after.SyncModel.Channels.size(), before.SyncModel.Channels.size() + 2);
  const size_t unsnapped = before.SyncModel.Channels.size();
  const std::vector<double> free = DotTimes(after.SyncModel, unsnapped);
  const std::vector<double> snapped = DotTimes(after.SyncModel, unsnapped + 1);
  ASSERT_EQ(free.size(), 5u);
  ASSERT_EQ(snapped.size(), 4u);
  const std::vector<double> pressedAt = presses.Times();
  ASSERT_GE(pressedAt.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("tap " + std::to_string(i + 1));
    // Unsnapped: each dot is the music's position at its key press, to the
    // whole hundredth the editor sets (the log's key time has a millisecond's
    // precision), and those positions are as far apart as the X server saw
    // the presses go down, to within a frame.
    EXPECT_NEAR(free[i], taps[i].second, 0.5 + 0.05);
    EXPECT_GE(free[i], 800.0);
    if (i > 0) {
      EXPECT_NEAR(taps[i].second - taps[i - 1].second, pressedAt[i] - pressedAt[i - 1], kFrame);
    }
    // Snapped: the tap near its beat lands on it (the kick's onset, found
    // within a hundredth of the true beat, may be what it lands on).
    ASSERT_NEAR(taps[5 + i].second, beats[i], kBeat / 5) << "the test's tap missed its beat";
    EXPECT_NEAR(snapped[i], beats[i], 1.0);
  }
  // The previous script is kept beside it.
  EXPECT_EQ(ReadFile(script + "~"), original);

  // An edit not saved: Escape asks, the program goes on; a second Escape ends without saving.
  const std::string saved = ReadFile(script);
  keys({"Return"});
  keys({"Escape"});
  ASSERT_TRUE(WaitForLog(errors, "end asked with unsaved edits")) << ReadFile(errors).substr(0, 3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(demo.Wait(0.0)) << "the first Escape only asks";
  keys({"Escape"});
  const std::optional<ExitStatus> status = demo.Wait(30.0);
  ASSERT_TRUE(status) << DescribeExit(status, "");
  EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(errors));
  EXPECT_EQ(ReadFile(script), saved);
}

// Edits not saved outlive a change of the file on disk until the user
// chooses: Ctrl+S overwrites it (and the program does not read its own save
// back: the edits' history stays), Ctrl+R takes the file.
TEST(DevEditEndToEnd, UnsavedEditsOutliveAChangeOnDisk) {
  const std::string folder = MakeTempDirectory("dev-edit-disk-e2e") + "/data";
  fs::copy(MOXA_DATA_DIR, folder, fs::copy_options::recursive);
  const std::string script = folder + "/sync.vrb";
  const std::string original = ReadFile(script);
  const size_t channels = sync::TMp3SyncTokenizer(script).SyncModel.Channels.size();
  const auto channelsOnDisk = [&] { return sync::TMp3SyncTokenizer(script).SyncModel.Channels.size(); };
  const auto write = [&](const std::string& text) {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << text;
  };

  XServer server;
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  const std::string errors = folder + "/../stderr.txt";
  Program demo = Program::Start({kBinary, "--dev", "--debug"}, folder, environment, "", errors);
  const std::optional<WindowInfo> window = WaitForWindow(server.Environment(), "Moxa demo", 60.0, &demo);
  ASSERT_TRUE(window) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  const auto keys = [&](const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window->Id, "key", "--delay", "100"};
    argv.insert(argv.end(), names.begin(), names.end());
    RunTool(argv, server.Environment());
  };
  const auto count = [&](const std::string& text) {
    const std::string log = ReadFile(errors);
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    return found;
  };
  const std::string changed = "changed on disk; your edits are kept";

  // An edit, then someone else writes the file: the strip says so, the edit stays.
  keys({"ctrl+n"});
  // The file is written only once the program has the edit: written before,
  // the change would rightly be taken as there are no edits to keep.
  ASSERT_TRUE(WaitForLog(errors, "edit taken")) << ReadFile(errors).substr(0, 3000);
  write(original + "\n");
  ASSERT_TRUE(WaitForLog(errors, changed)) << ReadFile(errors).substr(0, 3000);
  keys({"ctrl+s"});
  ASSERT_TRUE(WaitFor(errors, [&](const std::string&) { return count("save: wrote sync.vrb") == 1; }));
  EXPECT_EQ(channelsOnDisk(), channels + 1) << "the save wrote the edited model over the file";
  // The save is not read back as a change: undo still has the edit to take back.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  keys({"ctrl+z", "ctrl+s"});
  ASSERT_TRUE(WaitFor(errors, [&](const std::string&) { return count("save: wrote sync.vrb") == 2; }));
  EXPECT_EQ(channelsOnDisk(), channels) << ReadFile(errors).substr(0, 3000);

  // Again, and this time Ctrl+R takes the file from disk, dropping the edit.
  const size_t editsBefore = count("edit taken");
  keys({"ctrl+n"});
  ASSERT_TRUE(WaitFor(errors, [&](const std::string&) { return count("edit taken") > editsBefore; }));
  const size_t saidBefore = count(changed);
  write(original);
  ASSERT_TRUE(WaitFor(errors, [&](const std::string&) { return count(changed) > saidBefore; }));
  keys({"ctrl+r"});
  ASSERT_TRUE(WaitForLog(errors, "took sync.vrb from disk")) << ReadFile(errors).substr(0, 3000);
  keys({"ctrl+s"});
  ASSERT_TRUE(WaitFor(errors, [&](const std::string&) { return count("save: wrote sync.vrb") == 3; }));
  EXPECT_EQ(ReadFile(script), original) << "the file's model, saved without edits, byte for byte";

  keys({"Escape"});
  const std::optional<ExitStatus> status = demo.Wait(30.0);
  ASSERT_TRUE(status) << DescribeExit(status, "");
  EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(errors)) << " (no unsaved edits: no question)";
}

}  // namespace
}  // namespace moxa::testing
