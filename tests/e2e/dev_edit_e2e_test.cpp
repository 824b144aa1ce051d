// Tapping dots in dev mode, end to end: the real program on a private Xvfb,
// keys sent with xdotool, the saved sync.vrb read back. The data folder is a
// temporary copy, so the show's own script is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sync/demo_sync.h"
#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
constexpr double kFrame = 100.0 / 60;  // hundredths
constexpr double kBeat = 50.0;         // the soundtrack's beats: 120 BPM from 0
// How far the program's time of a key may be from the music's position at
// the press, in hundredths: the show's clock, which the program maps keys
// through, keeps within 8 ms of the music it follows, and the time stamps
// are whole milliseconds.
constexpr double kClockBand = 1.0;

bool WaitForLog(const std::string& path, const std::string& text, double seconds = 30.0) {
  return WaitForText(path, [&](const std::string& log) { return log.find(text) != std::string::npos; }, seconds);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// The dots of the script's channel `index`, in hundredths.
std::vector<double> DotTimes(const sync::TSyncDemo& model, size_t index) {
  std::vector<double> times;
  for (const sync::TSyncDot& dot : model.Channels.at(index).Dots) times.push_back(dot.Frame);
  return times;
}

// Where the program put each tapped dot and where it took the music to be
// when the key went down: its debug lines "dot at 812.00 (key at 8.123 s, ...)".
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

// Milliseconds on the steady clock, the clock of the program's "music heard"
// lines and, on this machine, of the X server's time stamps (CLOCK_MONOTONIC).
double SteadyMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

// The music's position (hundredths) read by the playing program at a moment
// of the steady clock (milliseconds), from its per-frame debug lines
// "music heard 8.1234 s at 123456.789 ms steady".
struct MusicReading {
  double Ms = 0.0;
  double Hundredths = 0.0;
};

std::vector<MusicReading> MusicReadings(const std::string& log) {
  std::vector<MusicReading> readings;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    MusicReading reading;
    if (std::sscanf(line.c_str(), "music heard %lf s at %lf ms steady", &reading.Hundredths, &reading.Ms) != 2)
      continue;
    reading.Hundredths *= 100.0;
    readings.push_back(reading);
  }
  return readings;
}

// The music's position at a moment, interpolated between the two frames
// around it, and how far the music's pace strayed from the steady clock's
// over the time since the frame before (both hundredths): the program
// carries a key's time on from its last frame at the steady clock's pace,
// not knowing that.
struct HeardAt {
  double Hundredths = 0.0;
  double Stray = 0.0;
};

std::optional<HeardAt> MusicAt(const std::vector<MusicReading>& readings, double ms) {
  const auto after = std::find_if(readings.begin(), readings.end(), [&](const MusicReading& r) { return r.Ms >= ms; });
  if (after == readings.begin() || after == readings.end()) return std::nullopt;
  const MusicReading& before = *(after - 1);
  const double pace = (after->Hundredths - before.Hundredths) / (after->Ms - before.Ms);  // per millisecond
  const double since = ms - before.Ms;
  return HeardAt{before.Hundredths + since * pace, std::abs(pace - 0.1) * since};
}

// The X server's time stamp (milliseconds, 32 bits) on the steady clock: the
// middle of the millisecond the server stamped.
double ServerTimeAsSteadyMs(unsigned long serverTime) {
  const uint64_t now = static_cast<uint64_t>(SteadyMs());
  const uint32_t age = static_cast<uint32_t>(now) - static_cast<uint32_t>(serverTime);
  return static_cast<double>(now - age) + 0.5;
}

// The X server's own time of every Return pressed in a window, seen as a
// second client that listens to its key presses: when the keys really went
// down, whatever the tool that sent them was doing.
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
  // Steady clock milliseconds, in order, since the start.
  const std::vector<double>& Times() {
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type == KeyPress && event.xkey.keycode == return_)
        times_.push_back(ServerTimeAsSteadyMs(event.xkey.time));
    }
    return times_;
  }
  // Waits (up to 10 s) until `count` presses are seen.
  bool WaitForPresses(size_t count) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (Times().size() < count) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  ::Display* x_;
  ::Window window_;
  unsigned int return_ = 0;
  std::vector<double> times_;
};

