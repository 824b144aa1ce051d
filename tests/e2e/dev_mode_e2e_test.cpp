// Dev mode in the real program on a private Xvfb, driven with xdotool: the
// keys reach the show, which reports on its debug channel (the demo time of
// every part it draws, and the status strip's text when it changes).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";

// The demo times (hundredths) of the debug channel: the lines that are one number.
std::vector<double> DemoTimes(const std::string& log) {
  std::vector<double> times;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    char* end = nullptr;
    const double value = std::strtod(line.c_str(), &end);
    if (end != line.c_str() && *end == '\0') times.push_back(value);
  }
  return times;
}

// The demo times written after the log had `from` bytes.
std::vector<double> TimesSince(const std::string& path, size_t from) {
  const std::string log = ReadFile(path);
  return DemoTimes(log.size() > from ? log.substr(from) : "");
}

TEST(DevModeEndToEnd, KeysPauseSeekLoopAndEscapeEnds) {
  XServer server;
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  const std::string errors = MakeTempDirectory("dev-e2e") + "/stderr.txt";
  Program demo = Program::Start({kBinary, "--dev", "--debug", "--start", "10"}, MOXA_DATA_DIR, environment, "", errors);
  const std::optional<WindowInfo> window = WaitForWindow(server.Environment(), "Moxa demo", 60.0, &demo);
  ASSERT_TRUE(window) << DescribeExit(demo.Wait(0.0), ReadFile(errors));
  const auto keys = [&](const std::vector<std::string>& names) { PressKeys(server.Environment(), window->Id, names); };
  const auto contains = [](const std::string& text) {
    return [text](const std::string& log) { return log.find(text) != std::string::npos; };
  };

  // Pause: the strip says so, and no part is drawn any more.
  keys({"space"});
  ASSERT_TRUE(WaitForText(errors, contains("PAUSED"))) << ReadFile(errors).substr(0, 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t mark = ReadFile(errors).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(TimesSince(errors, mark).empty()) << "paused: nothing drawn for half a second";

  // Seeks while paused draw the one frame they land on.
  const std::vector<double> before = DemoTimes(ReadFile(errors));
  ASSERT_FALSE(before.empty());
  const double paused = before.back();
  struct Seek {
    std::vector<std::string> keys;
    double expected;  // hundredths, to the frame
  };
  const std::vector<Seek> seeks = {
      {{"Right"}, paused + 100}, {{"shift+Right"}, paused + 1100}, {{"Left"}, paused + 1000}, {{"Home"}, 0}};
  for (const Seek& seek : seeks) {
    SCOPED_TRACE(seek.keys.front());
    mark = ReadFile(errors).size();
    keys(seek.keys);
    // A frame writes one time line per live part, so the previous frame's
    // last lines can still arrive after the mark: wait for the seek's frame.
    const auto landed = [&] {
      const std::vector<double> times = TimesSince(errors, mark);
      return !times.empty() && std::abs(times.back() - seek.expected) <= 100.0 / 60 + 1e-6;
    };
    EXPECT_TRUE(WaitForText(errors, [&](const std::string&) { return landed(); }))
        << "last time seen: " << (TimesSince(errors, mark).empty() ? -1.0 : TimesSince(errors, mark).back());
  }

  // Loop 0 .. 2 s: `[` at 0, two seconds on, `]`, `L`, play: the times stay inside.
  keys({"bracketleft", "Right", "Right", "bracketright", "l"});
  ASSERT_TRUE(WaitForText(errors, contains("loop 0.00 to 2.00 on"))) << ReadFile(errors).substr(0, 2000);
  keys({"space"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  mark = ReadFile(errors).size();
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  const std::vector<double> looped = TimesSince(errors, mark);
  ASSERT_GT(looped.size(), 20u);
  int passes = 0;
  for (size_t i = 0; i < looped.size(); ++i) {
    EXPECT_GE(looped[i], 0.0);
    EXPECT_LT(looped[i], 200.0);
    if (i > 0 && looped[i] < looped[i - 1]) ++passes;
  }
  EXPECT_GE(passes, 2) << "the range plays again and again";

  keys({"Escape"});
  const std::optional<ExitStatus> status = demo.Wait(30.0);
  ASSERT_TRUE(status) << DescribeExit(status, "");
  EXPECT_TRUE(status->Exited && status->Code == 0) << DescribeExit(status, "");
}

}  // namespace
}  // namespace moxa::testing
