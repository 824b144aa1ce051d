/*
 * Drives the OpenGL device through its life against the call recorder: choosing a pixel format,
 * creating and activating the context, presenting, switching depth state and being destroyed. The
 * order matters: ChoosePixelFormat comes first, and CreateContext then needs a window whose format
 * is the chosen one. Configurations are supplied by small functions, while Fake() holds what the
 * window system and the context answer. The display mode record and the viewport, with its
 * projections, are checked at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gr/device.h"
#include "gr/res_change.h"
#include "gr/viewport.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "tests/gr_device/gl_recorder.h"

namespace moxa::gr {
namespace {

using testing::Calls;
using testing::Fake;

// The fields are colour depth, width, height and refresh rate, as the display mode test near the
// end reads them back.
platform::DisplayMode Desktop() { return {24, 1920, 1080, 60}; }

// The configurations differ only in double buffering and alpha, so a ranking result can be traced
// to one of these, or to a flag the caller sets afterwards.
platform::FramebufferConfig Config(bool doubleBuffer, int alpha) {
  platform::FramebufferConfig c;
  c.Rgba = true;
  c.Red = c.Green = c.Blue = 8;
  c.Alpha = alpha;
  c.Depth = 24;
  c.Stencil = 8;
  c.DoubleBuffer = doubleBuffer;
  c.DrawToWindow = true;
  return c;
}

// Format 1 single-buffered, format 2 double-buffered with alpha: the device's choice is 2.
std::vector<platform::FramebufferConfig> TwoConfigs() { return {Config(false, 8), Config(true, 8)}; }
std::vector<platform::FramebufferConfig> NoConfigs() { return {}; }

// The device and RankedWithAnswer must use the same criteria in the same order, otherwise the
// orders they give could not be compared.
const std::vector<TgrFormatCriterion> kCriteria = {5, 2, 6, 0, 3, 7};

auto* const kWindow = reinterpret_cast<platform::Window*>(0x100);
auto* const kContext = reinterpret_cast<platform::GLContext>(0x200);

class DeviceTest : public testing::RecordingGLTest {};

std::string Hex(unsigned value) {
  // Writes a GL constant as it appears in the expected call texts, in lower case and without
  // padding: 0x0B71 becomes "0xb71". A 32-bit value needs at most 11 characters with the final
  // zero, so 16 are enough.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

TEST_F(DeviceTest, ChoosesTheRankedWinnerAndDescribesItForTheWindow) {
  TgrOpengl device(&Desktop);
  const TgrPixelFormat& winner = device.ChoosePixelFormat(kCriteria, &TwoConfigs);
  EXPECT_EQ(winner.Index, 2);
  const platform::GLAttributes a = device.WindowAttributes();
  // Format numbers start at 1, so the second configuration is 2. The window has to be made with
  // this number, because CreateContext refuses another.
  EXPECT_EQ(a.PixelFormat, 2);
  EXPECT_TRUE(a.DoubleBuffer);
  EXPECT_EQ(a.Alpha, 8);
  EXPECT_EQ(a.Depth, 24);
  EXPECT_EQ(a.Stencil, 8);
  // A second choice does not enumerate again.
  device.ChoosePixelFormat(kCriteria, &TwoConfigs);
  // A second enumeration that appended its records would give 4.
  EXPECT_EQ(device.PixelFormats.Count(), 2);
  device.Window = kWindow;  // no beep at the end
}

// Making the context after the choice keeps the libraries the choice loaded:
// none is closed or opened again.
TEST_F(DeviceTest, TheContextKeepsTheLibrariesTheChoiceLoaded) {
  // Static because the wrappers below have to be plain function pointers and cannot capture.
  static int opened, closed;
  static TGLLibraries fakes;
  opened = closed = 0;
  // The functions are saved before they are replaced, so that the wrappers can count and still
  // pass each call on.
  fakes = GLLibraries;
  GLLibraries.Open = [](const char* name) {
    ++opened;
    return fakes.Open(name);
  };
  GLLibraries.Close = [](void* library) {
    ++closed;
    fakes.Close(library);
  };
  TgrOpengl device(&Desktop);
  device.ChoosePixelFormat(kCriteria, &TwoConfigs);
  EXPECT_EQ(opened, 2);
  // Counts from zero again, so the checks after CreateContext see only what it opened or closed
  // itself.
  opened = closed = 0;
  Fake().pixelFormat = 2;
  Fake().contextToCreate = kContext;
  ASSERT_TRUE(device.CreateContext(kWindow, kCriteria));
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(closed, 0);
  Fake().contextToCreate = nullptr;
}

TEST_F(DeviceTest, EmptyCriteriaChooseTheLowestNumber) {
  TgrOpengl device(&Desktop);
  // With nothing to rank by, both records are equal and the lower number decides.
  EXPECT_EQ(device.ChoosePixelFormat({}, &TwoConfigs).Index, 1);
  device.Window = kWindow;
}

TEST_F(DeviceTest, NoConfigurationEndsStartUpWithAClearError) {
  TgrOpengl device(&Desktop);
  try {
    device.ChoosePixelFormat(kCriteria, &NoConfigs);
    // Reached only if no exception came, since ChoosePixelFormat must throw when there is nothing
    // to choose from.
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    // Only the beginning is compared, so details may follow it.
    EXPECT_EQ(std::string(error.what()).rfind("No OpenGL pixel format available", 0), 0u) << error.what();
  }
  device.Window = kWindow;
}

// Three double-buffered configurations where the renderer's answer changes
// the order but not the winner (A: fast; B: slow caveat; C: fast, no alpha)
// or the winner itself (B first, then A).
std::vector<platform::FramebufferConfig> WinnerStays() {
  // A, B and C get the numbers 1, 2 and 3. A wins whatever the renderer answers; only the order
  // behind it changes.
  std::vector<platform::FramebufferConfig> configs = {Config(true, 8), Config(true, 8), Config(true, 0)};
  configs[1].SlowCaveat = true;
  return configs;
}
std::vector<platform::FramebufferConfig> WinnerMoves() {
  std::vector<platform::FramebufferConfig> configs = {Config(true, 8), Config(true, 8)};
  // Number 1 has the slow caveat and number 2 does not. Number 2 wins when the renderer is not
  // software and number 1 when it is, so the answer is needed before a window can be made.
  configs[0].SlowCaveat = true;
  return configs;
}

// The ranking the device must end with: every record carrying the answer from the start.
std::vector<int32_t> RankedWithAnswer(std::vector<platform::FramebufferConfig> configs, bool software) {
  // The configurations are taken by value, so marking them here does not touch the caller's list.
  for (platform::FramebufferConfig& c : configs) c.SoftwareRenderer = software;
  TgrPixelFormats formats;
  formats.Enumerate([&configs] { return configs; });
  formats.RankBy(kCriteria);
  std::vector<int32_t> order;
  // Numbers are listed best first, in the same form as Ranked gives them for a device.
  for (int32_t i = 0; i < formats.Count(); ++i) order.push_back(formats.GetFormat(i)->Index);
  return order;
}

std::vector<int32_t> Ranked(const TgrOpengl& device) {
  std::vector<int32_t> order;
  for (int32_t i = 0; i < device.PixelFormats.Count(); ++i) order.push_back(device.PixelFormats.GetFormat(i)->Index);
  return order;
}

// The renderer is asked only once the context exists (its driver is loaded
// then) when its answer cannot change the winner; the list still ends as
// ranked with the answer in every record.
TEST_F(DeviceTest, ARendererAnswerThatKeepsTheWinnerIsAskedAfterTheContext) {
  for (const bool software : {false, true}) {
    SCOPED_TRACE(software);
    TgrOpengl device(&Desktop);
    std::vector<platform::Window*> asked;
    // The question only notes which window it was asked with, so the test can tell when it came
    // and how often.
    device.ChoosePixelFormat(kCriteria, &WinnerStays, [&](platform::Window* window) {
      asked.push_back(window);
      return software;
    });
    // Choosing must not have asked yet, as both answers lead to number 1.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(device.WindowAttributes().PixelFormat, 1);
    Fake().pixelFormat = 1;
    Fake().contextToCreate = kContext;
    ASSERT_TRUE(device.CreateContext(kWindow, kCriteria));
    // Asked exactly once, and with the real window.
    EXPECT_EQ(asked, std::vector<platform::Window*>{kWindow});
    EXPECT_EQ(Ranked(device), RankedWithAnswer(WinnerStays(), software));
    // Guards the test itself: if both answers gave the same order, the comparison above could not
    // show that the list was ranked again.
    EXPECT_NE(RankedWithAnswer(WinnerStays(), false), RankedWithAnswer(WinnerStays(), true));
    for (int32_t i = 0; i < device.PixelFormats.Count(); ++i)
      EXPECT_EQ(device.PixelFormats.GetFormat(i)->Descriptor.SoftwareRenderer, software);
    Fake().contextToCreate = nullptr;
  }
}

// When the answer decides the winner, it is asked before any window exists.
TEST_F(DeviceTest, ARendererAnswerThatDecidesTheWinnerIsAskedFirst) {
  for (const bool software : {false, true}) {
    SCOPED_TRACE(software);
    TgrOpengl device(&Desktop);
    std::vector<platform::Window*> asked;
    const TgrPixelFormat& winner = device.ChoosePixelFormat(kCriteria, &WinnerMoves, [&](platform::Window* window) {
      asked.push_back(window);
      return software;
    });
    // Asked once, with a null window, because the choice comes before any window exists.
    EXPECT_EQ(asked, std::vector<platform::Window*>{nullptr});
    EXPECT_EQ(winner.Index, software ? 1 : 2);
    EXPECT_EQ(Ranked(device), RankedWithAnswer(WinnerMoves(), software));
    // Without a window set, the device would write a beep when it is destroyed.
    device.Window = kWindow;
  }
}

// Leaves a device at the point just before CreateContext: format 2 is chosen, the window reports
// format 2, and a context is ready to be handed out. A test changes one of these to reach another
// path.
class ContextTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    device_ = std::make_unique<TgrOpengl>(&Desktop);
    device_->ChoosePixelFormat(kCriteria, &TwoConfigs);
    Fake().pixelFormat = 2;
    Fake().contextToCreate = kContext;
  }
  void TearDown() override {
    // The device goes first, so that the deletion of its context still reaches the recorder.
    device_.reset();
    DeviceTest::TearDown();
  }
  void CreateContext() { device_->CreateContext(kWindow, kCriteria); }
  // Returns the calls that do not begin with the prefix. It is used to drop the entry point
  // lookups, whose number does not matter to these tests.
  std::vector<std::string> CallsWithout(const std::string& prefix) const {
    std::vector<std::string> kept;
    for (const std::string& c : Calls())
      if (c.rfind(prefix, 0) != 0) kept.push_back(c);
    return kept;
  }

  std::unique_ptr<TgrOpengl> device_;
};

TEST_F(ContextTest, CreateContextMakesItCurrentThenSetsSwapIntervalAndDepthTest) {
  Fake().windowSystemExtensions = "GLX_EXT_swap_control";
  CreateContext();
  EXPECT_EQ(device_->RenderContext, kContext);
  EXPECT_EQ(device_->Window, kWindow);
  // The context has to be current before the swap interval and the depth test are set, as both act
  // on the current context.
  EXPECT_EQ(CallsWithout("GetProcAddress"),
            (std::vector<std::string>{"CreateContext", "MakeCurrent(window,context)",
                                      "SetSwapInterval(1)", "glEnable(" + Hex(GL_DEPTH_TEST) + ")"}));
}

TEST_F(ContextTest, WithoutSwapControlNoIntervalIsSet) {
  Fake().windowSystemExtensions = "GLX_ARB_create_context";
  CreateContext();
  EXPECT_EQ(CallsWithout("GetProcAddress"),
            (std::vector<std::string>{"CreateContext", "MakeCurrent(window,context)",
                                      "glEnable(" + Hex(GL_DEPTH_TEST) + ")"}));
}

// Whether the frame loop needs its own limiter: only a swap interval the
// window system offered (GLX extension string) and accepted paces the loop.
TEST_F(ContextTest, SwapIntervalCountsAsSetOnlyWhenOfferedAndAccepted) {
  // The last field is the expected result. Being offered and refused gives false, and so does
  // being accepted without being offered: the extension string is looked at first.
  struct Case {
    const char* glx;
    bool accepted;
    bool set;
  };
  for (const Case& c : std::vector<Case>{{"GLX_MESA_swap_control", true, true},
                                         {"GLX_SGI_swap_control", false, false},
                                         {"GLX_ARB_create_context", true, false},
                                         {"", true, false}}) {
    SCOPED_TRACE(std::string(c.glx) + (c.accepted ? ", accepted" : ", refused"));
    Fake().windowSystemExtensions = c.glx;
    Fake().swapIntervalAccepted = c.accepted;
    // Each round needs a fresh device, and each new device has to choose its format before it can
    // create a context.
    device_ = std::make_unique<TgrOpengl>(&Desktop);
    device_->ChoosePixelFormat(kCriteria, &TwoConfigs);
    CreateContext();
    EXPECT_EQ(device_->SwapIntervalSet, c.set);
  }
}

// The debug line about the framebuffer given takes double buffering from the
// context (GL_DOUBLEBUFFER), whatever the window system's read-back says.
TEST_F(ContextTest, PixelFormatGivenReportsDoubleBufferingAsTheContextHasIt) {
  // The two sources contradict each other in both cases, so the result shows which one was used.
  struct Case {
    bool windowSystemSays;
    GLint contextSays;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{false, 1, ", double-buffered"}, {true, 0, ", single-buffered"}}) {
    std::vector<std::string> lines;
    // The sink writes to lines, which lives for one round only, so the previous sink goes back
    // before the round ends.
    const platform::DebugSink previous =
        platform::SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    Fake().actualAttributes.DoubleBuffer = c.windowSystemSays;
    Fake().actualAttributes.Red = 8;
    Fake().doubleBuffer = c.contextSays;
    device_ = std::make_unique<TgrOpengl>(&Desktop);
    device_->ChoosePixelFormat(kCriteria, &TwoConfigs);
    CreateContext();
    platform::SetDebugSink(previous);
    // The stored attributes must follow the context as well, not just the text of the debug line.
    EXPECT_EQ(device_->GivenAttributes().DoubleBuffer, c.contextSays != 0);
    std::string given;
    // Stays empty if no such line was written, and the check of its beginning then fails.
    for (const std::string& line : lines)
      if (line.rfind("OpenGL pixel format given: ", 0) == 0) given = line;
    EXPECT_EQ(given.rfind("OpenGL pixel format given: RGBA 8/", 0), 0u) << given;
    EXPECT_NE(given.find(c.expected), std::string::npos) << given;
  }
}

TEST_F(ContextTest, FailuresEndStartUpWithTheReason) {
  // The device chose 2, so a window with format 1 is refused.
  Fake().pixelFormat = 1;  // a window made for another format
  EXPECT_THROW(CreateContext(), platform::Error);
  // The format is put right again, so that the second failure can only come from the missing
  // context.
  Fake().pixelFormat = 2;
  Fake().contextToCreate = nullptr;
  try {
    CreateContext();
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create an OpenGL context: ", 0), 0u)
        << error.what();
  }
}

// A device class that changes how its context is made current gets its own
// Activate called by CreateContext.
TEST_F(DeviceTest, CreateContextActivatesThroughTheVirtualActivate) {
  // Notes its own call before it goes on to the base class, so "Activate" must appear after the
  // creation and before the context is made current.
  struct ActivatingDevice : TgrOpengl {
    using TgrOpengl::TgrOpengl;
    bool Activate() override {
      testing::Record("Activate");
      return TgrOpengl::Activate();
    }
  };
  ActivatingDevice device(&Desktop);
  device.ChoosePixelFormat(kCriteria, &TwoConfigs);
  Fake().pixelFormat = 2;
  Fake().contextToCreate = kContext;
  device.CreateContext(kWindow, kCriteria);
  std::vector<std::string> calls;
  for (const std::string& c : Calls())
    if (c.rfind("GetProcAddress", 0) != 0) calls.push_back(c);
  EXPECT_EQ(calls, (std::vector<std::string>{"CreateContext", "Activate",
                                             "MakeCurrent(window,context)",
                                             "glEnable(" + Hex(GL_DEPTH_TEST) + ")"}));
}

TEST_F(ContextTest, PresentSwapsAndFinishesFirstOnlyWhenAsked) {
  Fake().windowSystemExtensions = "";
  CreateContext();
  // Forgets the calls made by CreateContext, leaving only those of Present in the comparison.
  Calls().clear();
  device_->Present();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SwapBuffers"}));
  Calls().clear();
  device_->SetFinishBeforeSwap(true);
  device_->Present();
  // Finishing has to come before the swap, so that drawing is complete when the buffers change
  // places.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"glFlush", "glFinish", "SwapBuffers"}));
}

// SetDepthBuffer moves the depth test and the write mask together, while SetDepthWrite touches the
// mask alone. After the last call the test is still on but nothing is written to the depth buffer.
TEST_F(ContextTest, DepthBufferSwitchesTestAndWritesTogether) {
  CreateContext();
  Calls().clear();
  device_->SetDepthBuffer(false);
  device_->SetDepthBuffer(true);
  device_->SetDepthWrite(false);
  const std::string depthTest = Hex(GL_DEPTH_TEST);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"glDisable(" + depthTest + ")", "glDepthMask(0)",
                                               "glEnable(" + depthTest + ")", "glDepthMask(1)",
                                               "glDepthMask(0)"}));
}

TEST_F(ContextTest, DestroyingDeletesTheContext) {
  CreateContext();
  Calls().clear();
  device_.reset();
  // One deletion and no other recorded call: the context is not released separately first.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DeleteContext"}));
}

TEST_F(DeviceTest, ADeviceThatNeverMadeAContextDeletesNothingAndBeepsOnce) {
  ::testing::internal::CaptureStderr();
  { TgrOpengl device(&Desktop); }
  // The device lives in a block of its own so that its destructor runs while the output is still
  // being captured. One bell character means it beeped once.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\a");
  EXPECT_TRUE(Calls().empty());
}

TEST(ResChangeTest, RecordsTheDesktopAndTheRequestedFields) {
  TResChange change(&Desktop);
  EXPECT_EQ(change.CurrentMode.Size, 156u);
  EXPECT_EQ(change.CurrentMode.Fields, 0x5C0000u);
  EXPECT_EQ(change.CurrentMode.BitsPerPel, 24u);
  EXPECT_EQ(change.CurrentMode.PelsWidth, 1920u);
  EXPECT_EQ(change.CurrentMode.PelsHeight, 1080u);
  EXPECT_EQ(change.CurrentMode.DisplayFrequency, 60u);
  // Nothing is asked for until a setter is called, and each setter then adds the flag of its own
  // field.
  EXPECT_EQ(change.RequestedMode.Fields, 0u);

  change.SetWidth(640);
  change.SetHeight(480);
  change.SetBitsPerPixel(32);
  EXPECT_EQ(change.RequestedMode.Fields, DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL);
  // Zero withdraws a request: the width's flag is dropped and its value cleared, while height and
  // depth stay as they were.
  change.SetWidth(0);
  EXPECT_EQ(change.RequestedMode.Fields, DM_PELSHEIGHT | DM_BITSPERPEL);
  EXPECT_EQ(change.RequestedMode.PelsWidth, 0u);
  EXPECT_EQ(change.RequestedMode.PelsHeight, 480u);
  EXPECT_EQ(change.RestoreMode(), 0);
}

class ViewPortRecordingTest : public testing::RecordingGLTest {};

// The canvas runs three times: with the rectangle it starts with, with one of zero height and with
// a real one. An empty rectangle is no failure, as Action still returns true, but it makes no GL
// call.
TEST_F(ViewPortRecordingTest, AnEmptyRectangleChangesNothingAndChildrenNeverRun) {
  TgrCanvas canvas;
  bool childRan = false;
  struct Child : TgrTree {
    // The canvas owns the child, so the child reports through a flag that belongs to the test.
    bool* ran;
    explicit Child(bool* r) : ran(r) {}
    bool Action() override { return *ran = true; }
  };
  canvas.Add(std::make_unique<Child>(&childRan));
  EXPECT_TRUE(canvas.Action());
  EXPECT_TRUE(Calls().empty());
  // A width alone is not enough. With a height of 0 the aspect ratio would also be a division by
  // zero.
  canvas.SetViewRect({0, 0, 640, 0});
  canvas.Action();
  EXPECT_TRUE(Calls().empty());

  canvas.SetViewRect({0, 0, 640, 480});
  canvas.SetDepthTest(false);
  canvas.SetFieldOfView(40);
  EXPECT_TRUE(canvas.Action());
  // Not run even with a usable rectangle, so the canvas does not act as a normal tree node that
  // passes Action on.
  EXPECT_FALSE(childRan);
  // The aspect is 640 / 480 = 1.333333. Switching the depth test off leaves depth writes on here,
  // and the matrix mode ends on the modelview matrix, ready for the drawing that follows.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "glDepthRange(0.000000,1.000000)", "glDepthFunc(0x201)",
                         "glDisable(" + Hex(GL_DEPTH_TEST) + ")", "glDepthMask(1)",
                         "glViewport(0,0,640,480)", "glMatrixMode(" + Hex(GL_PROJECTION) + ")",
                         "glLoadIdentity", "gluPerspective(40.000000,1.333333,1.000000,1000.000000)",
                         "glMatrixMode(" + Hex(GL_MODELVIEW) + ")"}));
}

TEST_F(ViewPortRecordingTest, OrthographicProjectionIsInWindowPixelsFromTheTopLeft) {
  TgrViewPort view;
  view.Orthographic = true;
  view.SetViewRect({0, 0, 320, 200});
  view.Action();
  // Entry 7 is where the perspective call stands in the list above. The bottom is 200 and the top
  // 0, so y grows downwards: a point at y = 0 is on the upper edge and one at y = 200 on the
  // lower.
  EXPECT_EQ(Calls()[7], "glOrtho(0.000000,320.000000,200.000000,0.000000,1.000000,1000.000000)");
  EXPECT_FLOAT_EQ(view.Width(), 320.0f);
  EXPECT_FLOAT_EQ(view.Height(), 200.0f);
}

}  // namespace
}  // namespace moxa::gr