// xdotool reading its commands from a named pipe, a line at a time: a key
// goes down within about a millisecond of its line, without the start-up a
// new xdotool takes (tens of milliseconds, and as many more on a loaded
// machine), which a tap timed to a beat cannot afford.
class XdotoolPipe {
 public:
  XdotoolPipe(const std::string& folder, const EnvironmentChanges& environment) : path_(folder + "/xdotool.fifo") {
    std::signal(SIGPIPE, SIG_IGN);  // an xdotool gone makes writes fail, not the test end
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    xdotool_.emplace(Program::Start({"xdotool", path_}, folder, environment));
    // The pipe opens for writing once xdotool has it open for reading.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (fd_ < 0 && Clock::now() < end && xdotool_->Running()) {
      fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~XdotoolPipe() {
    if (fd_ >= 0) close(fd_);  // xdotool ends at the end of its script
    if (xdotool_ && !xdotool_->Wait(5.0)) xdotool_->Kill();
  }
  XdotoolPipe(const XdotoolPipe&) = delete;
  XdotoolPipe& operator=(const XdotoolPipe&) = delete;
  bool Open() const { return fd_ >= 0; }
  bool Run(const std::string& command) {
    const std::string line = command + "\n";
    return fd_ >= 0 && write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

 private:
  std::string path_;
  std::optional<Program> xdotool_;
  int fd_ = -1;
};

// A tap timed to reach the window when the music is at a beat, whatever pace
// the music keeps (SDL's dummy sound driver falls behind the wall clock on a
// loaded machine): the music's pace and position come from the program's
// frames just before each tap, xdotool's lag from the taps before.
class BeatTapper {
 public:
  BeatTapper(const std::string& log, XdotoolPipe& xdotool, ReturnPresses& presses)
      : log_(log), xdotool_(xdotool), presses_(presses) {}

  // Taps at the first beat at least `lead` hundredths after the music's
  // position now and after `after`; returns that beat, or none when the
  // program reported no music to time it by or the tap was not seen.
  std::optional<double> TapNextBeat(double after, double lead = 30.0) {
    const std::optional<TPace> pace = RecentPace();
    if (!pace) return std::nullopt;
    const MusicReading& last = pace->Last;
    const double beat = std::max(std::ceil((last.Hundredths + lead) / kBeat) * kBeat, after + kBeat);
    const double pressAt = last.Ms + (beat - last.Hundredths) / pace->PerMs;
    const double sendAt = pressAt - lag_;
    const size_t seen = presses_.Times().size();
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::max(sendAt - SteadyMs(), 0.0)));
    if (!Tap(seen)) return std::nullopt;
    return beat;
  }

  // A tap now, which measures xdotool's lag; false when it was not seen.
  bool Tap() { return Tap(presses_.Times().size()); }

 private:
  // `seen` presses were seen before: counted before the moment to tap, as
  // counting asks the X server, which on a loaded machine may take a while.
  bool Tap(size_t seen) {
    const double sent = SteadyMs();
    if (!xdotool_.Run("key Return") || !presses_.WaitForPresses(seen + 1)) return false;
    // The least lag seen is xdotool's own; more is a server or a machine
    // busy at that moment, which the next tap need not meet.
    const double lag = presses_.Times()[seen] - sent;
    lag_ = lags_ == 0 ? lag : std::min(lag_, lag);
    ++lags_;
    return true;
  }

  // The newest reading, taken after this call began, and the music's pace
  // over the half second before it.
  struct TPace {
    MusicReading Last;
    double PerMs = 0.1;  // hundredths per millisecond; 0.1 is the steady clock's
  };
  std::optional<TPace> RecentPace() const {
    const double asked = SteadyMs();
    std::vector<MusicReading> readings;
    const bool fresh = WaitForText(log_, [&](const std::string& text) {
      readings = MusicReadings(text);
      return !readings.empty() && readings.back().Ms > asked;
    });
    if (!fresh) return std::nullopt;
    TPace pace;
    pace.Last = readings.back();
    const MusicReading& last = pace.Last;
    const auto first = std::find_if(readings.begin(), readings.end(),
                                    [&](const MusicReading& reading) { return reading.Ms >= last.Ms - 500.0; });
    if (first->Ms < last.Ms) pace.PerMs = (last.Hundredths - first->Hundredths) / (last.Ms - first->Ms);
    return pace;
  }

  const std::string log_;
  XdotoolPipe& xdotool_;
  ReturnPresses& presses_;
  double lag_ = 0.0;  // milliseconds from a line to xdotool to its key press
  int lags_ = 0;      // taps measured
};

