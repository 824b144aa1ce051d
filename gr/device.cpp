/*
 * Brings up the main window's OpenGL context and drives it per frame. ChoosePixelFormat lists and
 * ranks the framebuffer configurations once, the window is then made from WindowAttributes, and
 * CreateContext checks that the two agree before making the context current. PixelFormats,
 * criteria_ and pendingSoftware_ carry the choice from the first step to the last, where a
 * postponed software-renderer question is answered and the list ranked again. After that the depth
 * setters and Present work on the current context.
 */
#include "gr/device.h"

#include <cstdio>
#include <string>

#include "gr/opengl.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/message_box.h"

namespace moxa::gr {
namespace {

std::string Describe(const platform::GLAttributes& a) {
  return "RGBA " + std::to_string(a.Red) + "/" + std::to_string(a.Green) + "/" +
         std::to_string(a.Blue) + "/" + std::to_string(a.Alpha) + ", depth " +
         std::to_string(a.Depth) + ", stencil " + std::to_string(a.Stencil) + ", accum " +
         std::to_string(a.AccumRed) + "/" + std::to_string(a.AccumGreen) + "/" +
         std::to_string(a.AccumBlue) + "/" + std::to_string(a.AccumAlpha) + ", samples " +
         std::to_string(a.Samples) + (a.DoubleBuffer ? ", double-buffered" : ", single-buffered") +
         (a.Stereo ? ", stereo" : "");
}

std::string VisualName(int visual) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(visual));
  return text;
}

[[noreturn]] void ContextFailure(const std::string& reason) {
  throw platform::Error("Cannot create an OpenGL context: " + reason);
}

}  // namespace


TgrDevice::TgrDevice(TResChange::ModeSource modeSource)
    : ResChange(std::make_unique<TResChange>(modeSource)) {}

TgrDevice::~TgrDevice() { ResChange.reset(); }

TgrOpengl::TgrOpengl(TResChange::ModeSource modeSource) : TgrDevice(modeSource) {}

TgrOpengl::~TgrOpengl() {
  // The context goes first, while the format list is still there. Window is only compared with
  // null here and is not deleted, since the device merely borrows it.
  DeleteContext(RenderContext);
  RenderContext = nullptr;
  if (Window == nullptr) platform::Beep();
  PixelFormats.Clear();
}

namespace {

// The index of the winner when every record's SoftwareRenderer is `software`.
int32_t WinnerIndex(std::vector<platform::FramebufferConfig> configs, const std::vector<TgrFormatCriterion>& criteria,
                    bool software) {
  // Works on its own copy of the records, because each trial overwrites the flag and then moves
  // the records into a temporary list. An empty list gives 0, which no real format has, as Index
  // counts from 1.
  for (platform::FramebufferConfig& config : configs) config.SoftwareRenderer = software;
  TgrPixelFormats formats;
  formats.Enumerate([&configs] { return std::move(configs); });
  formats.RankBy(criteria);
  const TgrPixelFormat* winner = formats.GetFormat(0);
  return winner == nullptr ? 0 : winner->Index;
}

void SetSoftwareRenderer(std::vector<platform::FramebufferConfig>& configs, bool software) {
  for (platform::FramebufferConfig& config : configs) config.SoftwareRenderer = software;
}

}  // namespace

const TgrPixelFormat& TgrOpengl::ChoosePixelFormat(const std::vector<TgrFormatCriterion>& criteria) {
  return ChoosePixelFormat(criteria, platform::ListFramebufferConfigs, platform::RendererIsSoftware);
}

