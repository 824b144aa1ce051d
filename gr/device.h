#pragma once
// The rendering device. TgrDevice is the abstract device (a scene node owning
// the display mode changer); TgrOpengl owns the OpenGL context of the main
// window, picks its pixel format by ranking every framebuffer configuration,
// and presents each frame.
//
// Start-up on X11 (a window's visual is fixed when it is made, so ranking
// comes before the window):
//
//   auto device = std::make_unique<gr::TgrOpengl>();
//   device->ResChange->SetWidth(640); ...SetHeight(480); ...SetBitsPerPixel(32);
//   const std::vector<gr::TgrFormatCriterion> criteria{5, 2, 6, 0, 3, 7};
//   device->ChoosePixelFormat(criteria);       // load GL, enumerate, rank
//   auto window = platform::Window::Create("Moxa demo", 0, 0, 640, 480,
//                                          device->WindowAttributes());
//   window->Show();
//   device->CreateContext(window.get(), criteria);  // context made and current
//
// Failures end start-up with platform::Error: "No OpenGL pixel format
// available" when nothing is listed, "Cannot create an OpenGL context:
// <reason>" when the window was not made with the winner or the context
// cannot be made or made current.
#include <functional>
#include <memory>
#include <vector>

#include "gr/pixel_format.h"
#include "gr/res_change.h"
#include "gr/tree.h"
#include "platform/framebuffer_configs.h"
#include "platform/window.h"

namespace moxa::gr {

// A format's framebuffer values for Window::Create, PixelFormat its Index.
platform::GLAttributes AttributesOf(const TgrPixelFormat& format);

// Whether the renderer is software (see platform::RendererIsSoftware): asked
// with the device's window once the context exists, or with null before.
using SoftwareRendererQuery = std::function<bool(platform::Window*)>;

class TgrDevice : public TgrTree {
 public:
  explicit TgrDevice(TResChange::ModeSource modeSource = &platform::DesktopDisplayMode);
  ~TgrDevice() override;

  virtual void Reserved1() {}
  virtual void SetDepthBuffer(bool /*on*/) {}
  virtual void Reserved2() {}
  virtual void SetDepthWrite(bool /*on*/) {}
  // Makes the device's context current; false when the window system cannot.
  virtual bool Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void Present() {}

  std::unique_ptr<TResChange> ResChange;
};

class TgrOpengl : public TgrDevice {
 public:
  explicit TgrOpengl(TResChange::ModeSource modeSource = &platform::DesktopDisplayMode);
  // Deletes the context (without making it non-current first); beeps when
  // there is no window to give back (CreateContext never ran).
  ~TgrOpengl() override;

  // Loads the OpenGL libraries, enumerates the configurations of `source`
  // and ranks them by `criteria` (all once per device, the libraries again
  // only when they were unloaded since); returns the winner.
  // Throws platform::Error "Cannot start OpenGL: <GLLibraryProblem>" when a
  // library is missing or broken.
  //
  // With a `software` query, every record's SoftwareRenderer is its answer.
  // When the winner is the same whichever the answer, the question waits
  // until CreateContext has made the context (the driver is loaded for the
  // window then, so nothing loads it before), and the list is ranked again
  // with the answer; otherwise it is asked at once, with no window. Either
  // way the list ends as if every record had carried the answer from the
  // start. The one-argument form takes the display's configurations
  // (platform::ListFramebufferConfigs) and asks platform::RendererIsSoftware.
  const TgrPixelFormat& ChoosePixelFormat(const std::vector<TgrFormatCriterion>& criteria);
  const TgrPixelFormat& ChoosePixelFormat(const std::vector<TgrFormatCriterion>& criteria,
                                          const FramebufferConfigSource& source,
                                          const SoftwareRendererQuery& software = nullptr);
  // The winner's framebuffer values for Window::Create.
  platform::GLAttributes WindowAttributes() const;
  // Chooses the pixel format unless already done, makes the context on
  // `window` (which must carry the winner's number), makes it current with the
  // virtual Activate, reads the capabilities, sets swap interval 1 when swap
  // control is offered and enables the depth test. Returns true.
  bool CreateContext(platform::Window* window, const std::vector<TgrFormatCriterion>& criteria);
  // What the window system gave, with the context current; double buffering
  // as the context reports it (GL_DOUBLEBUFFER). CreateContext writes it to
  // the debug channel as "OpenGL pixel format given: ...".
  platform::GLAttributes GivenAttributes() const;

  // On: depth test on, then depth writes on. Off: both off.
  void SetDepthBuffer(bool on) override;
  void SetDepthWrite(bool on) override;
  bool Activate() override;    // MakeCurrent(Window, RenderContext)
  void Deactivate() override;  // ReleaseCurrent
  // glFlush and glFinish first when FinishBeforeSwap, then the buffer swap.
  void Present() override;

  void SetFinishBeforeSwap(bool on) { FinishBeforeSwap = on; }

  TgrPixelFormats PixelFormats;
  platform::GLContext RenderContext = nullptr;
  platform::Window* Window = nullptr;
  bool FinishBeforeSwap = false;
  // True when CreateContext set swap interval 1: the swap waits for the
  // display's refresh, so the frame loop needs no limiter of its own.
  bool SwapIntervalSet = false;

 private:
  void Enumerate(std::vector<platform::FramebufferConfig> configs, const std::vector<TgrFormatCriterion>& criteria);
  void SettleSoftwareRenderer();

  bool chosen_ = false;
  // The question still open after ChoosePixelFormat, for CreateContext.
  SoftwareRendererQuery pendingSoftware_;
  std::vector<TgrFormatCriterion> criteria_;
};

}  // namespace moxa::gr
