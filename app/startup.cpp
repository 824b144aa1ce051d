// Start-up and shutdown: every object of the run made in order, and freed
// bottom-up.
#include "app/program.h"

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/content_table.h"
#include "app/loading_picture.h"
#include "app/script_warnings.h"
#include "ase/model_prefetch.h"
#include "gr/device.h"
#include "gr/picture_prefetch.h"
#include "gr/viewport.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/background_worker.h"
#include "platform/counter.h"
#include "platform/debug.h"
#include "platform/error.h"
#include "platform/error_dialog.h"
#include "platform/window.h"
#include "runtime/part_table.h"
#include "runtime/replay.h"
#include "runtime/timing.h"
#include "sync/demo_sync.h"

namespace moxa::app {
namespace {

const std::vector<gr::TgrFormatCriterion> kPixelFormatCriteria = {5, 2, 6, 0, 3, 7};

}  // namespace

TDemoProgram::TDemoProgram(const TProgramOptions& options, platform::Audio& audio, platform::Counter& counter)
    : options_(options), audio_(audio), counter_(counter), pacer_(platform::SystemCounter()) {}

TDemoProgram::~TDemoProgram() { Shutdown(); }

void TDemoProgram::StartWindow(runtime::TFrameHook* hook) {
  hook_ = hook;
  app_ = std::make_unique<platform::Application>();
  ReadScript();
  StartPrefetch();
  OpenWindow();
}

void TDemoProgram::StartWindowBeforeData(runtime::TFrameHook* hook) {
  hook_ = hook;
  app_ = std::make_unique<platform::Application>();
  OpenWindow();
}

void TDemoProgram::ReadScript() {
  sync_ = std::make_unique<sync::TMp3SyncTokenizer>(kSyncFileName);
  sync::ValidateChannelReferences(sync_->SyncModel);
}

void TDemoProgram::OpenWindow() {
  CreateDevice();
  partTable_ = std::make_unique<runtime::TPartTable>();
  CreateWindow();
  ShowLoadingPicture();
}

// On another core, while SDL's video starts and the window and the OpenGL
// context are made: the GL driver's libraries are loaded (the window's
// context then finds them loaded), the loading picture decoded, the models
// read, and the pictures read and scaled (the loading picture and the parts'
// loads take them from there); then the sound library is opened, which the
// sound, opened last in start-up, finds done. One worker for all, so the main
// thread keeps a core.
void TDemoProgram::StartPrefetch() {
  // Asked before the worker exists: the question opens an X connection.
  const bool preloadDriver = platform::GLDriverPreloadWanted();
  worker_ = std::make_unique<platform::BackgroundWorker>();
  const char* driversPath = std::getenv("LIBGL_DRIVERS_PATH");
  if (preloadDriver)
    worker_->Post([path = std::string(driversPath != nullptr ? driversPath : "")] { platform::PreloadGLDriver(path); });
  auto loadingPicture = std::make_shared<std::promise<TLoadingPicture>>();
  if (worker_->Post([loadingPicture, jpeg = options_.LoadingPicture, size = options_.LoadingPictureSize] {
        loadingPicture->set_value(PrepareLoadingPicture(jpeg, size));
      }))
    loadingPicture_ = loadingPicture->get_future();
  modelPrefetch_ = std::make_unique<ase::TAseModelPrefetch>(*worker_, ContentModels());
  prefetch_ = std::make_unique<gr::TgrPicturePrefetch>(*worker_, ContentPictures());
  if (!options_.NoSound) worker_->Post(platform::PreloadSoundLibrary);
}

void TDemoProgram::Start(runtime::TFrameHook* hook) {
  StartWindow(hook);
  LoadShow();
}

void TDemoProgram::LoadShow() {
  if (!sync_) {
    ReadScript();
    StartPrefetch();
  }
  CreateCanvas();
  context_.Form = window_.get();
  context_.Device = device_.get();
  context_.Canvas = canvas_.get();
  BuildParts();
  WarnOnStandardError(ScriptWarnings(*sync_, *partTable_));
  for (const std::string& unused : prefetch_->Untaken())
    platform::DebugOutput("Prefetched picture not loaded: " + unused);
  prefetch_.reset();
  for (const std::string& unused : modelPrefetch_->Untaken())
    platform::DebugOutput("Prefetched model not loaded: " + unused);
  modelPrefetch_.reset();
  worker_.reset();
  // Last, so the worker has long opened the sound library.
  OpenSoundtrack();
  CreateClock();
  runtime::StartClock(*clock_, audio_, stream_, !options_.Mute);
  HideLoadingPicture();
  if (hook_ != nullptr) hook_->Started(*sync_);
  replay_ = std::make_unique<runtime::TShowReplay>(counter_, audio_);
  replay_->SaveStartState();
  // A capture may start past the show's end (--to later than it): its frame is not clamped.
  const int64_t first = hook_ != nullptr ? hook_->StartFrame() : -1;
  if (first > 0)
    ReplayTo(first);
  else if (first < 0 && options_.StartSeconds > 0.0)
    SeekToFrame(runtime::FrameAtOrAfter(options_.StartSeconds, kReplayFps));
}

void TDemoProgram::Shutdown() {
  if (audioOpen_) {
    audio_.Stop();
    audio_.Free();
    audioOpen_ = false;
  }
  if (replay_) replay_->Release();
  partTable_.reset();
  canvas_.reset();
  device_.reset();
}

void TDemoProgram::CreateClock() {
  clock_ = std::make_unique<runtime::TTiming>(counter_, audio_);
  clock_->SetUseCounter(true);
  if (options_.FixedStepHundredths > 0.0) clock_->SetFixedStep(options_.FixedStepHundredths);
  clock_->SetAudioStream(stream_);
  clock_->Advance();
}

// An X11 window's visual is fixed when it is made, so the pixel formats are
// ranked before the window exists and the window is made with the winner.
void TDemoProgram::CreateDevice() {
  device_ = std::make_unique<gr::TgrOpengl>();
  device_->ResChange->SetWidth(kWidth);
  device_->ResChange->SetHeight(kHeight);
  device_->ResChange->SetBitsPerPixel(32);
  device_->ChoosePixelFormat(kPixelFormatCriteria);
}

void TDemoProgram::CreateWindow() {
  window_ = platform::Window::Create(kCaption, 0, 0, kWidth, kHeight, device_->WindowAttributes());
  window_->Show();
  if (options_.Fullscreen) SwitchFullscreen(true);
  if (options_.MessageBoxes) platform::InstallDialogMessageSink();
  device_->CreateContext(window_.get(), kPixelFormatCriteria);
  platform::KeepGLDriverLoaded();
  StartPacer();
}

// A capture's frames are not shown: it runs as fast as it can.
void TDemoProgram::StartPacer() {
  const bool pace = !device_->SwapIntervalSet && options_.FixedStepHundredths <= 0.0;
  const int refreshRate = static_cast<int>(device_->ResChange->CurrentMode.DisplayFrequency);
  pacer_.Configure(pace, refreshRate);
  if (pace)
    platform::DebugOutput("No swap control: each frame lasts at least one display refresh (" +
                          std::to_string(pacer_.Period() * 1000.0) + " ms)");
}

void TDemoProgram::ShowLoadingPicture() {
  int width = 0, height = 0;
  window_->DrawableSize(&width, &height);
  if (loadingPicture_.valid())
    DrawLoadingPicture(loadingPicture_.get(), width, height);
  else
    DrawLoadingPicture(options_.LoadingPicture, options_.LoadingPictureSize, width, height);
  device_->Present();
  platform::DebugOutput("Loading picture presented");
}

void TDemoProgram::CreateCanvas() {
  canvas_ = std::make_unique<gr::TgrCanvas>();
  canvas_->SetCanvas(window_.get());
  canvas_->SetNearPlane(10.0f);
  canvas_->SetFarPlane(10000.0f);
  canvas_->SetFieldOfView(40.0f);
  canvas_->SetDepthTest(true);
  canvas_->SetKeepAspect(true);  // 4:3 with black bars in any window shape
  UpdateViewport();
}

void TDemoProgram::BuildParts() { BuildPartTable(*partTable_, context_); }

}  // namespace moxa::app