const TgrPixelFormat& TgrOpengl::ChoosePixelFormat(const std::vector<TgrFormatCriterion>& criteria,
                                                   const FramebufferConfigSource& source,
                                                   const SoftwareRendererQuery& software) {
  // The listing needs no GL library, and start-up may still be loading the
  // driver's on another core: the binding's own loads wait for that, so they
  // come after it.
  std::vector<platform::FramebufferConfig> configs;
  // A second call, such as the one from CreateContext, skips the listing and returns the winner
  // already found.
  if (!chosen_) configs = source();
  // Without both libraries every entry point is null: stop here, saying why.
  // Once chosen, the libraries stay as loaded: CreateContext's call must not
  // close and reopen them (GLU was unloaded and relocated again).
  if ((!chosen_ || !GLLibrariesLoaded()) && !LoadGLLibraries())
    throw platform::Error("Cannot start OpenGL: " + GLLibraryProblem());
  if (!chosen_) {
    if (software) {
      // If format 7 wins with every flag false and again with every flag true, the window can be
      // made with 7 whatever the answer, so the question waits. If 7 wins one trial and 9 the
      // other, the answer decides the window's visual and must be known now.
      if (WinnerIndex(configs, criteria, false) == WinnerIndex(configs, criteria, true))
        pendingSoftware_ = software;
      else
        SetSoftwareRenderer(configs, software(nullptr));
    }
    // With a question pending, this ranking uses the flags as the source delivered them;
    // SettleSoftwareRenderer replaces them later.
    Enumerate(std::move(configs), criteria);
    // Set even when the list came out empty, so a later call fails again below without listing
    // anew.
    chosen_ = true;
  }
  const TgrPixelFormat* winner = PixelFormats.GetFormat(0);
  if (winner == nullptr) {
    // The reason (no display, no GLX, no configuration) tells the user what to fix.
    const std::string problem = platform::LastConfigListingProblem();
    throw platform::Error(problem.empty() ? "No OpenGL pixel format available"
                                          : "No OpenGL pixel format available: " + problem);
  }
  // The reference points into PixelFormats, so it must not be used after SettleSoftwareRenderer
  // rebuilds that list.
  return *winner;
}

void TgrOpengl::Enumerate(std::vector<platform::FramebufferConfig> configs,
                          const std::vector<TgrFormatCriterion>& criteria) {
  // Kept for the second ranking. SettleSoftwareRenderer passes criteria_ itself, and assigning a
  // vector to itself leaves it unchanged.
  criteria_ = criteria;
  PixelFormats.Enumerate([&configs] { return std::move(configs); });
  PixelFormats.RankBy(criteria);
}

// The list again from the records in their listed order, with the answer.
void TgrOpengl::SettleSoftwareRenderer() {
  if (!pendingSoftware_) return;
  const bool software = pendingSoftware_(Window);
  pendingSoftware_ = nullptr;
  std::vector<platform::FramebufferConfig> configs(static_cast<size_t>(PixelFormats.Count()));
  for (int32_t i = 0; i < PixelFormats.Count(); ++i) {
    const TgrPixelFormat& format = *PixelFormats.GetFormat(i);
    // Ranking has shuffled the list, so Index - 1 puts each record back in its listed place: a
    // winner with Index 3 returns to slot 2. The window was made with such an index, so the
    // numbering must survive the rebuild.
    configs[static_cast<size_t>(format.Index - 1)] = format.Descriptor;
  }
  SetSoftwareRenderer(configs, software);
  // The descriptors have been copied out by now; clearing earlier would lose them.
  PixelFormats.Clear();
  Enumerate(std::move(configs), criteria_);
}

platform::GLAttributes TgrOpengl::WindowAttributes() const {
  const TgrPixelFormat* winner = PixelFormats.GetFormat(0);
  return winner == nullptr ? platform::GLAttributes{} : AttributesOf(*winner);
}

