#pragma once
// TDemoProgram: the program, owning every object that lives for the run. Its
// jobs are in files named for them: start-up and shutdown (startup.cpp), the
// frame loop's steps (frame_host.cpp), seeking and replay (seek.cpp), dev
// mode's live reload (show_reload.cpp), the music's control (music.cpp).
//
// Start() runs start-up in this order: the application (SDL events); the sync
// script "sync.vrb" read whole and its channel references checked; the GL
// driver's, the models' and the pictures' prefetch started on a background
// worker; the device with the display-mode request 640 x 480 x 32 recorded
// (never applied); pixel formats ranked with criteria 5, 2, 6, 0, 3, 7; the
// part table; the window "Moxa demo" made with the winner, placed at 0, 0 with
// outer size 640 x 480 and shown; the context made; the loading picture drawn
// and presented; the canvas (near 10, far 10000, 40 degrees, depth test on)
// updated and run; the demo context filled; the parts built; the script's warnings (its
// mistakes, parts that name no effect) on standard error; the audio output
// opened and started; the soundtrack "klumpa-song.mp3" opened as a stream; the
// clock (counter source, or a fixed step for capture), given the stream and
// advanced once; the clock primed (the soundtrack starts with demo time 0
// unless muted); the loading picture hidden; the hook's Started; the OpenGL
// state saved for replays; then, when the run starts later than demo time 0
// (the hook's StartFrame, else the StartSeconds option), a seek to that frame.
// Any failure throws (platform::Error with the user's message); nothing is
// shown of a half-made start-up.
//
// SeekToFrame(n) puts the show on frame n of a run at the replay step (the
// capture's fixed step, else kReplayFps frames per second): the dispatch of
// frames 0 .. n - 1 is replayed without drawing (runtime/replay.h), the clock
// is put on frame n and the soundtrack moved to its time, so the next frame
// drawn is the one a capture at that step draws for frame n.
//
// The window is sizeable; the picture keeps 4:3 inside it with black bars
// (gr::PictureRect). Options.Fullscreen switches to fullscreen right after
// the window is shown; F11 and Alt+Enter switch between window and
// fullscreen in the message step. A refused switch is a debug line, and the
// show goes on as it was. Without a swap interval (no swap control offered)
// the yield step waits out the rest of one display refresh
// (runtime::TFramePacer, on the system's counter: it paces real time, whatever
// the clock's source).
//
// Run() is the frame loop (runtime/frame_loop.h) until Escape, the window's
// close, or the hook's Done. Shutdown() stops and frees the audio, releases the
// parts while their context still exists, then frees the device; the
// destructor does it when Shutdown was not called.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>

#include "app/loading_picture.h"
#include "platform/events.h"
#include "runtime/demo_part.h"
#include "runtime/frame_loop.h"
#include "runtime/frame_pacer.h"

namespace moxa::platform {
class Application;
class Audio;
class BackgroundWorker;
class Counter;
class Window;
}  // namespace moxa::platform
namespace moxa::gr {
class TgrOpengl;
class TgrPicturePrefetch;
class TgrCanvas;
}  // namespace moxa::gr
namespace moxa::sync {
class TMp3SyncTokenizer;
}
namespace moxa::ase {
class TAseModelPrefetch;
}

namespace moxa::runtime {
class TPartTable;
class TShowReplay;
class TTiming;
}  // namespace moxa::runtime

namespace moxa::app {

struct TProgramOptions {
  bool Mute = false;                 // open the soundtrack without playing it
  // Neither the sound device nor the soundtrack is opened (a capture, whose
  // clock is its fixed step): closing a device costs about a tenth of a
  // second at the end, for nothing.
  bool NoSound = false;
  double FixedStepHundredths = 0.0;  // > 0: the clock moves by this per frame
  const uint8_t* LoadingPicture = nullptr;  // JPEG bytes; none: a black wait
  size_t LoadingPictureSize = 0;
  // Messages (OpenGL errors) in the window system's box once the window is
  // up; false keeps them on standard error, for unattended runs.
  bool MessageBoxes = true;
  double StartSeconds = 0.0;  // --start: the show begins at the first frame at or after this time
  // Start in fullscreen (on the desktop's current mode).
  bool Fullscreen = false;
};

class TDemoProgram : private runtime::TFrameHost {
 public:
  static constexpr const char* kCaption = "Moxa demo";
  static constexpr const char* kSyncFileName = "sync.vrb";
  static constexpr const char* kSoundtrackFileName = "klumpa-song.mp3";
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  // Frames per second of the replay outside capture: the capture's default rate.
  static constexpr int kReplayFps = 60;

  TDemoProgram(const TProgramOptions& options, platform::Audio& audio, platform::Counter& counter);
  ~TDemoProgram() override;
  TDemoProgram(const TDemoProgram&) = delete;
  TDemoProgram& operator=(const TDemoProgram&) = delete;

