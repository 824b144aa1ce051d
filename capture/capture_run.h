#pragma once
// One capture run, driven by the frame loop through TCaptureHook:
//   program options: Mute, FixedStepHundredths = CaptureStepHundredths(options)
//   TCaptureHook hook(options, std::cerr, isatty(2));
//   program.Start(&hook);   // Started(): the range from the sync script, outputs made;
//                           // StartFrame(): the program replays up to the first frame
//   program.Run();          // per frame: the canvas on the target's size, the target bound,
//                           // dispatch, Advance, read back (EndFrame), Present when
//                           // the window showed the frame (PresentsFrame)
//   status = hook.Finish(); // before the program frees its context
// The first EndFrame is show frame Schedule().FirstFrame(), each later one the
// next (see capture/capture.h for the numbering).
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "capture/capture.h"
#include "capture/capture_output.h"
#include "capture/capture_progress.h"
#include "runtime/frame_loop.h"

namespace moxa::capture {

class TCaptureTarget;

class TCaptureRun {
 public:
  // `showEndSeconds` is the default end (the sync script's last stop). Throws
  // Error when the range holds no frame.
  TCaptureRun(const TCaptureOptions& options, double showEndSeconds, std::ostream& progress,
              bool terminal);
  ~TCaptureRun();

  const TCaptureSchedule& Schedule() const { return schedule_; }
  // The surface the show is drawn on: the frame's size, larger when
  // antialiasing supersamples (TCaptureTarget::DrawWidth).
  int ViewWidth() const;
  int ViewHeight() const;

  // With the context current: makes the frame folder, the offscreen target
  // (saying on the progress stream when its samples per pixel are not the
  // ones asked for) and ffmpeg; turns the swap interval off so presenting
  // never waits.
  void Start();
  void BeginFrame();
  // After the parts drew: a frame in range is read back and handed to the
  // outputs. The window shows the frame when 1/30 s or more has passed since
  // it last showed one: a capture runs faster than real time, and showing
  // every frame would cost a window-sized draw and a presentation each.
  void EndFrame(int windowWidth, int windowHeight);
  // Whether the last EndFrame showed its frame in the window (then it is presented).
  bool ShownInWindow() const { return shown_; }
  bool Done() const { return showFrame_ >= schedule_.EndFrame(); }
  // Waits for the outputs and writes the contact sheet. 0 when every frame
  // was written, 1 when the run ended early (the user closed the window).
  int Finish();

 private:
  void WriteFrame();
  double Elapsed() const;

  TCaptureOptions options_;
  TCaptureSchedule schedule_;
  TCaptureProgress progress_;
  std::ostream& message_;
  std::unique_ptr<TCaptureTarget> target_;
  std::unique_ptr<TPngFrameWriter> frames_;
  std::unique_ptr<TVideoPipe> video_;
  std::unique_ptr<TContactSheet> sheet_;
  TRgbFrame scratch_;
  int64_t showFrame_ = 0;
  int64_t written_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastShown_;
  bool shown_ = true;
};

// The number of PNG encoding threads for this machine.
int CaptureEncoderThreads();

// The clock's fixed step for the options' frame rate.
double CaptureStepHundredths(const TCaptureOptions& options);

// The frame loop's hook for a capture. The range's default end is the sync
// script's last stop time, known once start-up has read it.
class TCaptureHook : public runtime::TFrameHook {
 public:
  TCaptureHook(const TCaptureOptions& options, std::ostream& progress, bool terminal);
  ~TCaptureHook() override;

  void Started(const sync::TMp3SyncTokenizer& syncReader) override;
  // The first written frame: the frames before it are replayed, not drawn.
  int64_t StartFrame() const override;
  bool ViewSize(int* width, int* height) const override;
  void BeginFrame() override;
  void EndFrame(int drawableWidth, int drawableHeight) override;
  bool PresentsFrame() const override;
  bool Done() const override;
  // The run's exit status (TCaptureRun::Finish); 1 when it never started.
  int Finish();

 private:
  TCaptureOptions options_;
  std::ostream& progress_;
  bool terminal_;
  std::unique_ptr<TCaptureRun> run_;
};

}  // namespace moxa::capture
