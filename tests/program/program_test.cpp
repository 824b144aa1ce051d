// The program as a whole, in-process: real SDL, GLX and Mesa on the test's own
// X server, the real data, fakes for the audio module and the counter, and the
// window system's context and swap calls recorded into the same log as the
// fakes' calls, so one log shows the order of start-up, frame and shutdown.
#include "app/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gr/device.h"
#include "gr/opengl.h"
#include "gr/res_change.h"
#include "gr/viewport.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/window.h"
#include "platform/events.h"
#include "runtime/timing.h"
#include "tests/support/fakes.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeAudio;
using testing::FakeCounter;
using Log = std::vector<std::string>;

// Logs "GL CreateContext", "GL SwapBuffers" and "GL DeleteContext" and
// forwards each call to the glue that was in the table; puts the table back
// when destroyed. One at a time.
class RecordingGLGlue {
 public:
  explicit RecordingGLGlue(Log& log) : saved_(gr::GLWindowSystem) {
    log_ = &log;
    real_ = saved_;
    gr::GLWindowSystem.CreateContext = [](platform::Window* window) {
      log_->push_back("GL CreateContext");
      return real_.CreateContext(window);
    };
    gr::GLWindowSystem.SwapBuffers = [](platform::Window* window) {
      log_->push_back("GL SwapBuffers");
      return real_.SwapBuffers(window);
    };
    gr::GLWindowSystem.DeleteContext = [](platform::GLContext context) {
      log_->push_back("GL DeleteContext");
      return real_.DeleteContext(context);
    };
  }
  ~RecordingGLGlue() {
    gr::GLWindowSystem = saved_;
    log_ = nullptr;
  }
  RecordingGLGlue(const RecordingGLGlue&) = delete;
  RecordingGLGlue& operator=(const RecordingGLGlue&) = delete;

 private:
  static inline Log* log_ = nullptr;
  static inline gr::TGLWindowSystem real_{};
  gr::TGLWindowSystem saved_;
};

// The program reads its files from the working directory.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

class TempFolder {
 public:
  explicit TempFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("moxa-program-test-" + std::to_string(getpid()) + "-" + name)) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The embedded loading picture lives in the executable only; the data folder has the same bytes.
const std::vector<uint8_t>& LoadingPicture() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream file(fs::path(MOXA_DATA_DIR) / "loading.jpg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  }();
  return bytes;
}

TProgramOptions Options() {
  TProgramOptions options;
  options.LoadingPicture = LoadingPicture().data();
  options.LoadingPictureSize = LoadingPicture().size();
  options.MessageBoxes = false;  // no box may wait for a click on the test's server
  return options;
}

// Counter at 1000 ticks per second: the clock's first advance, then 249 s of
// loading, then frames of 16 ms and 17 ms.
std::vector<int64_t> CounterReadings() { return {1000, 250000, 250016, 250033}; }

// What a clock following the stream instead of the counter would read: 3 s.
constexpr uint32_t kStreamPosition = 3 * 176400;

