// The real program as a viewer on a desktop meets it, on private Xvfb
// servers (1280 x 1024): a window resized to other shapes and fullscreen keep
// the show's 4:3 picture with black bars, at the right scale (compared with
// capture frames of the same static moment, scaled); the loop does not spin
// after the show's end without swap control; music and clock stay within a
// frame over the whole show; and the program ends when its X server dies.
//
// The window is read back with XGetImage. The show's picture stands still
// from 4.75 s to 6 s (the first picture alone) and from 6 s to 8 s (with the
// flowers laid over it), so a read-back in one of those spans can be compared
// with a capture frame from the same span.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gr/viewport.h"
#include "platform/linux/png_reader.h"
#include "tests/e2e/window_grab.h"
#include "tests/support/program_runner.h"

namespace moxa::testing {
namespace {

namespace fs = std::filesystem;
using platform::RgbImage;

const std::string kBinary = std::string(MOXA_BUILD_DIR) + "/moxa-demo";
const std::string kCaption = "Moxa demo";

// Static spans of the show (seconds) and the capture moments inside them.
constexpr double kFirstPictureFrom = 5.0, kFirstPictureTill = 5.95, kFirstPictureCapture = 5.4;
constexpr double kFlowersFrom = 6.4, kFlowersTill = 7.9, kFlowersCapture = 7.0;

struct Geometry {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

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

bool Until(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

bool IsNumber(const std::string& line, double* value) {
  char* end = nullptr;
  *value = std::strtod(line.c_str(), &end);
  return !line.empty() && end == line.c_str() + line.size();
}

// The program's debug channel (its standard error), read as it grows: the
// demo time of the frame being drawn comes from the dispatch's time lines.
class DebugLog {
 public:
  explicit DebugLog(std::string path) : path_(std::move(path)) {}

  // The latest demo time written, in seconds; -1 before the first frame.
  double DemoTime() {
    Poll();
    return demoTime_;
  }
  // Waits until the show reaches `seconds` (at most `timeout` of real time).
  bool WaitForDemoTime(double seconds, double timeout) {
    return Until(timeout, [&] { return DemoTime() >= seconds; });
  }
  const std::vector<std::string>& Lines() {
    Poll();
    return lines_;
  }

 private:
  void Poll() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t complete = text.rfind('\n');
    if (complete == std::string::npos) return;
    offset_ += complete + 1;
    std::stringstream lines(text.substr(0, complete + 1));
    std::string line;
    while (std::getline(lines, line)) {
      double value = 0;
      if (IsNumber(line, &value)) demoTime_ = value / 100.0;
      lines_.push_back(line);
    }
  }

  std::string path_;
  size_t offset_ = 0;
  double demoTime_ = -1.0;
  std::vector<std::string> lines_;
};

// One capture frame (640 x 480) of the show at `seconds`.
RgbImage CaptureFrame(const XServer& server, double seconds) {
  const std::string folder = MakeTempDirectory("frames");
  char from[32], to[32];
  std::snprintf(from, sizeof from, "%.2f", seconds);
  std::snprintf(to, sizeof to, "%.2f", seconds + 0.05);
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  Program capture = Program::Start({kBinary, "--capture", folder, "--fps", "20", "--from", from, "--to", to},
                                   MOXA_DATA_DIR, environment, "", folder + "/stderr.txt");
  const std::optional<ExitStatus> status = capture.Wait(180.0);
  EXPECT_TRUE(status && status->Exited && status->Code == 0) << DescribeExit(status, ReadFile(folder + "/stderr.txt"));
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".png") return platform::ReadPngFile(entry.path().string());
  ADD_FAILURE() << "the capture at " << seconds << " s wrote no frame";
  return {};
}

// The frame's colour at a point of the picture rectangle, bilinear.
double FrameChannel(const RgbImage& frame, double fx, double fy, int channel) {
  fx = std::clamp(fx, 0.0, frame.Width - 1.0);
  fy = std::clamp(fy, 0.0, frame.Height - 1.0);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, frame.Width - 1), y1 = std::min(y0 + 1, frame.Height - 1);
  const double ax = fx - x0, ay = fy - y0;
  const double top = frame.At(x0, y0)[channel] * (1 - ax) + frame.At(x1, y0)[channel] * ax;
  const double bottom = frame.At(x0, y1)[channel] * (1 - ax) + frame.At(x1, y1)[channel] * ax;
  return top * (1 - ay) + bottom * ay;
}

// Mean absolute difference per channel between the window's pixels inside
// `picture` and the capture frame scaled to it (edges of 3 pixels left out:
// filtering differs there).
double MeanDifference(const RgbImage& window, const gr::TRect& picture, const RgbImage& frame) {
  const double sx = static_cast<double>(frame.Width) / (picture.Right - picture.Left);
  const double sy = static_cast<double>(frame.Height) / (picture.Bottom - picture.Top);
  double sum = 0;
  long count = 0;
  for (int y = std::max(0, picture.Top + 3); y < std::min(window.Height, picture.Bottom - 3); y += 2) {
    for (int x = std::max(0, picture.Left + 3); x < std::min(window.Width, picture.Right - 3); x += 2) {
      for (int c = 0; c < 3; ++c) {
        const double expected = FrameChannel(frame, (x - picture.Left + 0.5) * sx - 0.5, (y - picture.Top + 0.5) * sy - 0.5, c);
        sum += std::abs(window.At(x, y)[c] - expected);
        ++count;
      }
    }
  }
  return count == 0 ? 1e9 : sum / count;
}

// Pixels outside `picture` that are not black.
long LitBarPixels(const RgbImage& window, const gr::TRect& picture) {
  long lit = 0;
  for (int y = 0; y < window.Height; ++y) {
    for (int x = 0; x < window.Width; ++x) {
      if (x >= picture.Left && x < picture.Right && y >= picture.Top && y < picture.Bottom) continue;
      const uint8_t* p = window.At(x, y);
      if (p[0] != 0 || p[1] != 0 || p[2] != 0) ++lit;
    }
  }
  return lit;
}

// The show's content at the right scale inside the 4:3 rectangle the
// letterbox rule gives for the window's size, black around it; stretching the
// frame over the whole window instead must compare clearly worse.
void ExpectLetterboxedShow(const RgbImage& window, const RgbImage& frame, const std::string& what) {
  SCOPED_TRACE(what + ", window " + std::to_string(window.Width) + " x " + std::to_string(window.Height));
  const gr::TRect picture = gr::PictureRect(window.Width, window.Height);
  EXPECT_EQ(LitBarPixels(window, picture), 0);
  const double matched = MeanDifference(window, picture, frame);
  const double stretched = MeanDifference(window, {0, 0, window.Width, window.Height}, frame);
  EXPECT_LT(matched, 4.0) << "mean difference from the scaled capture frame";
  EXPECT_GT(stretched, 2.0 * matched + 4.0) << "a stretched picture would match as well (" << stretched << ")";
}

class DesktopEndToEnd : public ::testing::Test {
 protected:
  // The show on `server` with the debug channel in `errors`.
  Program StartShow(const XServer& server, const std::vector<std::string>& options, const std::string& errors) {
    EnvironmentChanges environment = ShowEnvironment(server);
    WithoutChildLeakCheck(&environment);
    std::vector<std::string> argv = {kBinary, "--debug"};
    argv.insert(argv.end(), options.begin(), options.end());
    return Program::Start(argv, MOXA_DATA_DIR, environment, "", errors);
  }