  // `hook` (may be null) is referred to, not owned, and must outlive the run.
  void Start(runtime::TFrameHook* hook = nullptr);
  void Run();
  // Start in two halves, for a host that must hand control back between
  // them so the loading picture reaches the screen (a browser shows nothing
  // drawn until the script returns): StartWindow runs start-up up to the
  // loading picture presented, LoadShow the rest. Start() is the two in a row.
  void StartWindow(runtime::TFrameHook* hook = nullptr);
  // StartWindow without reading any data file, for a host whose data folder
  // fills while the loading picture shows (the page loads its data package
  // after its code): the sync script is then read at the start of LoadShow,
  // so its errors come after the window instead of before it.
  void StartWindowBeforeData(runtime::TFrameHook* hook = nullptr);
  void LoadShow();
  // One frame of Run(): false when the show ends there.
  bool RunOneFrame();
  void Shutdown();

  // After Start, at the start of a frame (e.g. from ProcessMessages).
  void SeekToFrame(int64_t frame);
  // The demo time (hundredths) of the last frame the parts drew, or after a
  // seek, of the frame the seek lands on.
  double ShownTime() const { return shownTime_; }
  // True while the frame being made shows the hook's held picture (and the
  // clock stands still).
  bool HoldsFrame() const override { return holdsFrame_; }
  // The soundtrack follows a pause, a resume and a seek (unless muted).
  void PauseMusic(bool paused);
  void MoveMusicTo(double hundredths);
  // Hundredths: where the music is now (the stream's position while it
  // plays; else the clock's time, which it would follow).
  double MusicNow() const;
  // Dev mode's live reload, after Start. Each leaves the show exactly as it
  // was when it throws (platform::Error with the reason):
  // ReplaceScript takes a new sync script when its channel references check
  // out and at least one of its parts names an effect of the table;
  // RebuildParts builds a whole new part table from the files (every part's
  // Setup) and only then lets go of the old one. Neither moves the clock:
  // the caller seeks (SeekToFrame) to rebuild the show's history.
  void ReplaceScript(std::unique_ptr<sync::TMp3SyncTokenizer> script);
  void RebuildParts();
  // Hundredths of a second per replayed frame.
  double ReplayStep() const;
  // The last frame (at the replay step) before the show's end, the latest
  // stop time of the script's parts; seeks past it land on it, seeks before
  // 0 on 0.
  int64_t LastFrame() const;
  // The latest stop time of the script's parts, in seconds.
  double ShowEndSeconds() const;

  // Valid after Start.
  const sync::TMp3SyncTokenizer& SyncReader() const { return *sync_; }
  // Dev mode's editing: the model the show reads, changed in place (the next
  // frame shows it). A ReplaceScript puts another in its place.
  sync::TMp3SyncTokenizer& EditableSyncReader() { return *sync_; }
  const runtime::TPartTable& Parts() const { return *partTable_; }
  runtime::TTiming& Clock() { return *clock_; }
  platform::Window* Window() const { return window_.get(); }
  gr::TgrOpengl* Device() const { return device_.get(); }
  gr::TgrCanvas* Canvas() const { return canvas_.get(); }
  const runtime::TDemoContext& Context() const { return context_; }

 private:
  // startup.cpp
  void ReadScript();
  void StartPrefetch();
  void CreateDevice();
  void OpenWindow();
  void CreateWindow();
  void StartPacer();
  void ShowLoadingPicture();
  void CreateCanvas();
  void BuildParts();
  void CreateClock();
  // music.cpp
  void OpenSoundtrack();
  // seek.cpp
  void ReplayTo(int64_t frame);
  // frame_host.cpp: the frame loop's steps.
  void SwitchFullscreen(bool on);
  void ProcessMessages() override;
  void UpdateViewport() override;
  void BeginFrame() override;
  void Dispatch(float frameDelta, double demoTime) override;
  void FrameDrawn(double demoTime) override;
  void Present() override;
  void Yield() override;
  bool Terminated() const override;
  bool Finished() const override;

  TProgramOptions options_;
  platform::Audio& audio_;
  platform::Counter& counter_;
  runtime::TFrameHook* hook_ = nullptr;
  // From StartWindow to the end of LoadShow: the models and pictures being
  // prepared, and the worker that prepares them (destroyed after them).
  std::unique_ptr<platform::BackgroundWorker> worker_;
  std::future<TLoadingPicture> loadingPicture_;  // invalid when decoded on the spot
  std::unique_ptr<ase::TAseModelPrefetch> modelPrefetch_;
  std::unique_ptr<gr::TgrPicturePrefetch> prefetch_;
  bool audioOpen_ = false;
  uint32_t stream_ = 0;
  bool holdsFrame_ = false;
  int64_t shownFrames_ = 0;  // frames of the show presented (not the loading picture)
  double shownTime_ = 0.0;
  platform::EventPump events_;
  runtime::TFramePacer pacer_;

  // Destroyed bottom-up: parts while the context exists, then the canvas,
  // the device (its context) and the window, and SDL last.
  std::unique_ptr<platform::Application> app_;
  std::unique_ptr<sync::TMp3SyncTokenizer> sync_;
  std::unique_ptr<runtime::TTiming> clock_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<gr::TgrOpengl> device_;
  std::unique_ptr<gr::TgrCanvas> canvas_;
  std::unique_ptr<runtime::TPartTable> partTable_;
  std::unique_ptr<runtime::TShowReplay> replay_;
  runtime::TDemoContext context_;
};

}  // namespace moxa::app