TEST(ProgramTest, ABadSyncScriptEndsStartUpBeforeAnythingElseStarts) {
  struct Case {
    const char* name;
    const char* script;  // null: no sync.vrb
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no-script", nullptr, "Cannot open file sync.vrb"},
      {"missing-channel",
       "*CHANNELS { *CHANNEL { *DOT { *FRAME 0 *QUANTITY 1 *VALUE 1 5 } } }\n"
       "*PARTS { *PART { *NAME Logo *START 0 *STOP 100 *CHANNELS { *QUANTITY 1 *CHANNEL 1 2 } } }\n",
       "Sync script part \"Logo\" (part 1) refers to channel 2, but the script has 1 channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder(c.name);
    if (c.script != nullptr) std::ofstream(folder.Path() / TDemoProgram::kSyncFileName) << c.script;
    Log log;
    RecordingGLGlue glue(log);
    FakeCounter counter(1000, CounterReadings(), &log);
    FakeAudio audio({kStreamPosition}, &log);
    {
      InFolder in(folder.Path());
      TDemoProgram program(Options(), audio, counter);
      try {
        program.Start();
        ADD_FAILURE() << "Start did not throw";
      } catch (const platform::Error& error) {
        EXPECT_EQ(error.what(), c.error);
      }
    }  // the program's shutdown runs here
    EXPECT_EQ(log, Log{}) << "the sync script is read and checked before the soundtrack, the clock or the "
                             "context are touched (calls up to the program's end)";
  }
}

TEST(ProgramTest, StartUpSettingsAndOrderThenEscapeGivesOneFrame) {
  Log log;
  RecordingGLGlue glue(log);
  FakeCounter counter(1000, CounterReadings(), &log);  // logs "Advance" for each reading
  FakeAudio audio({kStreamPosition}, &log);
  InFolder in(MOXA_DATA_DIR);
  TDemoProgram program(Options(), audio, counter);
  program.Start();

  // The sound is opened once the loading picture is on the screen, so the
  // audio thread does not exist yet while the window is made.
  const Log started = {
      "GL CreateContext",
      "GL SwapBuffers",  // the loading picture presented
      "Init", "Start", "StreamCreateFile klumpa-song.mp3",
      "Advance",                       // the clock, made after the stream, advanced once
      "Advance", "Advance", "Play 7",  // the clock primed; the music starts with demo time 0
  };
  EXPECT_EQ(log, started) << "start-up's calls in order";

  ASSERT_NE(program.Device(), nullptr);
  const gr::TDisplayModeRecord& mode = program.Device()->ResChange->RequestedMode;
  EXPECT_EQ(mode.PelsWidth, 640u) << "requested display width";
  EXPECT_EQ(mode.PelsHeight, 480u) << "requested display height";
  EXPECT_EQ(mode.BitsPerPel, 32u) << "requested bits per pixel";
  EXPECT_EQ(mode.Fields, gr::DM_PELSWIDTH | gr::DM_PELSHEIGHT | gr::DM_BITSPERPEL) << "requested fields";

  ASSERT_NE(program.Canvas(), nullptr);
  const gr::TgrCanvas& canvas = *program.Canvas();
  EXPECT_EQ(canvas.NearPlane, 10.0f) << "canvas near plane";
  EXPECT_EQ(canvas.FarPlane, 10000.0f) << "canvas far plane";
  EXPECT_EQ(canvas.FieldOfView, 40.0f) << "canvas field of view";
  EXPECT_TRUE(canvas.DepthTest) << "canvas depth test";
  EXPECT_FALSE(canvas.Orthographic) << "canvas projection";

  EXPECT_EQ(program.Context().Form, program.Window()) << "demo context's window";
  EXPECT_EQ(program.Context().Device, program.Device()) << "demo context's device";
  EXPECT_EQ(program.Context().Canvas, program.Canvas()) << "demo context's canvas";

  runtime::TTiming& clock = program.Clock();
  EXPECT_EQ(clock.AudioStream(), FakeAudio::kStream) << "the clock is given the soundtrack's stream";
  EXPECT_EQ(clock.Time(), 0.0) << "the first frame is at demo time 0";
  EXPECT_FLOAT_EQ(clock.Delta(), 1.6f) << "the first frame's delta is the priming interval (16 ms)";

  log.clear();
  platform::PushKeyDown(platform::kEscapeKey);
  program.Run();
  const Log frame = {"Advance", "GL SwapBuffers"};
  EXPECT_EQ(log, frame) << "Run with Escape queued: one frame (one clock advance, one present)";
  EXPECT_NEAR(clock.Time(), 1.7, 1e-5) << "the clock follows the counter (17 ms frame), not the stream (300)";
}

// Shutdown, or the destructor alone, ends the soundtrack before the context is
// deleted, and the audio module is not called again.
TEST(ProgramTest, ShutdownStopsAndFreesTheSoundtrackBeforeTheContextGoes) {
  for (const bool explicitShutdown : {true, false}) {
    SCOPED_TRACE(explicitShutdown ? "Shutdown, then the destructor" : "the destructor alone");
    Log log;
    RecordingGLGlue glue(log);
    FakeCounter counter(1000, CounterReadings(), &log);
    FakeAudio audio({kStreamPosition}, &log);
    {
      InFolder in(MOXA_DATA_DIR);
      TDemoProgram program(Options(), audio, counter);
      program.Start();
      log.clear();
      if (explicitShutdown) program.Shutdown();
    }
    const Log expected = {"Stop", "Free", "GL DeleteContext"};
    EXPECT_EQ(log, expected) << "calls from shutdown to the program's end";
  }
}

// The pictures and models prefetched at start-up are the ones the content
// table loads, and every load of them is served from the prefetch: none is
// left over (a left-over one would mean a part loads it at another size or
// not at all, or the worker prepared nothing, and the prefetch only costs).
TEST(ProgramTest, EveryPrefetchedPictureAndModelIsServedToTheParts) {
  std::vector<std::string> lines;
  const platform::DebugSink saved = platform::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
  FakeCounter counter(1000, CounterReadings());
  FakeAudio audio({kStreamPosition});
  {
    InFolder in(MOXA_DATA_DIR);
    TDemoProgram program(Options(), audio, counter);
    program.Start();
    program.Shutdown();
  }
  platform::SetDebugSink(saved);
  for (const std::string& line : lines) EXPECT_EQ(line.find("Prefetched"), std::string::npos) << line;
  EXPECT_FALSE(lines.empty()) << "the debug channel was heard";
}

// A capture has no use for the sound device: nothing of the audio module is
// called from start to end.
TEST(ProgramTest, NoSoundLeavesTheAudioModuleAlone) {
  Log log;
  FakeCounter counter(1000, CounterReadings());
  FakeAudio audio({kStreamPosition}, &log);
  {
    InFolder in(MOXA_DATA_DIR);
    TProgramOptions options = Options();
    options.Mute = true;
    options.NoSound = true;
    options.FixedStepHundredths = 100.0 / 60;
    TDemoProgram program(options, audio, counter);
    program.Start();
    platform::PushKeyDown(platform::kEscapeKey);
    program.Run();
    program.Shutdown();
  }
  EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
}

// A window system that refuses fullscreen (the test's switch) with the reason it gives.
bool RefuseFullscreen(platform::Window&, bool, std::string* problem) {
  *problem = "refused by the test";
  return false;
}

class SwitchInPlace {
 public:
  explicit SwitchInPlace(platform::FullscreenSwitch replacement) : saved_(platform::SetFullscreenSwitch(replacement)) {}
  ~SwitchInPlace() { platform::SetFullscreenSwitch(saved_); }
  SwitchInPlace(const SwitchInPlace&) = delete;
  SwitchInPlace& operator=(const SwitchInPlace&) = delete;

 private:
  platform::FullscreenSwitch saved_;
};

// --fullscreen covers the screen (Xvfb's 1280 x 1024, no window manager)
// with the cursor hidden; F11 and Alt+Enter switch back and forth, the frame
// that reads the key already drawn at the new size. Refused, --fullscreen is a
// debug line and the show plays in its window.
TEST(ProgramTest, FullscreenFromTheCommandLineAndTheKeysOrRefused) {
  struct Case {
    const char* name;
    bool refuse;
    std::vector<std::function<void()>> keys;  // one Run (ended by Escape) per entry
    bool fullscreenAfter;
  };
  const auto f11 = [] { platform::PushKeyDown(platform::kF11Key); };
  const auto altEnter = [] { platform::PushKeyDown(platform::kReturnKey, platform::kLeftAlt); };
  const std::vector<Case> cases = {
      {"--fullscreen", false, {}, true},
      {"F11 back to the window", false, {f11}, false},
      {"F11, then Alt+Enter to fullscreen again", false, {f11, altEnter}, true},
      {"refused", true, {}, false},
      {"refused, and F11 refused too", true, {f11}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    const platform::DebugSink previous = platform::SetDebugSink([&](std::string_view line) {
      if (line.find("Fullscreen refused") != std::string_view::npos) lines.emplace_back(line);
    });
    {
      SwitchInPlace fullscreenSwitch(c.refuse ? &RefuseFullscreen : &platform::Window::SystemFullscreenSwitch);
      FakeCounter counter(1000, CounterReadings());
      FakeAudio audio({kStreamPosition});
      InFolder in(MOXA_DATA_DIR);
      TProgramOptions options = Options();
      options.Fullscreen = true;
      TDemoProgram program(options, audio, counter);
      program.Start();
      for (const auto& key : c.keys) {
        key();
        platform::PushKeyDown(platform::kEscapeKey);
        program.Run();
      }
      EXPECT_EQ(program.Window()->Fullscreen(), c.fullscreenAfter);
      EXPECT_EQ(platform::MouseCursorShown(), !c.fullscreenAfter) << "the cursor shows in the window only";
      int width = 0, height = 0;
      program.Window()->DrawableSize(&width, &height);
      if (c.fullscreenAfter) {
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 1024);
        const gr::TRect picture = program.Canvas()->ViewRect;
        EXPECT_EQ(std::vector<int>({picture.Left, picture.Top, picture.Right, picture.Bottom}),
                  std::vector<int>({0, 32, 1280, 992}));
      } else {
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
      }
      program.Shutdown();
    }
    platform::SetDebugSink(previous);
    EXPECT_EQ(lines.size(), c.refuse ? 1u + c.keys.size() : 0u);
    if (c.refuse && !lines.empty()) {
      EXPECT_EQ(lines.front(), "Fullscreen refused (refused by the test); the show goes on as it was");
    }
  }
}

}  // namespace
}  // namespace moxa::app
