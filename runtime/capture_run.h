#pragma once
// One capture run, driven by the frame loop:
//   TCaptureRun run(options, showEnd, std::cerr, isatty(2));   // before start-up's clock
//   clock.SetFixedStep(run.Schedule().StepHundredths());        // then the usual priming
//   run.Start();                                                // context current, parts built
//   per frame: run.BeginFrame(); canvas gets run.ViewWidth() x run.ViewHeight();
//              dispatch; Advance; run.EndFrame(drawable size); Present
//   until run.Done() (or the user ends the show); return run.Finish();
// The n-th EndFrame is show frame n (see runtime/capture.h for the numbering).
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "runtime/capture.h"
#include "runtime/capture_output.h"
#include "runtime/capture_progress.h"

namespace moxa::runtime {

class TCaptureTarget;

class TCaptureRun {
 public:
  // `showEndSeconds` is the default end (the sync script's last stop). Throws
  // Error when the range holds no frame.
  TCaptureRun(const TCaptureOptions& options, double showEndSeconds, std::ostream& progress,
              bool terminal);
  ~TCaptureRun();

  const TCaptureSchedule& Schedule() const { return schedule_; }
  int ViewWidth() const { return kCaptureWidth; }
  int ViewHeight() const { return kCaptureHeight; }

  // With the context current: makes the frame folder, the offscreen target
  // and ffmpeg; turns the swap interval off so presenting never waits.
  void Start();
  void BeginFrame();
  // After the parts drew: a frame in range is read back and handed to the
  // outputs; the frame is shown in the window either way.
  void EndFrame(int windowWidth, int windowHeight);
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
};

// The number of PNG encoding threads for this machine.
int CaptureEncoderThreads();

}  // namespace moxa::runtime
