// Live reload in the real program: dev mode runs on a copy of the data
// folder, the test writes files into it while frames go on, and looks at the
// frames, the script in use and the errors dev mode keeps.
#include "app/dev_reload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dev_mode.h"
#include "app/program.h"
#include "gr/opengl.h"
#include "platform/debug.h"
#include "runtime/replay.h"
#include "sync/demo_sync.h"
#include "tests/support/fakes.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;
using gr::GL;
using Pixels = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A copy of the built data, removed afterwards; the program runs in it.
class DataCopy {
 public:
  // The folder name joins the process id and the given name, so test processes running side by
  // side do not share a folder. previous_ is read in the initializer list, before the body changes
  // the working directory.
  explicit DataCopy(const std::string& name)
      : path_(fs::temp_directory_path() / ("moxa-reload-test-" + std::to_string(getpid()) + "-" + name)),
        previous_(fs::current_path()) {
    // Clears what an earlier copy of the same name may have left, since the destructor ignores a
    // failed removal and one test makes a copy called "bad" for each of its cases.
    fs::remove_all(path_);
    fs::copy(MOXA_DATA_DIR, path_, fs::copy_options::recursive);
    // From here on relative names such as "sync.vrb" mean the files of the copy, so the tests edit
    // those and never the built data.
    fs::current_path(path_);
  }
  ~DataCopy() {
    // Leaves the folder before deleting it; otherwise the process would be left in a working
    // directory that no longer exists.
    fs::current_path(previous_);
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which would end the
    // process if it came out of a destructor.
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  fs::path previous_;
};

// A file that cannot be opened gives an empty string. POSIX streams do not translate line ends, so
// a picture also comes through here and back out of WriteText byte for byte.
std::string ReadText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement. A step
  // that calls this has handed over the whole content before the next frame begins.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Changes the first match only. A missing `from` throws, because a test that went on with an
// unedited script would be waiting for a change that was never made.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the script: " + from);
  return text.replace(at, from.size(), to);
}

// An uncompressed 24-bit TGA of one colour, first row at the bottom.
std::string SolidTga(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // The header is 18 bytes and the ones not set below stay zero. Sizes are stored low byte first:
  // a width of 640 (0x280) becomes 0x80, 0x02. A 64 by 64 picture comes to 18 + 64 * 64 * 3 =
  // 12306 bytes.
  std::string bytes(18, '\0');
  bytes[2] = 2;
  bytes[12] = static_cast<char>(width & 0xFF);
  bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height & 0xFF);
  bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 24;
  // TGA stores a pixel as blue, green, red, the reverse of the parameter order.
  for (int i = 0; i < width * height; ++i) bytes += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  return bytes;
}