platform::GLAttributes AttributesOf(const TgrPixelFormat& format) {
  const TgrPixelFormat* winner = &format;
  platform::GLAttributes a;
  // CreateContext compares this number with the one the window reports.
  a.PixelFormat = winner->Index;
  a.VisualId = winner->Descriptor.VisualId;
  a.Red = winner->RedBits;
  a.Green = winner->GreenBits;
  a.Blue = winner->BlueBits;
  a.Alpha = winner->AlphaBits;
  a.Depth = winner->DepthBits;
  a.Stencil = winner->StencilBits;
  a.AccumRed = winner->AccumRedBits;
  a.AccumGreen = winner->AccumGreenBits;
  a.AccumBlue = winner->AccumBlueBits;
  a.AccumAlpha = winner->AccumAlphaBits;
  a.Samples = winner->Descriptor.Samples;
  a.DoubleBuffer = winner->DoubleBuffer;
  a.Stereo = winner->Stereo;
  return a;
}

bool TgrOpengl::CreateContext(platform::Window* window,
                              const std::vector<TgrFormatCriterion>& criteria) {
  // Stored before any check because Activate, GivenAttributes and the destructor read the member.
  Window = window;
  const TgrPixelFormat& winner = ChoosePixelFormat(criteria);
  if (window == nullptr) ContextFailure("no window");
  if (GLWindowSystem.GetPixelFormat(window) != winner.Index)
    ContextFailure("the window was not made with pixel format " + std::to_string(winner.Index) + " (visual " +
                   VisualName(winner.Descriptor.VisualId) + "; the window has " +
                   VisualName(GLWindowSystem.ActualAttributes(window).VisualId) + ")");
  RenderContext = GLWindowSystem.CreateContext(window);
  if (RenderContext == nullptr) ContextFailure(platform::LastGLGlueError());
  // From here on a failure leaves RenderContext set, and the destructor deletes it.
  if (!Activate())
    ContextFailure("cannot make it current: " + platform::LastGLGlueError());
  // The capabilities and extension entries can be read only with a context current, hence after
  // Activate. The swap control test next relies on them.
  ReadGLCapabilities();
  LoadExtensionProcs();
  SwapIntervalSet = HasGLExtension("WGL_EXT_swap_control") && GLWindowSystem.SetSwapInterval(1);
  GL.glEnable(GL_DEPTH_TEST);
  SettleSoftwareRenderer();
  // Asks WindowAttributes afresh instead of using winner, as the list may just have been rebuilt.
  platform::DebugOutput("OpenGL pixel format " + std::to_string(WindowAttributes().PixelFormat) + " requested: " +
                        Describe(WindowAttributes()));
  platform::DebugOutput("OpenGL pixel format given: " + Describe(GivenAttributes()));
  return true;
}

platform::GLAttributes TgrOpengl::GivenAttributes() const {
  platform::GLAttributes given = GLWindowSystem.ActualAttributes(Window);
  // The context itself answers whether it draws into a back buffer.
  GLint doubleBuffer = 0;
  // Without the entry point the value stays 0 and the format is reported as single-buffered.
  if (GL.glGetIntegerv != nullptr) GL.glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffer);
  given.DoubleBuffer = doubleBuffer != 0;
  return given;
}

void TgrOpengl::SetDepthBuffer(bool on) {
  if (on) {
    GL.glEnable(GL_DEPTH_TEST);
    // Turning the buffer on also turns writes on, so an earlier SetDepthWrite(false) has to be
    // repeated afterwards.
    GL.glDepthMask(GL_TRUE);
  } else {
    GL.glDisable(GL_DEPTH_TEST);
    GL.glDepthMask(GL_FALSE);
  }
}

void TgrOpengl::SetDepthWrite(bool on) {
  TgrDevice::SetDepthWrite(on);
  GL.glDepthMask(on ? GL_TRUE : GL_FALSE);
}

bool TgrOpengl::Activate() { return MakeCurrent(Window, RenderContext); }

void TgrOpengl::Deactivate() { ReleaseCurrent(); }

void TgrOpengl::Present() {
  TgrDevice::Present();
  if (FinishBeforeSwap) {
    GL.glFlush();
    GL.glFinish();
  }
  GLWindowSystem.SwapBuffers(Window);
}

}  // namespace moxa::gr
