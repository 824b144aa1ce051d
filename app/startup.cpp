#include "app/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/content_table.h"
#include "app/loading_picture.h"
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
#include "platform/sdl_message_box.h"
#include "platform/window.h"
#include "runtime/dispatch.h"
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
  worker_ = std::make_unique<platform::BackgroundWorker>();
  const char* driversPath = std::getenv("LIBGL_DRIVERS_PATH");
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

double TDemoProgram::ReplayStep() const {
  return options_.FixedStepHundredths > 0.0 ? options_.FixedStepHundredths : 100.0 / kReplayFps;
}

double TDemoProgram::ShowEndSeconds() const {
  double end = 0.0;
  for (const sync::TPart& part : sync_->SyncModel.Parts) end = std::max(end, part.StopTime);
  return end / 100.0;
}

int64_t TDemoProgram::LastFrame() const {
  const double end = ShowEndSeconds() * 100.0;
  const double step = ReplayStep();
  return std::max<int64_t>(static_cast<int64_t>(std::ceil(end / step - 1e-6)) - 1, 0);
}

void TDemoProgram::SeekToFrame(int64_t frame) { ReplayTo(std::clamp<int64_t>(frame, 0, LastFrame())); }

void TDemoProgram::ReplayTo(int64_t frame) {
  const double step = ReplayStep();
  replay_->ReplayTo(*partTable_, *sync_, step, frame, [this] { UpdateViewport(); });
  clock_->SeekFrame(frame, step);
  // The next frame shows this time: keys handled before it is drawn (several
  // can come in one message step) must build on the seek, not the last frame.
  shownTime_ = runtime::TTiming::FrameTime(frame, step);
  MoveMusicTo(shownTime_);
}

void TDemoProgram::Run() { runtime::RunFrameLoop(*clock_, *this); }

bool TDemoProgram::RunOneFrame() { return runtime::RunFrame(*clock_, *this); }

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

// The results are not tested: without a device or a file the stream handle
// is 0 and the show runs the same.
void TDemoProgram::OpenSoundtrack() {
  if (options_.NoSound) return;
  audioOpen_ = true;
  audio_.Init();
  audio_.Start();
  stream_ = audio_.StreamCreateFile(kSoundtrackFileName);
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

void TDemoProgram::SwitchFullscreen(bool on) {
  std::string problem;
  if (window_->SetFullscreen(on, &problem)) return;
  platform::DebugOutput(std::string(on ? "Fullscreen refused" : "Leaving fullscreen refused") + " (" + problem +
                        "); the show goes on as it was");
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

void TDemoProgram::ProcessMessages() {
  events_.ProcessMessages();
  if (events_.TakeFullscreenToggles() % 2 != 0) SwitchFullscreen(!window_->Fullscreen());
  if (hook_ == nullptr) return;
  for (const platform::InputEvent& input : events_.Inputs()) hook_->Input(input);
}

void TDemoProgram::UpdateViewport() {
  int width = 0, height = 0;
  if (hook_ != nullptr && hook_->ViewSize(&width, &height))
    canvas_->SetSurface(width, height);
  else
    canvas_->UpdateFromCanvas();
  canvas_->Action();
}

void TDemoProgram::BeginFrame() {
  if (hook_ != nullptr) hook_->BeginFrame();
}

void TDemoProgram::Dispatch(float frameDelta, double demoTime) {
  holding_ = hook_ != nullptr && hook_->HoldsFrame();
  if (holding_) {
    hook_->DrawHeld();
    return;
  }
  runtime::DispatchFrame(*partTable_, *sync_, *clock_, frameDelta, demoTime);
  shownTime_ = demoTime;
}

void TDemoProgram::ReplaceScript(std::unique_ptr<sync::TMp3SyncTokenizer> script) {
  sync::ValidateChannelReferences(script->SyncModel);
  bool anyKnown = false;
  for (const sync::TPart& part : script->SyncModel.Parts) anyKnown = anyKnown || partTable_->Find(part.Name) != nullptr;
  if (!anyKnown) throw platform::Error("no part of the script names an effect of the show; the last good script stays");
  sync_ = std::move(script);
}

void TDemoProgram::RebuildParts() {
  auto table = std::make_unique<runtime::TPartTable>();
  BuildPartTable(*table, context_);
  partTable_ = std::move(table);
}

void TDemoProgram::PauseMusic(bool paused) {
  if (options_.Mute) return;
  if (paused)
    audio_.Pause(stream_);
  else
    audio_.Resume(stream_);
}

void TDemoProgram::MoveMusicTo(double hundredths) {
  if (!options_.Mute) audio_.SetPosition(stream_, hundredths / 100.0);
}

void TDemoProgram::FrameDrawn(double /*demoTime*/) {
  if (hook_ == nullptr) return;
  int width = 0, height = 0;
  window_->DrawableSize(&width, &height);
  hook_->EndFrame(width, height);
}

void TDemoProgram::Present() {
  if (hook_ != nullptr && !hook_->PresentsFrame()) return;
  device_->Present();
  if (shownFrames_++ == 0) platform::DebugOutput("First frame of the show presented");
}

// A held frame changes nothing: one per display refresh (about 60 Hz) is enough.
void TDemoProgram::Yield() {
  if (holding_)
    platform::SleepMilliseconds(1000 / kReplayFps);
  else
    platform::YieldTimeSlice();
  pacer_.Wait();
}

bool TDemoProgram::Terminated() const { return events_.Terminated(); }

bool TDemoProgram::Finished() const { return hook_ != nullptr && hook_->Done(); }

}  // namespace moxa::app