// Works only while the program's GL context is current, so it is called from inside steps. Rows
// come bottom first, and a row of 640 * 4 = 2560 bytes is a multiple of four, so the default pack
// alignment adds no padding.
Pixels ReadBack() {
  Pixels pixels(640u * 480u * 4u);
  GL.glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// The rows above the status strip (which shows times and errors), RGB only.
constexpr int kAboveStrip = 160;
Pixels Show(const Pixels& frame) {
  Pixels show;
  // Row 0 is the bottom one, so skipping 160 * 640 * 4 = 409600 bytes drops the strip and keeps
  // the upper 320 rows, 614400 bytes of RGB. An empty frame gives an empty result, and two of
  // those compare equal, so tests check the step count as well.
  for (size_t i = static_cast<size_t>(kAboveStrip) * 640u * 4u; i < frame.size(); i += 4)
    show.insert(show.end(), frame.begin() + static_cast<ptrdiff_t>(i), frame.begin() + static_cast<ptrdiff_t>(i) + 3);
  return show;
}

// Dev mode whose frames run a script of steps; each step runs after a frame
// was drawn (before the strip) and returns true when it is done, and the next
// step starts with the next frame. The run ends after the last step or after
// `limitSeconds`.
class TSteppedDev : public TDevMode {
 public:
  using Step = std::function<bool()>;
  TSteppedDev(TDemoProgram& program, std::vector<Step> steps) : TDevMode(program), steps_(std::move(steps)) {}

  void EndFrame(int width, int height) override {
    // At most one step runs per frame. A step that returns false is called again after the next
    // frame, and that is how waiting works without blocking the drawing.
    if (next_ < steps_.size() && steps_[next_]()) ++next_;
    TDevMode::EndFrame(width, height);
  }
  bool Done() const override {
    // The limit is real time, counted from construction and not from the first frame. It ends a
    // run whose step never returns true.
    return next_ >= steps_.size() || Clock::now() - started_ > std::chrono::seconds(60);
  }
  size_t StepsDone() const { return next_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  Clock::time_point started_ = Clock::now();
};

// Waits (frames going on) until `condition` or two seconds, then runs `check`.
TSteppedDev::Step WaitFor(std::function<bool()> condition) {
  // The start time lives behind a shared pointer because std::function copies its target: copies
  // of the step then share one clock. It also lets the lambda, whose own captures are const, set
  // the time.
  auto since = std::make_shared<std::optional<Clock::time_point>>();
  return [condition, since] {
    // The clock starts at the first call, not when the step is made. A test makes its whole list
    // at once, so otherwise the two seconds would run out during earlier steps.
    if (!*since) *since = Clock::now();
    // Running out of time also finishes the step. A full step count therefore shows that the list
    // was worked through, not that the condition came true, and the tests check the result
    // separately.
    return condition() || Clock::now() - **since > std::chrono::seconds(2);
  };
}

// Takes exactly one frame. With an empty action it just lets one more frame be drawn before the
// next step.
TSteppedDev::Step Do(std::function<void()> action) {
  return [action] {
    action();
    return true;
  };
}

using Maker = std::function<std::vector<TSteppedDev::Step>(TDemoProgram&, TDevMode&)>;

// Runs dev mode from `startSeconds` through the steps `make` gives once the
// program and dev mode exist; `stepsDone` tells how far it got.
void RunSteps(double startSeconds, const Maker& make, size_t* stepsDone = nullptr) {
  testing::FakeCounter counter(1000, {1000, 2000, 2016, 2032});
  testing::FakeAudio audio;
  TProgramOptions options;
  options.MessageBoxes = false;
  options.StartSeconds = startSeconds;
  TDemoProgram program(options, audio, counter);
  // The steps need references to the program and to dev mode, which do not exist when RunSteps is
  // called. The list is therefore filled on the first frame and kept here between frames.
  std::vector<TSteppedDev::Step> steps;
  size_t index = 0;
  bool made = false;
  // The lambda below has to reach the runner it is being passed to. It goes through this pointer,
  // which is set once the runner is constructed.
  TSteppedDev* self = nullptr;
  // The runner gets a single outer step that drives the whole inner list, so its Done() turns true
  // when the last inner step finishes. The first call builds the list and also runs its first
  // step.
  TSteppedDev runner(program, {[&] {
                       if (!made) {
                         steps = make(program, *self);
                         made = true;
                       }
                       if (index < steps.size() && steps[index]()) ++index;
                       // Compared after the increment, so the run can end on the same frame as the
                       // last step; an empty list ends it on the first frame.
                       return index >= steps.size();
                     }});
  // Must come before Start and Run, because the first frame dereferences the pointer.
  self = &runner;
  program.Start(&runner);
  program.Run();
  program.Shutdown();
  // Smaller than the length of the list when the time limit ended the run, which is what the
  // tests' checks of `done` catch.
  if (stepsDone != nullptr) *stepsDone = index;
}

// Also false when dev mode has no reload object. Steps ask this before they call Errors().at(),
// which throws for a file without an entry.
bool HasError(const TDevMode& dev, const std::string& file) {
  return dev.Reload() != nullptr && dev.Reload()->Errors().count(file) != 0;
}

// Gives the first part of that name, in hundredths of a second as the script writes it: 1200 is 12
// s. A missing part gives -1, which matches no stop time the tests wait for.
double StopOf(const TDemoProgram& program, const std::string& name) {
  for (const sync::TPart& part : program.SyncReader().SyncModel.Parts)
    if (part.Name == name) return part.StopTime;
  return -1;
}

TEST(DevReloadTest, AnEarlierStopTimeTakesThePartAwayAtTheNewTime) {
  DataCopy data("stop");
  const std::string original = ReadText("sync.vrb");
  const std::string edited = Replaced(original, "*NAME BLOM_FG *START 600 *STOP 2070", "*NAME BLOM_FG *START 600 *STOP 1200");
  Pixels before, after, fresh;
  size_t done = 0;
  // At 13 s the flower overlay (BLOM_FG, 6 s to 20.7 s) is live; stopped at 12 s it is gone.
  RunSteps(13.0, [&](TDemoProgram& program, TDevMode& dev) {
    // Pausing comes first so that both frames show the same moment and differ only through the
    // script. The wait watches the parsed model, which can change before a frame has been drawn
    // from it, hence the empty step after it.
    return std::vector<TSteppedDev::Step>{
        Do([&] { dev.SetPaused(true); }),
        Do([&] { before = ReadBack(); }),
        Do([&] { WriteText("sync.vrb", edited); }),
        WaitFor([&] { return StopOf(program, "BLOM_FG") == 1200.0; }),
        Do([] {}),  // the replayed frame is drawn
        Do([&] { after = ReadBack(); }),
    };
  }, &done);
  // Stops here if a frame was never read, since the comparisons below would then work on empty
  // vectors.
  ASSERT_EQ(done, 6u) << "the script was not taken";
  // A second program starts in the same folder, where sync.vrb is already the edited one, and so
  // gives the expected picture without any reload.
  RunSteps(13.0, [&](TDemoProgram&, TDevMode& dev) {
    return std::vector<TSteppedDev::Step>{Do([&] { dev.SetPaused(true); }), Do([&] { fresh = ReadBack(); })};
  });
  EXPECT_FALSE(Show(before) == Show(after)) << "the overlay went away";
  EXPECT_TRUE(Show(after) == Show(fresh)) << "the reloaded show at 13 s is the show that had the new script from the start";
}

TEST(DevReloadTest, ABrokenScriptKeepsTheOldOneAndShowsTheErrorUntilItIsFixed) {
  DataCopy data("broken");
  const std::string original = ReadText("sync.vrb");
  size_t done = 0;
  std::string message;
  size_t partsWhileBroken = 0, partsBefore = 0;
  RunSteps(5.0, [&](TDemoProgram& program, TDevMode& dev) {
    // The original text stays in memory, so the file can be broken and later written back whole.
    // The part count is taken before the break and again while the error stands.
    return std::vector<TSteppedDev::Step>{
        Do([&] { partsBefore = program.SyncReader().SyncModel.Parts.size(); }),
        Do([&] { WriteText("sync.vrb", Replaced(original, "*CHANNEL 1 1 }", "*CHANNEL 1 99 }")); }),  // no channel 99
        WaitFor([&] { return HasError(dev, "sync.vrb"); }),
        Do([&] {
          // If the wait ran out without an error, the message stays empty and the check after the
          // run fails, instead of at() throwing in the middle of a frame.
          if (HasError(dev, "sync.vrb")) message = dev.Reload()->Errors().at("sync.vrb");
          partsWhileBroken = program.SyncReader().SyncModel.Parts.size();
        }),
        Do([&] { WriteText("sync.vrb", original + "\n"); }),
        WaitFor([&] { return !HasError(dev, "sync.vrb"); }),
        Do([&] { EXPECT_FALSE(HasError(dev, "sync.vrb")) << "fixed: the error goes away"; }),
    };
  }, &done);
  EXPECT_EQ(done, 7u);
  EXPECT_NE(message.find("sync.vrb"), std::string::npos) << message;
  EXPECT_EQ(partsWhileBroken, partsBefore) << "the show goes on with the old script";
}

TEST(DevReloadTest, AReplacedPictureShows) {
  DataCopy data("picture");
  size_t done = 0;
  Pixels after;
  // At 30 s the second picture (kretslopp_bak24.tga) fills the background.
  RunSteps(30.0, [&](TDemoProgram&, TDevMode& dev) {
    // The wait looks at the red byte of column 10 in row 470, nine rows below the top: 4 * (470 *
    // 640 + 10) = 1203240, inside the 1228800 bytes of a frame and well above the strip.
    return std::vector<TSteppedDev::Step>{
        Do([&] { dev.SetPaused(true); }),
        Do([&] { WriteText("kretslopp_bak24.tga", SolidTga(64, 64, 255, 0, 0)); }),
        WaitFor([&] { return ReadBack()[4 * (470 * 640 + 10)] == 255; }),
        Do([&] { after = ReadBack(); }),
    };
  }, &done);
  // Has to be an ASSERT: the pointer below would index an empty vector if the last step had not
  // run.
  ASSERT_EQ(done, 4u);
  const uint8_t* corner = &after[4 * (470 * 640 + 10)];  // top-left, away from the knot
  EXPECT_EQ(corner[0], 255);
  // A white or yellow corner would also have a red byte of 255 and end the wait; the green and
  // blue bytes tell the solid red picture from those.
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 0);
}

TEST(DevReloadTest, BadSavesNeverEndTheShowAndTheLastGoodVersionStays) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string& file)> spoil;
    // Null means the case only asks for some error on the file and leaves its wording open.
    const char* message = nullptr;  // what the error says, when the case checks it
  };
  // Cut just before a part that is live at 50 s, so taking the cut file would show.
  const auto cutBefore = [](const std::string& marker) {
    // The marker is captured by value because the returned function is kept in the table and
    // called long after cutBefore has returned.
    return [marker](const std::string& f) {
      const std::string text = ReadText(f);
      WriteText(f, text.substr(0, text.find(marker)));
    };
  };
  const std::vector<Case> cases = {
      {"script cut before its last parts", "sync.vrb", cutBefore("*PART { *NAME boll"),
       "sync.vrb: ends inside the *PARTS block opened on line 330; the last good version stays"},
      {"script without its final brace", "sync.vrb",
       [](const std::string& f) {
         const std::string text = ReadText(f);
         // Drops the last closing brace and whatever follows it, so the parts are complete and
         // only the block around them stays open.
         WriteText(f, text.substr(0, text.rfind('}')));
       },
       "sync.vrb: ends inside the *PARTS block opened on line 330; the last good version stays"},
      {"model cut at 30,000 bytes", "Creds.ase",
       [](const std::string& f) { WriteText(f, ReadText(f).substr(0, 30000)); },
       "Creds.ase: ends inside the *GEOMOBJECT block opened on line 31; the last good version stays"},
      {"script deleted", "sync.vrb", [](const std::string& f) { fs::remove(f); }},
      {"script replaced by a folder", "sync.vrb",
       [](const std::string& f) {
         // The file has to go first, as a directory cannot be created under a name that is taken.
         fs::remove(f);
         fs::create_directory(f);
       }},
      {"every part names no effect", "sync.vrb",
       [](const std::string& f) { WriteText(f, "*CHANNELS { }\n*PARTS { *PART { *NAME nothing *START 0 *STOP 9000 } }\n"); }},
      {"script emptied (first half of a two-step save)", "sync.vrb", [](const std::string& f) { WriteText(f, ""); }},
      {"picture that is no picture", "bg1.tga", [](const std::string& f) { WriteText(f, "not a picture"); }},
      {"picture deleted", "bg1.tga", [](const std::string& f) { fs::remove(f); }},
      {"model without its object", "torusknot.ase",
       [](const std::string& f) { WriteText(f, "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT { *NODE_NAME \"other\" }\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so a case starts from undamaged data and its folder is removed
    // before the next case begins.
    DataCopy data("bad");
    size_t done = 0;
    Pixels before, after;
    RunSteps(50.0, [&](TDemoProgram&, TDevMode& dev) {
      return std::vector<TSteppedDev::Step>{
          Do([&] { dev.SetPaused(true); }),
          Do([&] { before = ReadBack(); }),
          Do([&] { c.spoil(c.file); }),
          WaitFor([&] { return HasError(dev, c.file); }),
          Do([&] {
            // A failed ASSERT leaves only this lambda. The step still counts as done and the run
            // goes on, but the at() below is not reached without an entry.
            ASSERT_TRUE(HasError(dev, c.file)) << "the error is shown";
            if (c.message != nullptr) {
              EXPECT_EQ(dev.Reload()->Errors().at(c.file), c.message);
            }
          }),
          Do([&] { after = ReadBack(); }),
      };
    }, &done);
    EXPECT_EQ(done, 6u);
    EXPECT_TRUE(Show(before) == Show(after)) << "the show stays as it was";
  }
}

// A frame of the show at `seconds`, paused, from the data folder as it is.
Pixels FreshFrame(double seconds) {
  Pixels fresh;
  // One frame is spent on pausing and the next one is read. This is a complete program run with
  // its own start and shutdown, so call it between runs and not from a step.
  RunSteps(seconds, [&](TDemoProgram&, TDevMode& dev) {
    return std::vector<TSteppedDev::Step>{Do([&] { dev.SetPaused(true); }), Do([&] { fresh = ReadBack(); })};
  });
  return fresh;
}

TEST(DevReloadTest, ADeletedPictureStaysThroughOtherReloadsUntilItIsBack) {
  DataCopy data("deleted");
  const std::string picture = ReadText("bg1.tga");
  const std::string logo = ReadText("Creds.ase");
  size_t done = 0;
  Pixels before, afterOther, afterBack;
  std::string otherMessage;
  bool pictureErrorKept = false, clearedAtTheEnd = false;
  // At 50 s bg1.tga (NICEBG1) fills the background.
  RunSteps(50.0, [&](TDemoProgram&, TDevMode& dev) {
    // The good save of Creds.ase is expected to be listed as an error too, because it is held back
    // while the picture is missing. Later the wait is for an empty list, so it covers the picture
    // and the held-back model together.
    return std::vector<TSteppedDev::Step>{
        Do([&] { dev.SetPaused(true); }),
        Do([&] { before = ReadBack(); }),
        Do([&] { fs::remove("bg1.tga"); }),
        WaitFor([&] { return HasError(dev, "bg1.tga"); }),
        // An unrelated good save: it must not rebuild the table without the picture.
        Do([&] { WriteText("Creds.ase", logo + "\n"); }),
        WaitFor([&] { return HasError(dev, "Creds.ase"); }),
        Do([&] {
          if (HasError(dev, "Creds.ase")) otherMessage = dev.Reload()->Errors().at("Creds.ase");
          // Read in the same step as the model's message, which shows that both entries stand at
          // the same time.
          pictureErrorKept = HasError(dev, "bg1.tga");
        }),
        Do([&] { afterOther = ReadBack(); }),
        Do([&] { WriteText("bg1.tga", picture); }),
        WaitFor([&] { return dev.Reload()->Errors().empty(); }),
        Do([] {}),  // the replayed frame is drawn
        Do([&] {
          afterBack = ReadBack();
          clearedAtTheEnd = dev.Reload()->Errors().empty();
        }),
    };
  }, &done);
  ASSERT_EQ(done, 12u);
  EXPECT_TRUE(pictureErrorKept) << "the picture's error stays until the picture is back";
  EXPECT_EQ(otherMessage, "Creds.ase: waits until bg1.tga is good again; the last good versions of both stay");
  EXPECT_TRUE(Show(afterOther) == Show(before)) << "the background is still the last good picture";
  EXPECT_TRUE(clearedAtTheEnd) << "both are taken with the picture's return";
  EXPECT_TRUE(Show(afterBack) == Show(before));
}

TEST(DevReloadTest, AFileThatAppearsIsTaken) {
  // The lambda is called on the spot so that its copy is removed and the working directory
  // restored before the test makes its own copy.
  const Pixels whole = [] {
    DataCopy data("appears-reference");
    return FreshFrame(50.0);
  }();
  DataCopy data("appears");
  const std::string picture = ReadText("bg1.tga");
  // Removed before the program starts, so this run has no earlier good version of the picture to
  // fall back on.
  fs::remove("bg1.tga");
  size_t done = 0;
  Pixels without, with;
  RunSteps(50.0, [&](TDemoProgram&, TDevMode& dev) {
    // Any change above the strip ends the wait, and one more frame is drawn before the final
    // reading. Whether the change was the right one is decided against the frame from the
    // untouched data.
    return std::vector<TSteppedDev::Step>{
        Do([&] { dev.SetPaused(true); }),
        Do([&] { without = ReadBack(); }),
        Do([&] { WriteText("bg1.tga", picture); }),
        WaitFor([&] { return !(Show(ReadBack()) == Show(without)); }),
        Do([] {}),
        Do([&] { with = ReadBack(); }),
    };
  }, &done);
  ASSERT_EQ(done, 6u);
  EXPECT_FALSE(Show(without) == Show(whole)) << "the show started without the picture";
  EXPECT_TRUE(Show(with) == Show(whole)) << "the picture that appeared is shown";
}

// Reads stderr of everything run inside it.
std::string StandardErrorOf(const std::function<void()>& run) {
  ::testing::internal::CaptureStderr();
  // GoogleTest allows one stderr capture at a time, so `run` must not call this function again.
  run();
  return ::testing::internal::GetCapturedStderr();
}

TEST(DevReloadTest, ScriptMistakesAreNamedWithTheirLineOnReload) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* warning;
  };
  const Case cases[] = {
      {"a part that names no effect", "*NAME boll", "*NAME DOTZ",
       "sync.vrb:339: part \"DOTZ\" names no effect of the show (known: FUZZY, CLEAN, FADEBG1, FADEBG2, DOTS, "
       "BLOM_FG, CREDS1, BOLL, FADE, NICEBG1, FADEFG)"},
      {"a start that is no number", "*NAME boll *START 2000", "*NAME boll *START abc",
       "sync.vrb:339: part \"boll\": *START is followed by \"abc\", not a number; it takes the last number read (8801)"},
      {"a stop without its number", "*NAME boll *START 2000 *STOP 7600", "*NAME boll *START 2000 *STOP",
       "sync.vrb:339: part \"boll\": *STOP is followed by \"}\", not a number; it takes the last number read (2000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataCopy data("warnings");
    const std::string edited = Replaced(ReadText("sync.vrb"), c.from, c.to);
    std::vector<std::string> warnings;
    std::string strip;
    size_t done = 0;
    // The strip's own report of what it draws: the warning must reach the strip, not only the reload's list.
    std::vector<std::string> stripLines;
    const platform::DebugSink previous = platform::SetDebugSink([&](std::string_view line) {
      // rfind with position 0 only tests the beginning of the line. The view is copied into a
      // string, as the lines are looked at after the run.
      if (line.rfind("strip: ", 0) == 0) stripLines.emplace_back(line);
    });
    const std::string standardError = StandardErrorOf([&] {
      RunSteps(50.0, [&](TDemoProgram&, TDevMode& dev) {
        return std::vector<TSteppedDev::Step>{
            Do([&] { dev.SetPaused(true); }),
            Do([&] { WriteText("sync.vrb", edited); }),
            WaitFor([&] { return dev.Reload()->Warnings().count("sync.vrb") != 0; }),
            Do([&] {
              // Copied out because dev mode is destroyed when RunSteps returns, before the checks.
              if (dev.Reload()->Warnings().count("sync.vrb") != 0) warnings = dev.Reload()->Warnings().at("sync.vrb");
              strip = dev.Reload()->StripMessage();
            }),
        };
      }, &done);
    });
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << "the script was taken with one warning";
    EXPECT_EQ(strip, c.warning);
    // The sink refers to stripLines, a local of this loop turn, so the previous one must be back
    // before the turn ends.
    platform::SetDebugSink(previous);
    const bool drawn = std::any_of(stripLines.begin(), stripLines.end(), [&](const std::string& line) {
      return line.find(" | " + std::string(c.warning)) != std::string::npos;
    });
    EXPECT_TRUE(drawn) << "the strip never showed the warning";
    // The added line end makes sure nothing follows the warning on its line; the same text with a
    // reason appended would not match.
    EXPECT_NE(standardError.find(std::string(c.warning) + "\n"), std::string::npos) << standardError;
  }
}

TEST(DevReloadTest, AScriptWithoutAnyKnownPartNamesTheLineWhereReadingWentWrong) {
  DataCopy data("stray");
  const std::string edited = "}\n" + ReadText("sync.vrb");
  std::string message;
  size_t done = 0;
  RunSteps(50.0, [&](TDemoProgram&, TDevMode& dev) {
    return std::vector<TSteppedDev::Step>{
        Do([&] { WriteText("sync.vrb", edited); }),
        WaitFor([&] { return HasError(dev, "sync.vrb"); }),
        Do([&] {
          if (HasError(dev, "sync.vrb")) message = dev.Reload()->Errors().at("sync.vrb");
        }),
    };
  }, &done);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(message,
            "sync.vrb: no part of the script names an effect of the show; the last good script stays "
            "(sync.vrb:1: \"}\" closes no block; the rest of the file is not read)");
}

TEST(DevReloadTest, StartUpWritesTheWarningsAndDevModeShowsThem) {
  DataCopy data("startup");
  std::string script = Replaced(ReadText("sync.vrb"), "*NAME boll", "*NAME DOTZ");
  script = Replaced(script, "*NAME Creds1 *START 3200", "*NAME Creds1 *START abc");
  // Cut after both replacements, so the script carries three mistakes at once. They are on disk
  // before the program exists, and with no earlier version to keep, the readable part is used
  // where a reload would refuse the file.
  WriteText("sync.vrb", script.substr(0, script.rfind('}')));  // read as far as it goes
  WriteText("Creds.ase", ReadText("Creds.ase").substr(0, 30000));
  std::vector<std::string> warnings;
  size_t done = 0;
  const std::string standardError = StandardErrorOf([&] {
    RunSteps(50.0, [&](TDemoProgram&, TDevMode& dev) {
      // No wait is needed: the warnings come from start-up and are there by the first frame.
      return std::vector<TSteppedDev::Step>{Do([&] {
        if (dev.Reload()->Warnings().count("sync.vrb") != 0) warnings = dev.Reload()->Warnings().at("sync.vrb");
      })};
    }, &done);
  });
  ASSERT_EQ(done, 1u) << "the show runs";
  const std::vector<std::string> expected = {
      "sync.vrb: ends inside the *PARTS block opened on line 330",
      "sync.vrb:339: part \"DOTZ\" names no effect of the show (known: FUZZY, CLEAN, FADEBG1, FADEBG2, DOTS, "
      "BLOM_FG, CREDS1, BOLL, FADE, NICEBG1, FADEFG)",
      "sync.vrb:340: part \"Creds1\": *START is followed by \"abc\", not a number; it takes the last number read "
      "(7600)",
  };
  EXPECT_EQ(warnings, expected);
  // The model's warning is looked for only in stderr, since the list above holds what is kept for
  // sync.vrb.
  for (const std::string& line :
       {expected[0], expected[1], expected[2], std::string("Creds.ase: ends inside the *GEOMOBJECT block opened on line 31")})
    EXPECT_NE(standardError.find(line + "\n"), std::string::npos) << line << "\nin:\n" << standardError;
}

}  // namespace
}  // namespace moxa::app