  // The show's window id, once viewable; fails when the program ends first.
  std::string WaitForShowWindow(const XServer& server, Program& demo) {
    const std::optional<WindowInfo> window = WaitForWindow(server.Environment(), kCaption, 120.0, &demo);
    if (!window) ADD_FAILURE() << "no window; " << DescribeExit(demo.Wait(0.0), "");
    return window ? window->Id : std::string();
  }

  void EndWithEscape(const XServer& server, Program& demo, const std::string& id) {
    RunTool({"xdotool", "windowfocus", "--sync", id, "key", "Escape"}, server.Environment());
    const std::optional<ExitStatus> status = demo.Wait(60.0);
    EXPECT_TRUE(status && status->Exited && status->Code == 0) << DescribeExit(status, "");
  }
};

// Resized with xdotool to 1000 x 500 and to 500 x 700, the window shows the
// picture at the scale of its 4:3 rectangle, centred, with black bars; shrunk
// to 1 x 1 the show goes on without an OpenGL error (no message box).
TEST_F(DesktopEndToEnd, ResizedWindowLetterboxesThePictureAtTheRightScale) {
  XServer server;
  const RgbImage firstPicture = CaptureFrame(server, kFirstPictureCapture);
  const RgbImage flowers = CaptureFrame(server, kFlowersCapture);
  ASSERT_FALSE(HasFailure());
  const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
  Program demo = StartShow(server, {}, errors);
  const std::string id = WaitForShowWindow(server, demo);
  ASSERT_FALSE(id.empty());
  DebugLog log(errors);

  struct Step {
    int width, height;
    double from, till;
    const RgbImage* frame;
  };
  for (const Step& step : {Step{1000, 500, kFirstPictureFrom, kFirstPictureTill, &firstPicture},
                           Step{500, 700, kFlowersFrom, kFlowersTill, &flowers}}) {
    const std::string size = std::to_string(step.width) + " x " + std::to_string(step.height);
    RunTool({"xdotool", "windowsize", id, std::to_string(step.width), std::to_string(step.height)}, server.Environment());
    ASSERT_TRUE(Until(5.0, [&] {
      const auto g = GeometryOf(server.Environment(), id);
      return g && g->Width == step.width && g->Height == step.height;
    })) << "the window never became " << size;
    ASSERT_TRUE(log.WaitForDemoTime(step.from, 180.0)) << "the show never reached " << step.from << " s";
    ASSERT_LT(log.DemoTime(), step.till) << "the show passed the still moment before the read-back";
    const std::optional<RgbImage> window = GrabWindow(server.Display(), id);
    ASSERT_TRUE(window);
    ASSERT_LT(log.DemoTime(), step.till) << "the read-back did not fall in the still moment";
    ExpectLetterboxedShow(*window, *step.frame, size);
  }

  RunTool({"xdotool", "windowsize", id, "1", "1"}, server.Environment());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  RunTool({"xdotool", "windowsize", id, "640", "480"}, server.Environment());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(demo.Running()) << DescribeExit(demo.Wait(0.0), "");
  EXPECT_EQ(OtherNamedWindows(server.Environment(), kCaption), std::vector<std::string>{});
  EndWithEscape(server, demo, id);
}

// --fullscreen on a 1280 x 1024 screen: the window covers the screen, the
// picture is 1280 x 960 centred with black bars; F11 goes back to the 640 x
// 480 window and Alt+Enter to fullscreen again.
TEST_F(DesktopEndToEnd, FullscreenCoversTheScreenWith4To3PictureAndKeysSwitchBack) {
  XServer server;
  const RgbImage firstPicture = CaptureFrame(server, kFirstPictureCapture);
  ASSERT_FALSE(HasFailure());
  const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
  Program demo = StartShow(server, {"--fullscreen"}, errors);
  const std::string id = WaitForShowWindow(server, demo);
  ASSERT_FALSE(id.empty());
  DebugLog log(errors);

  const auto screen = [&](int w, int h) {
    return Until(5.0, [&] {
      const auto g = GeometryOf(server.Environment(), id);
      return g && g->X == 0 && g->Y == 0 && g->Width == w && g->Height == h;
    });
  };
  ASSERT_TRUE(screen(1280, 1024)) << "the window does not cover the screen";
  ASSERT_TRUE(log.WaitForDemoTime(kFirstPictureFrom, 180.0));
  ASSERT_LT(log.DemoTime(), kFirstPictureTill);
  const std::optional<RgbImage> window = GrabWindow(server.Display(), id);
  ASSERT_TRUE(window);
  ASSERT_LT(log.DemoTime(), kFirstPictureTill);
  const gr::TRect picture = gr::PictureRect(window->Width, window->Height);
  EXPECT_EQ(std::vector<int>({picture.Left, picture.Top, picture.Right, picture.Bottom}),
            std::vector<int>({0, 32, 1280, 992}));
  ExpectLetterboxedShow(*window, firstPicture, "fullscreen");

  RunTool({"xdotool", "key", "F11"}, server.Environment());
  EXPECT_TRUE(screen(640, 480)) << "F11 did not give the window back";
  RunTool({"xdotool", "key", "alt+Return"}, server.Environment());
  EXPECT_TRUE(screen(1280, 1024)) << "Alt+Enter did not go fullscreen";
  EndWithEscape(server, demo, id);
}

// Music against clock over the whole show on SDL's dummy audio driver, and
// the loop's pace after the show's end without swap control (Xvfb offers
// none): every once-per-second line while the music plays (at least 60 s of
// them) is within a frame at 60 Hz; after the end, frames are counted between
// those lines for two seconds.
TEST_F(DesktopEndToEnd, MusicAndClockStayTogetherAndTheLoopRestsAfterTheShow) {
  XServer server;
  const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
  Program demo = StartShow(server, {}, errors);
  const std::string id = WaitForShowWindow(server, demo);
  ASSERT_FALSE(id.empty());
  DebugLog log(errors);
  // The show's last part stops at 90 s; three more seconds of the empty loop.
  ASSERT_TRUE(Until(300.0, [&] {
    // One poll per look: a poll appends lines and can move them, so the
    // iterators must come from a single call.
    const std::vector<std::string>& lines = log.Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      double music = 0, clock = 0, drift = 0;
      if (std::sscanf(it->c_str(), "Music %lf s, clock %lf s, drift %lf ms", &music, &clock, &drift) == 3)
        return clock >= 93.5;
    }
    return false;
  })) << "the show did not run to 93.5 s";
  EndWithEscape(server, demo, id);