TEST(DevEditEndToEnd, FourTapsOnTheBeatSavedToTheScript) {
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
    PressKeys(server.Environment(), window->Id, names, delay);
  };
  ReturnPresses presses(server.Display(), window->Id);
  ASSERT_TRUE(presses.Open());

  // A new channel, snapping off, one row per beat (G: 4 -> 6 -> 1), five
  // taps: the last, sent alone, measures xdotool's lag for the taps below.
  keys({"ctrl+n", "s", "g", "g"});
  keys({"Return", "Return", "Return", "Return"}, 500);
  XdotoolPipe xdotool(folder + "/..", server.Environment());
  ASSERT_TRUE(xdotool.Open());
  BeatTapper tapper(errors, xdotool, presses);
  ASSERT_TRUE(tapper.Tap());
  ASSERT_TRUE(WaitForText(errors, [](const std::string& text) { return TapLines(text).size() == 5; }))
      << ReadFile(errors).substr(0, 3000);
  // Another new channel, snapping on, four taps on the beats, as a player
  // taps: the off-beat hits (a quarter beat away) have onsets of their own,
  // which a tap nearer to them than to the beat would take.
  const auto edits = [&] { return Count(ReadFile(errors), "edit taken"); };
  const size_t editsBefore = edits();
  keys({"ctrl+n", "s"});
  ASSERT_TRUE(WaitForText(errors, [&](const std::string&) { return edits() == editsBefore + 2; }));
  // The new channel's replay restarts the music: the taps are timed by its
  // pace once it runs again.
  const double edited = SteadyMs();
  ASSERT_TRUE(WaitForText(errors, [&](const std::string& text) {
    const std::vector<MusicReading> readings = MusicReadings(text);
    return !readings.empty() && readings.back().Ms > edited + 600.0;
  }));
  std::vector<double> beats;
  for (int i = 0; i < 4; ++i) {
    const std::optional<double> beat = tapper.TapNextBeat(beats.empty() ? 0.0 : beats.back());
    ASSERT_TRUE(beat) << "no music reported\n" << ReadFile(errors).substr(0, 3000);
    beats.push_back(*beat);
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
  ASSERT_EQ(pressedAt.size(), 9u);
  // Where the music was when each key went down, by the program's own
  // readings of it on the frames around the press.
  const std::vector<MusicReading> readings = MusicReadings(log);
  std::vector<double> heard;
  std::vector<double> band;  // how far the program's time of each key may be from it
  for (size_t i = 0; i < pressedAt.size(); ++i) {
    const std::optional<HeardAt> music = MusicAt(readings, pressedAt[i]);
    ASSERT_TRUE(music) << "tap " << i + 1 << ": no frames around its press at " << pressedAt[i] << " ms";
    heard.push_back(music->Hundredths);
    band.push_back(kClockBand + music->Stray);
  }
  // The program's time of each key is the music's position at its press.
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(taps[i].second, heard[i], band[i]) << "tap " << i + 1;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("unsnapped tap " + std::to_string(i + 1));
    // Unsnapped, each dot is within a frame of the music's position at its
    // key press, at the whole hundredth the editor sets (the log's key time
    // has a millisecond's precision).
    EXPECT_NEAR(free[i], heard[i], kFrame);
    EXPECT_NEAR(free[i], taps[i].second, 0.5 + 0.05);
    EXPECT_GE(free[i], 800.0);
  }
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("snapped tap " + std::to_string(i + 1));
    // The tap near its beat lands on it (the kick's onset, found within a
    // hundredth of the true beat, may be what it lands on). Nearer to the
    // beat than to the off-beat hits' onsets, that is.
    ASSERT_NEAR(heard[5 + i], beats[i], kBeat / 8) << "the test's tap missed its beat";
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
  const auto keys = [&](const std::vector<std::string>& names) { PressKeys(server.Environment(), window->Id, names); };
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
  ASSERT_TRUE(WaitForText(errors, [&](const std::string&) { return count("save: wrote sync.vrb") == 1; }));
  EXPECT_EQ(channelsOnDisk(), channels + 1) << "the save wrote the edited model over the file";
  // It says what it overwrote (the line the outside edit added), kept in sync.vrb~.
  const std::string added = std::to_string(std::count(original.begin(), original.end(), '\n') + 1);
  EXPECT_TRUE(WaitForLog(errors, "saved sync.vrb over its change on disk (line " + added + " changed; that version is in sync.vrb~)"))
      << ReadFile(errors).substr(0, 3000);
  EXPECT_EQ(ReadFile(script + "~"), original + "\n");
  // The save is not read back as a change: undo still has the edit to take back.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  keys({"ctrl+z", "ctrl+s"});
  ASSERT_TRUE(WaitForText(errors, [&](const std::string&) { return count("save: wrote sync.vrb") == 2; }));
  EXPECT_EQ(channelsOnDisk(), channels) << ReadFile(errors).substr(0, 3000);

  // Again, and this time Ctrl+R takes the file from disk, dropping the edit.
  const size_t editsBefore = count("edit taken");
  keys({"ctrl+n"});
  ASSERT_TRUE(WaitForText(errors, [&](const std::string&) { return count("edit taken") > editsBefore; }));
  const size_t saidBefore = count(changed);
  write(original);
  ASSERT_TRUE(WaitForText(errors, [&](const std::string&) { return count(changed) > saidBefore; }));
  keys({"ctrl+r"});
  ASSERT_TRUE(WaitForLog(errors, "took sync.vrb from disk")) << ReadFile(errors).substr(0, 3000);
  keys({"ctrl+s"});
  ASSERT_TRUE(WaitForText(errors, [&](const std::string&) { return count("save: wrote sync.vrb") == 3; }));
  EXPECT_EQ(ReadFile(script), original) << "the file's model, saved without edits, byte for byte";

  keys({"Escape"});
  const std::optional<ExitStatus> status = demo.Wait(30.0);
  ASSERT_TRUE(status) << DescribeExit(status, "");
  EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(errors)) << " (no unsaved edits: no question)";
}

}  // namespace
}  // namespace moxa::testing