  double period = 0;
  std::vector<std::pair<double, double>> musicClock;  // once per second
  std::vector<size_t> frameCountAt;                   // frames drawn before each of those lines
  size_t frames = 0;
  for (const std::string& line : log.Lines()) {
    double music = 0, clock = 0, drift = 0, ms = 0;
    long long a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "No swap control: each frame lasts at least one display refresh (%lf ms)", &ms) == 1)
      period = ms / 1000.0;
    if (std::sscanf(line.c_str(), "%lld, %lld, %lld", &a, &b, &c) == 3 && line.find(", ") != std::string::npos &&
        line.find('.') == std::string::npos)
      ++frames;  // the clock's line of each Advance
    if (std::sscanf(line.c_str(), "Music %lf s, clock %lf s, drift %lf ms", &music, &clock, &drift) == 3) {
      musicClock.emplace_back(music, clock);
      frameCountAt.push_back(frames);
    }
  }
  ASSERT_GT(period, 0.0) << "no line about the missing swap control";

  double firstChecked = -1, lastChecked = -1;
  for (const auto& [music, clock] : musicClock) {
    if (music < 1.0 || music > 89.5) continue;
    EXPECT_LE(std::abs(music - clock), 0.017) << "music " << music << " s, clock " << clock << " s";
    if (firstChecked < 0) firstChecked = music;
    lastChecked = music;
  }
  EXPECT_GE(lastChecked - firstChecked, 60.0) << "music checked from " << firstChecked << " s to " << lastChecked << " s";

  // Two one-second spans after the show's end.
  size_t after = 0;
  while (after < musicClock.size() && musicClock[after].second < 91.0) ++after;
  ASSERT_LT(after + 2, musicClock.size()) << "fewer than two seconds logged after the show";
  const size_t drawn = frameCountAt[after + 2] - frameCountAt[after];
  const double seconds = musicClock[after + 2].second - musicClock[after].second;
  EXPECT_LE(static_cast<double>(drawn), seconds / period + 2.0)
      << drawn << " frames in " << seconds << " s; the refresh is " << 1.0 / period << " Hz";
  EXPECT_GE(drawn, 10u) << "the loop stalled after the show";
}

// Under an X server that resets when its last client leaves (as xvfb-run
// starts Xvfb), start-up's own short connections used to leave the server
// empty for a moment: it reset, refused the next connection, and SDL fell
// back to its offscreen driver ("the window was not made with pixel format").
// Captures one after another, each starting while the server may still be
// resetting from the last one's exit, all end well.
TEST_F(DesktopEndToEnd, CapturesOneAfterAnotherSucceedUnderAServerThatResetsWhenEmpty) {
  XServer server(XServer::WhenEmpty::Reset);
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  for (int run = 0; run < 8; ++run) {
    const std::string folder = MakeTempDirectory("reset");
    Program capture = Program::Start({kBinary, "--capture", folder, "--to", "0.01"}, MOXA_DATA_DIR, environment, "",
                                     folder + "/stderr.txt");
    const std::optional<ExitStatus> status = capture.Wait(120.0);
    ASSERT_TRUE(status && status->Exited && status->Code == 0)
        << "run " << run << ": " << DescribeExit(status, ReadFile(folder + "/stderr.txt"));
  }
}

// The X server killed while the show plays: the program ends within a second,
// with a message on standard error and status 1.
TEST_F(DesktopEndToEnd, LosingTheXServerEndsTheProgramWithStatus1WithinASecond) {
  XServer server;
  const std::string errors = MakeTempDirectory("e2e") + "/stderr.txt";
  EnvironmentChanges environment = ShowEnvironment(server);
  WithoutChildLeakCheck(&environment);
  Program demo = Program::Start({kBinary}, MOXA_DATA_DIR, environment, "", errors);
  ASSERT_FALSE(WaitForShowWindow(server, demo).empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(demo.Running());
  server.Kill();
  const std::optional<ExitStatus> status = demo.Wait(1.0);
  ASSERT_TRUE(status) << "still running a second after its X server died";
  EXPECT_TRUE(status->Exited && status->Code == 1) << DescribeExit(status, ReadFile(errors));
  EXPECT_NE(ReadFile(errors).find("connection to the X server was lost"), std::string::npos) << ReadFile(errors);
}

}  // namespace
}  // namespace moxa::testing
